#include "platform/ImageSource.h"
#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderProtocol.h"
#include "platform/readers/ReaderSandbox.h"
#include "support/InjectedCalls.h"
#include "support/OutputCapture.h"
#include "support/ReaderProcesses.h"
#include "support/ServicesFixtures.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <cstring>
#include <sys/auxv.h>
#include <sys/ipc.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

using platform::ImageSource;

namespace {

using fixtures::readerParent;

QByteArray procFile(pid_t pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of /proc/PID/stat after the name: [0] is the state, [4] the controlling terminal.
QList<QByteArray> statFields(pid_t pid)
{
    const QByteArray stat = procFile(pid, "stat");
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// Kills every reader running, so that the next road starts one; waits until each is gone or a
// zombie its pool reaps when it next looks.
void killReaders()
{
    for (const pid_t pid : fixtures::readerProcesses()) {
        ::kill(pid, SIGKILL);
        while (::kill(pid, 0) == 0 && statFields(pid).value(0) != "Z")
            ::usleep(1000);
    }
}

} // namespace

// Readers and their parent go by the name twinsift-reader, in sessions of their own with no
// controlling terminal, and take none of the program's environment but what their libraries read.
TEST(ReaderLaunch, ReadersRunNamedInTheirOwnSessionWithACleanEnvironment)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "PNG"));
    qputenv("TWINSIFT_TEST_SECRET", "hunter2");
    killReaders();
    platform::readers::endReaderParent(); // started again below with this environment
    EXPECT_TRUE(ImageSource(photo).thumbnail(32, true));
    qunsetenv("TWINSIFT_TEST_SECRET");

    std::vector<pid_t> processes = fixtures::readerProcesses();
    ASSERT_FALSE(processes.empty());
    // No parent where it cannot fork safely (under ThreadSanitizer, whose own thread runs in it).
    if (const pid_t parent = readerParent(); parent > 0)
        processes.push_back(parent);
    for (const pid_t pid : processes) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(procFile(pid, "comm"), QByteArray(platform::readers::kReaderProcessName) + "\n");
        EXPECT_NE(::getsid(pid), ::getsid(0));
        EXPECT_EQ(statFields(pid).value(4), "0"); // no controlling terminal: /dev/tty opens to nothing
        const QList<QByteArray> environment = procFile(pid, "environ").split('\0');
        for (const QByteArray &entry : environment) {
            EXPECT_FALSE(entry.startsWith("TWINSIFT_TEST_SECRET=")) << entry.constData();
            EXPECT_FALSE(entry.startsWith("DISPLAY=") || entry.startsWith("HOME=")
                         || entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))
                << entry.constData();
        }
    }
    // Readers hold the image plug-ins of the formats they are handed, loaded by their parent, and
    // no other one installed.
    if (const pid_t parent = readerParent(); parent > 0) {
        const QByteArray maps = procFile(parent, "maps");
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/");
        if (QFile::exists(plugins + QStringLiteral("libqjpeg.so"))) {
            EXPECT_TRUE(maps.contains("/imageformats/libqjpeg.so"));
        }
        if (QFile::exists(plugins + QStringLiteral("libqmng.so"))) {
            EXPECT_FALSE(maps.contains("/imageformats/libqmng.so"));
        }
    }
    // Without Landlock the program's own /proc entries are closed to its readers while they run.
    if (platform::readers::landlockAbi() == 0) {
        EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    }
}

// Readers asked for together are forked side by side (some by a sibling before it became a reader)
// and are each the program's own child, as one forked alone is: named a reader, in a session of its
// own, holding nothing but its standard streams, its socket and its bell, and reaped by the program.
TEST(ReaderLaunch, ReadersAskedForTogetherAreEachTheProgramsOwnAndHoldOnlyTheirEnds)
{
    killReaders();
    platform::readers::endReaderParent();
    const platform::readers::ReaderLimits limits = platform::readers::readerLimits();
    int asked = 0;
    const std::vector<platform::readers::StartedReader> started =
        platform::readers::startReaderProcesses(limits, [&asked] { return ++asked, 5; });
    if (readerParent() <= 0)
        GTEST_SKIP() << "no reader parent here (it cannot fork safely under ThreadSanitizer)";
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(started.size(), 6u);
    std::set<pid_t> pids;
    for (const platform::readers::StartedReader &reader : started) {
        SCOPED_TRACE(reader.pid);
        pids.insert(reader.pid);
        // Once it has entered its sandbox (which opens and closes a few descriptors of its own),
        // it holds its own ends alone: a descriptor of a sibling's or of the parent's would stay.
        const auto named = [&] {
            return procFile(reader.pid, "cmdline").split('\0').contains(platform::readers::kReaderArgument);
        };
        for (int i = 0; i < 2000 && !named(); ++i)
            ::usleep(1000);
        EXPECT_TRUE(named());
        const QDir fdFolder(QStringLiteral("/proc/%1/fd").arg(reader.pid));
        QStringList fds;
        for (int i = 0; i < 2000; ++i, ::usleep(1000)) {
            fds = fdFolder.entryList(QDir::Files | QDir::System);
            if (fds.isEmpty() || fds == QStringList({"0", "1", "2", "3", "4"}))
                break;
        }
        if (!fds.isEmpty()) {
            EXPECT_EQ(fds, QStringList({"0", "1", "2", "3", "4"}));
        }
        EXPECT_EQ(procFile(reader.pid, "comm"), QByteArray(platform::readers::kReaderProcessName) + "\n");
        EXPECT_EQ(statFields(reader.pid).value(1).toInt(), ::getpid());
        EXPECT_NE(::getsid(reader.pid), ::getsid(0));
    }
    EXPECT_EQ(pids.size(), started.size());
    for (const platform::readers::StartedReader &reader : started) {
        ::kill(reader.pid, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(reader.pid, &status, 0), reader.pid);
        ::close(reader.socket);
        ::close(reader.output);
        ::close(reader.bell);
    }
}

// The reader parent killed, or stopped, while the program needs a reader costs a slower start and
// nothing else: the file is read by a reader started on its own, the parent that failed is ended
// and reaped, and the next start brings a fresh parent. At the end the parent is ended at once and
// the program is dumpable again.
TEST(ReaderLaunch, AParentKilledOrStoppedCostsOnlyASlowerStart)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    killReaders();
    ASSERT_TRUE(ImageSource(photo).thumbnail(32, true));
    if (readerParent() <= 0)
        GTEST_SKIP() << "no reader parent here (it cannot fork safely under ThreadSanitizer)";
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal);
        const pid_t parent = readerParent();
        ASSERT_GT(parent, 0);
        killReaders();
        ASSERT_EQ(::kill(parent, signal), 0);
        EXPECT_TRUE(ImageSource(photo).thumbnail(32, true));
        EXPECT_FALSE(fixtures::readerProcesses().empty());
        // Ended and reaped: the pid names no process of ours.
        EXPECT_NE(::kill(parent, 0), 0);
        killReaders();
        EXPECT_TRUE(ImageSource(photo).thumbnail(32, true));
        const pid_t fresh = readerParent();
        EXPECT_GT(fresh, 0);
        EXPECT_NE(fresh, parent);
    }
    const pid_t last = readerParent();
    platform::readers::readersEnded();
    // Killed at once, left for the program's end to reap.
    for (int i = 0; i < 2000 && ::kill(last, 0) == 0 && statFields(last).value(0) != "Z"; ++i)
        ::usleep(1000);
    EXPECT_TRUE(::kill(last, 0) != 0 || statFields(last).value(0) == "Z");
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
}

// The program reads a reader's socket when its bell rings, not at each answer: a reader rings once
// its frame is answered, and before that whenever its answers fill the socket, so that neither
// side waits on the other. Here nothing reads the socket until the bell rings.
TEST(ReaderLaunch, AReaderRingsWhenItsFrameIsAnsweredAndWhenItsSocketIsFull)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(fixtures::writeImage(path, 1200, 1200, "PNG"));
    using namespace platform::readers;
    std::vector<StartedReader> started = startReaderProcesses(readerLimits(), [] { return 0; });
    ASSERT_EQ(started.size(), 1u);
    const StartedReader reader = started.front();
    const auto rings = [&reader] {
        pollfd bell{reader.bell, POLLIN, 0};
        char rung[8];
        return ::poll(&bell, 1, 30'000) == 1 && ::read(reader.bell, rung, sizeof rung) > 0;
    };
    // Small answers: one ring for the frame, once every answer is written. Large ones (pictures of
    // 500 x 500, 1 MB each, past what the socket holds): a ring before the frame is answered.
    for (const int side : {16, 500}) {
        SCOPED_TRACE(side);
        std::vector<NumberedRequest> requests;
        std::vector<int> fds;
        for (quint64 id = 1; id <= 3; ++id) {
            platform::imaging::Request request;
            request.road = platform::imaging::Road::Thumbnail;
            request.path = path;
            request.maxPixel = side;
            requests.push_back({quint64(side) * 10 + id, request});
            fds.push_back(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        }
        ASSERT_TRUE(sendFrame(reader.socket, Frame::Request, encodeRequests(requests), fds));
        for (const int fd : fds)
            ::close(fd);
        ASSERT_TRUE(rings());
        for (const NumberedRequest &asked : requests) {
            std::optional<ReceivedFrame> frame;
            do
                frame = receiveFrame(reader.socket);
            while (frame && frame->type != Frame::Answer);
            ASSERT_TRUE(frame);
            const std::optional<NumberedAnswer> answer = decodeAnswer(frame->payload, answerLimitsFor(asked.request));
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->id, asked.id);
            EXPECT_EQ(answer->answer.image.width(), side);
        }
        if (side == 16) {
            char left;
            EXPECT_EQ(::read(reader.bell, &left, 1), -1) << "one ring for the frame";
        }
    }
    ::kill(reader.pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(reader.pid, &status, 0), reader.pid);
    for (const int fd : {reader.socket, reader.output, reader.bell})
        ::close(fd);
}

#if defined(__x86_64__)

namespace {

// The 16 random bytes the kernel gave `pid` at its start (AT_RANDOM: the stack canary and pointer
// guard are made from them); empty when they cannot be read.
QByteArray startingRandomBytes(pid_t pid)
{
    const QByteArray auxv = procFile(pid, "auxv");
    for (qsizetype at = 0; at + 16 <= auxv.size(); at += 16) {
        quint64 entry[2];
        std::memcpy(entry, auxv.constData() + at, sizeof entry);
        if (entry[0] != AT_RANDOM)
            continue;
        QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
        if (!memory.open(QIODevice::ReadOnly) || !memory.seek(qint64(entry[1])))
            return {};
        return memory.read(16);
    }
    return {};
}

// Where the executable is mapped in `pid` (its first mapping of /proc/PID/exe's file).
QByteArray executableBase(pid_t pid)
{
    const QByteArray executable = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)));
    for (const QByteArray &line : procFile(pid, "maps").split('\n'))
        if (line.endsWith(executable))
            return line.left(line.indexOf('-'));
    return {};
}

// The parent, with readers forked from it, seen from outside and tried from inside.
void expectParentConfined(bool landlock)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "PNG"));
    ASSERT_TRUE(fixtures::writeFile(outside, "text"));
    ASSERT_TRUE(ImageSource(photo).thumbnail(32, true));
    const pid_t parent = readerParent();
    if (parent <= 0)
        GTEST_SKIP() << "no reader parent runs here (ThreadSanitizer)";
    const QString status = fixtures::statusOf(parent);
    EXPECT_TRUE(status.contains(QStringLiteral("Seccomp:\t2"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("NoNewPrivs:\t1"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("CapEff:\t0000000000000000"))) << status.toStdString();
    EXPECT_EQ(procFile(parent, "oom_score_adj").trimmed(), "1000");
    // Descriptors 0 to 3 alone; its output is a pipe of its own, not this program's standard error.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(parent));
    EXPECT_EQ(fds.entryList(QDir::Files | QDir::System, QDir::Name),
              QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    const QString output = QFile::symLinkTarget(fds.filePath(QStringLiteral("2")));
    EXPECT_TRUE(output.contains(QStringLiteral("pipe:"))) << output.toStdString();
    EXPECT_NE(output, QFile::symLinkTarget(QStringLiteral("/proc/self/fd/2")));
    // A layout and random bytes of its own (its readers share them, not this program's).
    const std::vector<pid_t> readers = fixtures::readerProcesses();
    ASSERT_FALSE(readers.empty());
    const QByteArray ours(reinterpret_cast<const char *>(::getauxval(AT_RANDOM)), 16);
    for (const pid_t pid : {parent, readers.front()}) {
        EXPECT_NE(executableBase(pid), executableBase(::getpid()));
        const QByteArray random = startingRandomBytes(pid);
        EXPECT_EQ(random.size(), 16);
        EXPECT_NE(random, ours);
        // One scheduler group: the readers stay in the parent's session.
        EXPECT_EQ(::getsid(pid), ::getsid(parent));
        EXPECT_EQ(procFile(pid, "autogroup").split(' ').value(0), procFile(parent, "autogroup").split(' ').value(0));
    }

    QString why;
    std::unique_ptr<fixtures::InjectedCalls> calls = fixtures::InjectedCalls::attach(parent, &why);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(calls);
    const quint64 program = quint64(::getpid());
    const quint64 programOutput = calls->place(QStringLiteral("/proc/%1/fd/2").arg(::getpid()));
    const quint64 file = calls->place(outside);
    const quint64 shell = calls->place(QStringLiteral("/bin/sh"));
    const quint64 limit = calls->place(QByteArray(16, char(0xff)));
    ASSERT_NE(limit, 0u);
    constexpr quint64 atCwd = quint64(-100);
    constexpr quint64 thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
    EXPECT_EQ(calls->call(SYS_prctl, {PR_GET_DUMPABLE}), 0);
    EXPECT_EQ(calls->call(SYS_kill, {program, SIGWINCH}), -EPERM);
    EXPECT_EQ(calls->call(SYS_kill, {quint64(-1), 0}), -EPERM);
    EXPECT_EQ(calls->call(SYS_ptrace, {PTRACE_ATTACH, program, 0, 0}), -EPERM);
    EXPECT_EQ(calls->call(SYS_socket, {AF_UNIX, SOCK_STREAM, 0}), -EPERM);
    EXPECT_EQ(calls->call(SYS_execve, {shell, 0, 0}), -EPERM);
    EXPECT_EQ(calls->call(SYS_openat, {atCwd, file, O_WRONLY | O_APPEND}), -EPERM);
    EXPECT_EQ(calls->call(SYS_prlimit64, {0, RLIMIT_DATA, limit, 0}), -EPERM);
    EXPECT_EQ(calls->call(SYS_shmget, {0, 4096, IPC_CREAT | 0600}), -EPERM);
    EXPECT_LT(calls->call(SYS_clone, {thread, 0, 0, 0, 0}), 0);
    EXPECT_LT(calls->call(SYS_openat, {atCwd, programOutput, O_RDONLY}), 0) << "the program's terminal";
    if (landlock) {
        EXPECT_EQ(calls->call(SYS_openat, {atCwd, file, O_RDONLY}), -EACCES);
    }
    calls.reset();
    // It still forks readers.
    killReaders();
    EXPECT_TRUE(ImageSource(photo).thumbnail(32, true));
}

} // namespace

// The reader parent is started anew (its own addresses and random bytes), runs in a session of its
// own that its readers share, writes to a pipe the program reads, and is confined as its readers
// are: with the kernel's Landlock, with Landlock held to the versions of Debian 13's and Debian
// 12's kernels, and without it.
TEST(ReaderLaunch, TheParentIsConfinedAndLaidOutApart)
{
    const int offered = platform::readers::offeredLandlockAbi();
    for (const int abi : std::set<int>{offered, std::min(offered, 6), std::min(offered, 2), 0}) {
        SCOPED_TRACE(abi);
        fixtures::withReadersUnder("TWINSIFT_READER_LANDLOCK", QByteArray::number(abi), [abi] {
            platform::readers::endReaderParent(); // started again under this version
            expectParentConfined(abi > 0);
        });
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
    }
}

#endif

// Landlock offered by the kernel but failing when the reader parent enters it (as a kernel that
// refuses it to a container would): the parent says so, the program keeps itself non-dumpable and
// says so once, and readers still read, each non-dumpable.
TEST(ReaderLaunch, LandlockFailingLeavesTheOtherBarrierInForce)
{
    if (platform::readers::landlockAbi() == 0)
        GTEST_SKIP() << "the kernel offers no Landlock";
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "PNG"));
    if (::prctl(PR_GET_DUMPABLE) != 1)
        GTEST_SKIP() << "this program was made non-dumpable by an earlier test";
    // From here on every process this one starts fails to take on a Landlock domain.
    const sock_filter refuse[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_restrict_self, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(refuse)), const_cast<sock_filter *>(refuse)};
    ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
    killReaders();
    platform::readers::endReaderParent();
    testsupport::CapturedMessages messages;
    EXPECT_TRUE(ImageSource(photo).thumbnail(32, true));
    EXPECT_TRUE(ImageSource(photo).thumbnail(16, true));
    const QStringList logged = messages.stop();
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    EXPECT_EQ(logged.filter(QStringLiteral("could not enter Landlock")).size(), 1) << logged.join('\n').toStdString();
    for (const pid_t pid : fixtures::readerProcesses())
        EXPECT_TRUE(fixtures::statusOf(pid).contains(QStringLiteral("Seccomp:\t2")));
}
