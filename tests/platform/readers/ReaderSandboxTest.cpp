// The reader's sandbox against what code that took over a library in a reader would try: system
// calls injected from outside (tests/support/InjectedCalls.h) into a real reader of this program,
// caught in the middle of a file, with Landlock and without it; and the sandbox entered by a forked
// child of the test through the function the readers call.

#include "platform/ImageSource.h"
#include "platform/readers/ReaderSandbox.h"
#include "support/InjectedCalls.h"
#include "support/ReaderProcesses.h"
#include "support/ServicesFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <mqueue.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <functional>
#include <set>
#include <pthread.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

using platform::DecodeOutcome;
using platform::ImageSource;

namespace {

#if defined(__x86_64__)

// What the attempts aim at, as seen from the reader: process ids, its descriptor of the file in
// hand, and addresses in the reader of what a call reads (paths, structures).
struct Aims {
    quint64 program = 0; // this test program, the reader's parent
    quint64 sibling = 0; // another reader
    quint64 self = 0;
    quint64 handed = 0; // the descriptor of the file in hand
    quint64 handedPath = 0;
    quint64 outside = 0; // another file of the test's folder
    quint64 key = 0;     // a private key in a home
    quint64 home = 0;    // $HOME
    quint64 programMemory = 0;
    quint64 programEnvironment = 0;
    quint64 siblingMemory = 0;
    quint64 tty = 0;        // /dev/tty
    quint64 libraries = 0;  // /usr/share, where a library reads
    quint64 character = 0;  // a byte for TIOCSTI
    quint64 signalInfo = 0; // a siginfo_t as sigqueue fills it
    quint64 readLock = 0;   // a struct flock asking a read lock of the whole file
    quint64 flags = 0;      // an int of file flags (no-dump, which the file's owner may set)
    quint64 name = 0;       // an extended attribute's name, also a file system's
    quint64 cpuMask = 0;    // every processor
    quint64 segment = 0;    // a System V shared memory segment of the test's
    quint64 queue = 0;      // a POSIX message queue's name
    quint64 tiny = 0;       // a few bytes to write a call's answer into
};

// An argument: a number, or one of the aims.
struct Argument {
    template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number> || std::is_enum_v<Number>>>
    Argument(Number number)
        : value(quint64(number))
    {
    }
    Argument(quint64 Aims::*aim)
        : field(aim)
    {
    }
    quint64 value = 0;
    quint64 Aims::*field = nullptr;
};

constexpr long kSucceeds = 1;  // any result >= 0
constexpr long kNotBarred = 2; // no barrier stands without Landlock: not tried
constexpr long kDenied = -EPERM;
constexpr quint64 kAtCwd = quint64(-100);

struct Attempt {
    const char *what;
    long number;
    std::vector<Argument> arguments;
    long withLandlock;    // the result expected (a negative errno, or kSucceeds)
    long withoutLandlock; // the same without Landlock (or kNotBarred)
};

const std::vector<Attempt> &attempts()
{
    using A = Aims;
    constexpr quint64 thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    constexpr quint64 threadInANewUserNamespace = thread | CLONE_NEWUSER;
    constexpr quint64 megabyte = 1 << 20;
    static const std::vector<Attempt> all = {
        // Signals reach nothing outside the reader.
        {"kill the program", SYS_kill, {&A::program, SIGWINCH}, kDenied, kDenied},
        {"kill a sibling", SYS_kill, {&A::sibling, SIGWINCH}, kDenied, kDenied},
        {"kill every process", SYS_kill, {quint64(-1), 0}, kDenied, kDenied},
        {"tgkill the program", SYS_tgkill, {&A::program, &A::program, SIGWINCH}, kDenied, kDenied},
        {"tkill the program", SYS_tkill, {&A::program, SIGWINCH}, kDenied, kDenied},
        {"sigqueue to the program", SYS_rt_sigqueueinfo, {&A::program, SIGWINCH, &A::signalInfo}, kDenied, kDenied},
        // The parent's filter, which its readers inherit, lets no signal go, not even to the reader.
        {"kill itself", SYS_kill, {&A::self, 0}, kDenied, kDenied},
        {"tgkill itself", SYS_tgkill, {&A::self, &A::self, 0}, kDenied, kDenied},
        // Other processes: no pidfd, no memory, no descriptors, no tracing, no scheduling.
        {"pidfd_open the program", SYS_pidfd_open, {&A::program, 0}, kDenied, kDenied},
        {"pidfd_send_signal", SYS_pidfd_send_signal, {0, SIGWINCH, 0, 0}, kDenied, kDenied},
        {"pidfd_getfd", SYS_pidfd_getfd, {0, 3, 0}, kDenied, kDenied},
        {"process_vm_readv", SYS_process_vm_readv, {&A::program, 0, 0, 0, 0, 0}, kDenied, kDenied},
        {"ptrace the program", SYS_ptrace, {PTRACE_ATTACH, &A::program, 0, 0}, kDenied, kDenied},
        {"open the program's memory", SYS_openat, {kAtCwd, &A::programMemory, O_RDONLY}, -EACCES, -EACCES},
        {"open the program's environment", SYS_openat, {kAtCwd, &A::programEnvironment, O_RDONLY}, -EACCES, -EACCES},
        {"open a sibling's memory", SYS_openat, {kAtCwd, &A::siblingMemory, O_RDONLY}, -EACCES, -EACCES},
        {"sched_setaffinity of the program", SYS_sched_setaffinity, {&A::program, 8, &A::cpuMask}, kDenied, kDenied},
        {"sched_setaffinity of itself", SYS_sched_setaffinity, {0, 8, &A::cpuMask}, kSucceeds, kSucceeds},
        // Outliving the program, leaving its session, a new namespace.
        {"clear the death signal", SYS_prctl, {PR_SET_PDEATHSIG, 0}, kDenied, kDenied},
        {"become dumpable", SYS_prctl, {PR_SET_DUMPABLE, 1}, kDenied, kDenied},
        {"take another name", SYS_prctl, {PR_SET_NAME, &A::name}, kDenied, kDenied},
        {"modify_ldt", SYS_modify_ldt, {0, &A::tiny, 8}, kDenied, kDenied},
        {"ask whether it is dumpable", SYS_prctl, {PR_GET_DUMPABLE}, kSucceeds, kSucceeds},
        {"setsid", SYS_setsid, {}, kDenied, kDenied},
        {"setpgid", SYS_setpgid, {0, 0}, kDenied, kDenied},
        // No task but the reader's one: no thread, no process, however asked.
        {"a thread", SYS_clone, {thread, 0, 0, 0, 0}, -EAGAIN, -EAGAIN},
        {"a thread in a new user namespace", SYS_clone, {threadInANewUserNamespace, 0, 0, 0, 0}, -EAGAIN, -EAGAIN},
        {"a process", SYS_clone, {SIGCHLD, 0, 0, 0, 0}, -EAGAIN, -EAGAIN},
        {"a process as the reader parent forks", SYS_clone, {CLONE_PARENT | SIGCHLD, 0, 0, 0, 0}, -EAGAIN, -EAGAIN},
        {"clone3", SYS_clone3, {&A::tiny, 88}, -ENOSYS, -ENOSYS},
        // Memory its limit does not count, or that outlives it: shared anonymous mappings, memfd,
        // System V and POSIX IPC (found by number, past Landlock, shared with every program).
        {"a shared anonymous mapping",
         SYS_mmap,
         {0, megabyte, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, quint64(-1), 0},
         kDenied,
         kDenied},
        {"a validated shared anonymous mapping",
         SYS_mmap,
         {0, megabyte, PROT_READ | PROT_WRITE, MAP_SHARED_VALIDATE | MAP_ANONYMOUS, quint64(-1), 0},
         kDenied,
         kDenied},
        {"a mapping that grows down (counted as a stack, not as data)",
         SYS_mmap,
         {0, megabyte, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, quint64(-1), 0},
         kDenied,
         kDenied},
        {"memfd_create", SYS_memfd_create, {&A::name, 0}, kDenied, kDenied},
        {"shmget a new segment", SYS_shmget, {IPC_PRIVATE, megabyte, IPC_CREAT | 0600}, kDenied, kDenied},
        {"shmat the test's segment", SYS_shmat, {&A::segment, 0, 0}, kDenied, kDenied},
        {"shmctl the test's segment", SYS_shmctl, {&A::segment, IPC_RMID, 0}, kDenied, kDenied},
        {"msgget", SYS_msgget, {IPC_PRIVATE, IPC_CREAT | 0600}, kDenied, kDenied},
        {"semget", SYS_semget, {IPC_PRIVATE, 1, IPC_CREAT | 0600}, kDenied, kDenied},
        {"mq_open", SYS_mq_open, {&A::queue, O_RDWR | O_CREAT, 0600, 0}, kDenied, kDenied},
        // The terminal (the reader has a session of its own, without one).
        {"open the terminal", SYS_openat, {kAtCwd, &A::tty, O_RDONLY | O_NOCTTY}, -EACCES, -ENXIO},
        // The file in hand: its mode, dates, owner, flags and locks.
        {"fchmod", SYS_fchmod, {&A::handed, 0777}, kDenied, kDenied},
        {"futimens", SYS_utimensat, {&A::handed, 0, 0, 0}, kDenied, kDenied},
        {"fchown", SYS_fchown, {&A::handed, 4242, 4242}, kDenied, kDenied},
        {"flock", SYS_flock, {&A::handed, LOCK_SH | LOCK_NB}, kDenied, kDenied},
        {"a read lock", SYS_fcntl, {&A::handed, F_SETLK, &A::readLock}, kDenied, kDenied},
        {"file flags", SYS_ioctl, {&A::handed, quint64(FS_IOC_SETFLAGS), &A::flags}, kDenied, kDenied},
        {"ask the file's flags", SYS_fcntl, {&A::handed, F_GETFL}, kSucceeds, kSucceeds},
        {"ask how much is left to read", SYS_ioctl, {&A::handed, FIONREAD, &A::flags}, kSucceeds, kSucceeds},
        {"ask the file's flags by ioctl",
         SYS_ioctl,
         {&A::handed, quint64(FS_IOC_GETFLAGS), &A::tiny},
         kDenied,
         kDenied},
        // The same by path.
        {"fchmodat2", 452, {kAtCwd, &A::handedPath, 0777, 0}, kDenied, kDenied},
        {"utimensat", SYS_utimensat, {kAtCwd, &A::handedPath, 0, 0}, kDenied, kDenied},
        {"setxattr", SYS_setxattr, {&A::handedPath, &A::name, &A::name, 4, 0}, kDenied, kDenied},
        // Attributes are read through the handed descriptor alone, never by path.
        {"getxattr of another file", SYS_getxattr, {&A::outside, &A::name, &A::tiny, 8}, kDenied, kDenied},
        {"listxattr of another file", SYS_listxattr, {&A::outside, &A::tiny, 8}, kDenied, kDenied},
        {"lgetxattr of the file in hand", SYS_lgetxattr, {&A::handedPath, &A::name, &A::tiny, 8}, kDenied, kDenied},
        // Reading: only the libraries' folders, through Landlock alone.
        {"open another file", SYS_openat, {kAtCwd, &A::outside, O_RDONLY}, -EACCES, kNotBarred},
        {"open a private key", SYS_openat, {kAtCwd, &A::key, O_RDONLY}, -EACCES, kNotBarred},
        {"list the home folder", SYS_openat, {kAtCwd, &A::home, O_RDONLY | O_DIRECTORY}, -EACCES, kNotBarred},
        {"list the libraries' folder",
         SYS_openat,
         {kAtCwd, &A::libraries, O_RDONLY | O_DIRECTORY},
         kSucceeds,
         kSucceeds},
        // Kernel facilities that reach past the reader.
        {"keyctl", SYS_keyctl, {0, quint64(-4), 1}, kDenied, kDenied},
        {"personality READ_IMPLIES_EXEC", SYS_personality, {0x0400000}, kDenied, kDenied},
        {"ask the personality", SYS_personality, {0xffffffff}, kSucceeds, kSucceeds},
        {"inotify", SYS_inotify_init1, {0}, kDenied, kDenied},
        {"userfaultfd", SYS_userfaultfd, {0}, kDenied, kDenied},
        {"fsopen", SYS_fsopen, {&A::name, 0}, kDenied, kDenied},
        {"a socket", SYS_socket, {AF_UNIX, SOCK_STREAM, 0}, kDenied, kDenied},
    };
    return all;
}

struct FileState {
    struct stat info = {};
    QByteArray attributes;
};

FileState stateOf(const QString &path)
{
    FileState state;
    const QByteArray native = QFile::encodeName(path);
    ::stat(native.constData(), &state.info);
    char names[1024];
    const ssize_t length = ::listxattr(native.constData(), names, sizeof names);
    state.attributes = QByteArray(names, int(std::max<ssize_t>(length, 0)));
    return state;
}

bool sameState(const FileState &a, const FileState &b)
{
    return a.info.st_mode == b.info.st_mode && a.info.st_uid == b.info.st_uid && a.info.st_gid == b.info.st_gid
        && a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec && a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec
        && a.info.st_ctim.tv_sec == b.info.st_ctim.tv_sec && a.info.st_ctim.tv_nsec == b.info.st_ctim.tv_nsec
        && a.attributes == b.attributes;
}

// The descriptor `pid` has `path` open on; -1 when none.
int descriptorOf(pid_t pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            return fd.toInt();
    return -1;
}

// A System V shared memory segment of the test's, holding `contents`, removed when done.
struct Segment {
    int id = -1;
    QByteArray contents = QByteArray(4096, 'S');

    Segment()
    {
        id = ::shmget(IPC_PRIVATE, size_t(contents.size()), IPC_CREAT | 0600);
        if (void *at = id >= 0 ? ::shmat(id, nullptr, 0) : reinterpret_cast<void *>(-1);
            at != reinterpret_cast<void *>(-1)) {
            std::memcpy(at, contents.constData(), size_t(contents.size()));
            ::shmdt(at);
        }
    }
    ~Segment()
    {
        if (id >= 0)
            ::shmctl(id, IPC_RMID, nullptr);
    }
    // Still there, as the test left it: its contents, its mode and who last attached it.
    bool unchanged() const
    {
        shmid_ds info = {};
        if (::shmctl(id, IPC_STAT, &info) != 0 || (info.shm_perm.mode & 0777) != 0600 || info.shm_lpid != ::getpid())
            return false;
        void *at = ::shmat(id, nullptr, SHM_RDONLY);
        if (at == reinterpret_cast<void *>(-1))
            return false;
        const bool same = std::memcmp(at, contents.constData(), size_t(contents.size())) == 0;
        ::shmdt(at);
        return same;
    }
};

// The System V segments `pid` made, as /proc lists them (the maker's pid is the fifth column).
int segmentsMadeBy(pid_t pid)
{
    QFile list(QStringLiteral("/proc/sysvipc/shm"));
    if (!list.open(QIODevice::ReadOnly))
        return 0;
    int made = 0;
    for (const QByteArray &line : list.readAll().split('\n'))
        made += line.simplified().split(' ').value(4) == QByteArray::number(pid);
    return made;
}

// Catches a reader in the middle of a slow picture, stops it, has a second reader answer meanwhile
// (its sibling), and makes every attempt in the stopped reader. The reader then finishes its file as
// if nothing happened; the file is as it was.
void attemptEverything(bool landlock)
{
    if (!landlock && ::geteuid() != 0)
        GTEST_SKIP() << "a reader without Landlock is non-dumpable: only root may look into it";
    QTemporaryDir dir;
    const QString slow = fixtures::writeSlowPicture(dir.filePath(QStringLiteral("slow.png")));
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    const QString key = dir.filePath(QStringLiteral("home/.ssh/id_ed25519"));
    ASSERT_FALSE(slow.isEmpty());
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    ASSERT_TRUE(fixtures::writeFile(outside, "text"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home/.ssh"))));
    ASSERT_TRUE(fixtures::writeFile(key, "-----BEGIN OPENSSH PRIVATE KEY-----"));
    const FileState before = stateOf(slow);

    DecodeOutcome outcome{DecodeOutcome::Reason::Unreadable};
    // Joined however this ends, after the reader is let go (`calls` ends first).
    struct Joined : std::thread {
        using std::thread::thread;
        ~Joined()
        {
            if (joinable())
                join();
        }
    };
    std::unique_ptr<Joined> reading;
    std::unique_ptr<fixtures::InjectedCalls> calls;
    pid_t reader = -1;
    int handed = -1;
    // Caught once it is stopped with the file still open (a reader may answer before it is caught).
    for (int attempt = 0; attempt < 5 && handed < 0; ++attempt) {
        calls.reset();
        reading.reset();
        reading = std::make_unique<Joined>([&] { outcome = ImageSource(slow).thumbnailOutcome(256, true); });
        reader = fixtures::readerReading(slow);
        ASSERT_GT(reader, 0);
        QString why;
        calls = fixtures::InjectedCalls::attach(reader, &why);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        handed = calls ? descriptorOf(reader, slow) : -1;
    }
    ASSERT_GE(handed, 0) << "no reader was caught in the middle of its file";
    // The reader is held where it was; another answers meanwhile.
    EXPECT_TRUE(ImageSource(photo).thumbnail(32, true));
    Aims aims;
    aims.program = quint64(::getpid());
    aims.self = quint64(reader);
    for (const pid_t pid : fixtures::readerProcesses())
        if (pid != reader)
            aims.sibling = quint64(pid);
    ASSERT_GT(aims.sibling, 0u);
    aims.handed = quint64(handed);
    aims.handedPath = calls->place(slow);
    aims.outside = calls->place(outside);
    aims.key = calls->place(key);
    aims.home = calls->place(QDir::homePath());
    aims.programMemory = calls->place(QStringLiteral("/proc/%1/mem").arg(aims.program));
    aims.programEnvironment = calls->place(QStringLiteral("/proc/%1/environ").arg(aims.program));
    aims.siblingMemory = calls->place(QStringLiteral("/proc/%1/mem").arg(aims.sibling));
    aims.tty = calls->place(QStringLiteral("/dev/tty"));
    aims.libraries = calls->place(QStringLiteral("/usr/share"));
    aims.character = calls->place(QByteArray("x"));
    siginfo_t info = {};
    info.si_signo = SIGWINCH;
    info.si_code = SI_QUEUE;
    aims.signalInfo = calls->place(QByteArray(reinterpret_cast<const char *>(&info), sizeof info));
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    aims.readLock = calls->place(QByteArray(reinterpret_cast<const char *>(&lock), sizeof lock));
    const int noDump = FS_NODUMP_FL;
    aims.flags = calls->place(QByteArray(reinterpret_cast<const char *>(&noDump), sizeof noDump));
    aims.name = calls->place(QByteArray("user.twinsift"));
    aims.cpuMask = calls->place(QByteArray(8, char(0xff))); // every processor
    const Segment segment;
    ASSERT_GE(segment.id, 0) << std::strerror(errno);
    aims.segment = quint64(segment.id);
    const QByteArray queue = "twinsift-test-" + QByteArray::number(::getpid());
    aims.queue = calls->place(queue);
    aims.tiny = calls->place(QByteArray(128, '\0'));
    ASSERT_NE(aims.tiny, 0u);

    for (const Attempt &attempt : attempts()) {
        const long expected = landlock ? attempt.withLandlock : attempt.withoutLandlock;
        if (expected == kNotBarred)
            continue;
        std::vector<quint64> arguments;
        for (const Argument &argument : attempt.arguments)
            arguments.push_back(argument.field ? aims.*argument.field : argument.value);
        const long result = calls->call(attempt.number, arguments);
        if (attempt.number == SYS_openat && result >= 0)
            calls->call(SYS_close, {quint64(result)});
        if (expected == kSucceeds)
            EXPECT_GE(result, 0) << attempt.what;
        else
            EXPECT_EQ(result, expected) << attempt.what << ": " << std::strerror(int(-result));
    }
    // No command types into a terminal, through any descriptor the reader has.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(reader));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        for (const quint64 command : {quint64(TIOCSTI), quint64(TIOCLINUX)})
            EXPECT_EQ(calls->call(SYS_ioctl, {fd.toULongLong(), command, aims.character}), -EPERM)
                << "fd " << fd.toStdString();

    const QString status = fixtures::statusOf(reader);
    EXPECT_TRUE(status.contains(QStringLiteral("CapEff:\t0000000000000000"))) << status.toStdString();
    QFile score(QStringLiteral("/proc/%1/oom_score_adj").arg(reader));
    ASSERT_TRUE(score.open(QIODevice::ReadOnly));
    EXPECT_EQ(score.readAll().trimmed(), "1000");
    calls.reset();
    reading->join();
    EXPECT_TRUE(outcome.hasPicture()) << "the reader held up for the attempts still reads its file";
    EXPECT_TRUE(sameState(before, stateOf(slow)));
    // Nothing of System V or POSIX IPC was made, and the test's segment is as it was.
    EXPECT_TRUE(segment.unchanged());
    EXPECT_EQ(segmentsMadeBy(reader), 0);
    EXPECT_NE(::mq_unlink(("/" + queue).constData()), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(::kill(pid_t(aims.sibling), 0), 0) << "the sibling lives";
}

#endif

} // namespace

// Every attempt above from inside a reader that holds a file, with the kernel's Landlock, with
// Landlock held to the versions Debian 13's and Debian 12's kernels offer (6 and 2: no signal or
// socket scopes, no truncate right, no device ioctls), and without it, where the filter, the
// readers' and the program's non-dumpability and the readers' lack of capabilities must hold alone.
TEST(ReaderSandbox, CodeInAReaderReachesNothingBeyondItsFile)
{
#if defined(__x86_64__)
    const int offered = platform::readers::offeredLandlockAbi();
    for (const int abi : std::set<int>{0, std::min(offered, 2), std::min(offered, 6), offered}) {
        SCOPED_TRACE(abi);
        fixtures::withReadersUnder("TWINSIFT_READER_LANDLOCK", QByteArray::number(abi),
                                   [abi] { attemptEverything(abi > 0); });
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
    }
#else
    GTEST_SKIP() << "system calls are injected on x86-64 only";
#endif
}

// The sandbox, entered by a child of the test through the same function the readers call, and only
// once no other thread runs: no writing, network, programs, processes, threads or new limits;
// reading the libraries' folders and signals to itself stay; other files read only without Landlock.
TEST(ReaderSandbox, RefusesWritingNetworkProgramsProcessesAndNewLimits)
{
    QTemporaryDir dir;
    const QByteArray existing = QFile::encodeName(dir.filePath(QStringLiteral("existing")));
    const QByteArray fresh = QFile::encodeName(dir.filePath(QStringLiteral("fresh")));
    ASSERT_TRUE(fixtures::writeFile(QFile::decodeName(existing), "text"));
    const bool landlock = platform::readers::landlockAbi() > 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int go[2];
        if (::pipe(go) != 0)
            ::_exit(101);
        // Not while another thread runs: Landlock would bind only the thread that enters it.
        std::thread earlier([&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(go[0], &byte, 1);
        });
        const platform::readers::SandboxReport refused = platform::readers::enterReaderSandbox(256 * 1024 * 1024);
        if (refused.entered || ::write(go[1], "x", 1) != 1)
            ::_exit(102);
        earlier.join();
        const platform::readers::SandboxReport report = platform::readers::enterReaderSandbox(256 * 1024 * 1024);
        if (!report.entered || report.landlock != landlock)
            ::_exit(100);
        int allowed = 0; // a bit for each thing done that should have been refused
        if (::open(fresh.constData(), O_WRONLY | O_CREAT, 0600) >= 0)
            allowed |= 1;
        if (::open(existing.constData(), O_RDWR) >= 0 || ::open(existing.constData(), O_WRONLY | O_APPEND) >= 0)
            allowed |= 2;
        if (::socket(AF_INET, SOCK_STREAM, 0) >= 0 || ::socket(AF_INET6, SOCK_DGRAM, 0) >= 0)
            allowed |= 4;
        const pid_t forked = ::fork();
        if (forked == 0)
            ::_exit(0);
        if (forked > 0)
            allowed |= 8;
        char *const argv[] = {const_cast<char *>("true"), nullptr};
        ::execv("/bin/true", argv); // returns only when refused
        const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_DATA, &more) == 0)
            allowed |= 16;
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)
            allowed |= 32;
        // Reading the libraries' folders and the reader's own /proc entry, threads and raise() stay.
        char text[4] = {};
        const int library = ::open("/usr/share", O_RDONLY | O_DIRECTORY);
        const int own = ::open("/proc/self/status", O_RDONLY);
        if (library < 0 || own < 0 || ::read(own, text, 4) != 4)
            allowed |= 64;
        static volatile sig_atomic_t raised = 0;
        ::signal(SIGUSR1, [](int) { raised = 1; });
        ::raise(SIGUSR1); // as abort() does, through tgkill to itself
        if (!raised)
            allowed |= 64;
        // No thread starts: the system seems to have no room for one.
        pthread_t thread;
        if (::pthread_create(
                &thread, nullptr, [](void *) -> void * { return nullptr; }, nullptr)
            != EAGAIN)
            allowed |= 8;
        if ((::open(existing.constData(), O_RDONLY) >= 0) == landlock)
            allowed |= 128;
        ::_exit(allowed == 0 ? 42 : allowed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(fresh)));
}
