// The pool against a reader that does everything a reader taken over by a file could: the fake
// reader (tests/support/FakeReader.cpp) started by the real pool in place of the reader. Each shape
// costs one file, bounded memory and bounded time, with the right line.

#include "platform/ImageSource.h"
#include "platform/Dispatch.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderPool.h"
#include "support/MemoryBounds.h"
#include "support/OutputCapture.h"
#include "support/ReaderProcesses.h"
#include "support/ServicesFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ImageSource;

namespace {

// The peak of this process's resident memory since the last reset, in megabytes.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The CPU time this thread has used, in milliseconds.
qint64 threadCpuMilliseconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

// The readers running now (not the parent that forks them: it stays for the readers after).
std::vector<pid_t> readersAlone()
{
    std::vector<pid_t> readers;
    for (const pid_t pid : fixtures::readerProcesses()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && !cmdline.readAll().contains(platform::readers::kReaderParentArgument))
            readers.push_back(pid);
    }
    return readers;
}

void killReaders()
{
    const std::vector<pid_t> readers = readersAlone();
    for (const pid_t pid : readers)
        ::kill(pid, SIGKILL);
    // Gone, or a zombie its pool reaps when it next looks at it.
    for (const pid_t pid : readers) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        while (::kill(pid, 0) == 0 && status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ")) {
            status.close();
            ::usleep(1000);
        }
    }
}

// Runs `work` with the fake reader in `mode` in place of the reader, a deadline of `deadline`
// seconds, and what the pool remembers of failed files forgotten before and after.
template <typename Work>
void withFakeReader(const char *mode, Work work, const char *deadline = "1")
{
    killReaders();
    platform::readers::forgetReaderFailures();
    qputenv("TWINSIFT_READER_EXECUTABLE", TWINSIFT_FAKE_READER);
    qputenv("TWINSIFT_READER_FAKE_MODE", mode);
    qputenv("TWINSIFT_READER_DEADLINE_SECONDS", deadline);
    work();
    qunsetenv("TWINSIFT_READER_EXECUTABLE");
    qunsetenv("TWINSIFT_READER_FAKE_MODE");
    qunsetenv("TWINSIFT_READER_DEADLINE_SECONDS");
    killReaders();
    platform::readers::forgetReaderFailures();
}

// The type of each of `paths` asked in one call (frames of several requests), and the lines logged.
std::vector<platform::readers::RoadResult> typesOf(const QStringList &paths, QStringList *logged)
{
    std::vector<platform::readers::Request> requests;
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<int> fds;
    for (const QString &path : paths) {
        platform::readers::Request request;
        request.road = platform::readers::Road::TypeIdentifier;
        request.path = path;
        requests.push_back(request);
        files.push_back(std::make_unique<QFile>(path));
        fds.push_back(files.back()->open(QIODevice::ReadOnly) ? files.back()->handle() : -1);
    }
    testsupport::CapturedMessages messages;
    std::vector<platform::readers::RoadResult> results = platform::readers::runRoads(requests, fds, {});
    *logged += messages.stop();
    return results;
}

} // namespace

// Every shape of a hostile answer costs its file alone: no answer, one line naming the file and
// why, the program's memory bounded, and a reader that answers properly takes the next file.
TEST(HostileReader, EachShapeCostsOneFileWithItsLine)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    const struct {
        const char *mode;
        const char *line;
        const char *deadline = "1";
    } shapes[] = {
        {"silent", "unreadable (the reader did not answer in 1 s)"},
        {"closed-ends", "the reader did not answer in 1 s"},
        {"half", "the reader did not answer in 1 s"},
        {"budget-stall", "the reader did not answer in 1 s"},
        {"two-budgets", "a second decode budget while one is held"},
        {"huge-header", "a frame of 536870912 bytes where at most"},
        {"large-picture", "a picture of 65 x 32 pixels, larger than asked"},
        {"many-values", "a list of 67108864 entries"},
        {"endless", "more log lines than any file gives"},
        {"sigstop", "unreadable (the reader stopped: halted by a signal, not waited for)", "600"},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.mode);
        const QString victim = dir.filePath(QStringLiteral("%1.jpg").arg(QLatin1String(shape.mode)));
        ASSERT_TRUE(QFile::copy(photo, victim));
        QStringList logged;
        withFakeReader(
            shape.mode,
            [&] {
                resetPeak();
                testsupport::CapturedMessages messages;
                const ImageSource source(victim);
                const qint64 cpuBefore = threadCpuMilliseconds();
                const bool answered = std::string(shape.mode) == "many-values" ? bool(source.properties())
                                                                               : bool(source.thumbnail(64, true));
                logged = messages.stop();
                EXPECT_FALSE(answered);
                // The wait sleeps, whatever the reader closed: a second of it is not a second of CPU.
                if (std::string(shape.mode) == "closed-ends") {
                    EXPECT_LT(threadCpuMilliseconds() - cpuBefore, 300);
                }
                EXPECT_MEMORY_BELOW(peakMegabytes(), 300.0);
                // The whole budget the stalled reader held is free again.
                const platform::imaging::DecodeBudget whole(platform::imaging::kDecodeBudgetBytes, [] { return true; });
                EXPECT_TRUE(whole.held());
            },
            shape.deadline);
        EXPECT_EQ(logged.filter(victim).filter(QLatin1String(shape.line)).size(), 1) << logged.join('\n').toStdString();
    }
    withFakeReader("fine", [&] { EXPECT_EQ(ImageSource(photo).thumbnail(64, true).value_or(QImage()).width(), 64); });
}

// What a reader says is written as the reader's, cut and counted: no line passes for the program's
// own, at most 100 a file and one telling how many more were dropped, no notice about a file not
// asked for; the answer that follows is taken, and the reader that complained takes no other file.
TEST(HostileReader, ItsLinesAreMarkedBoundedAndAboutTheFileInHand)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    QStringList logged;
    withFakeReader("flood", [&] {
        testsupport::CapturedMessages messages;
        EXPECT_EQ(ImageSource(photo).typeIdentifier(), QStringLiteral("fake ") + photo);
        logged = messages.stop();
        // Retired: killed at once, and gone once the system has taken it down.
        for (int i = 0; i < 5000 && !readersAlone().empty(); ++i)
            ::usleep(1000);
        EXPECT_TRUE(readersAlone().empty());
    });
    const QStringList trash = logged.filter(QStringLiteral("Moved to the Trash"));
    EXPECT_EQ(trash.size(), 100) << logged.join('\n').toStdString();
    EXPECT_EQ(trash.filter(QRegularExpression(QStringLiteral("^reader \\d+ reading "))).size(), trash.size());
    EXPECT_EQ(logged.filter(QStringLiteral("100 more lines dropped")).size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("Left out /elsewhere")).isEmpty()) << logged.join('\n').toStdString();
}

// A reader that answers twice has its late answer taken for no other file: each file gets its own.
TEST(HostileReader, ALateAnswerIsNeverTakenForTheNextFile)
{
    QTemporaryDir dir;
    QStringList logged;
    withFakeReader("twice", [&] {
        testsupport::CapturedMessages messages;
        for (int i = 0; i < 6; ++i) {
            const QString path = dir.filePath(QStringLiteral("file-%1.jpg").arg(i));
            ASSERT_TRUE(fixtures::writeFile(path, "not read"));
            EXPECT_EQ(ImageSource(path).typeIdentifier(), QStringLiteral("fake ") + path);
        }
        logged = messages.stop();
    });
    const QStringList again = logged.filter(QStringLiteral("answered an earlier file again"));
    EXPECT_FALSE(again.isEmpty());
    // Named by the reader's pid, read before the reader was ended.
    EXPECT_EQ(again.filter(QRegularExpression(QStringLiteral("^reader [1-9][0-9]* reading "))).size(), again.size())
        << again.join('\n').toStdString();
}

// A file whose thumbnail or preview could not be made stays in the results: its line says it
// could not be shown, not that it was left out.
TEST(HostileReader, AFileThatCouldNotBeShownIsNotLeftOut)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    QStringList logged;
    withFakeReader("huge-header", [&] {
        testsupport::CapturedMessages messages;
        {
            const platform::ShownFileScope shown;
            EXPECT_FALSE(ImageSource(photo).thumbnail(64, true));
        }
        logged = messages.stop();
    });
    const QStringList lines = logged.filter(photo);
    ASSERT_EQ(lines.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("Could not show %1: damaged (the reader stopped: a malformed answer").arg(photo)))
        << lines[0].toStdString();
}

// At exit the readers end before the program waits for its worker pool: a road stuck on a reader that never
// answers (no deadline near) on that pool holds the program's exit no longer than a look of its
// wait, and the reader is gone with it. The stuck road runs in a copy of this test program.
TEST(HostileReader, AtExitNoReaderHoldsTheProgram)
{
    if (qEnvironmentVariableIsSet("TWINSIFT_TEST_STUCK_AT_EXIT")) {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
        platform::Dispatch::WorkerPool::shared().start([photo] { (void)ImageSource(photo).thumbnail(64, true); });
        while (readersAlone().empty())
            ::usleep(1000);
        std::printf("reader %d\n", int(readersAlone().front()));
        std::fflush(stdout);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TWINSIFT_TEST_STUCK_AT_EXIT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TWINSIFT_READER_EXECUTABLE"), QStringLiteral(TWINSIFT_FAKE_READER));
    environment.insert(QStringLiteral("TWINSIFT_READER_FAKE_MODE"), QStringLiteral("silent"));
    environment.insert(QStringLiteral("TWINSIFT_READER_DEADLINE_SECONDS"), QStringLiteral("600"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HostileReader.AtExitNoReaderHoldsTheProgram")});
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the program did not end";
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const qsizetype at = output.indexOf("reader ");
    ASSERT_GE(at, 0) << output.toStdString();
    const pid_t reader = pid_t(output.mid(at + 7).split('\n').value(0).toInt());
    ASSERT_GT(reader, 0);
    // Killed by the program before it ended: gone, or a zombie about to be reaped by init.
    QFile status(QStringLiteral("/proc/%1/status").arg(reader));
    const bool running = status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ");
    EXPECT_FALSE(running);
}

// A reader's death belongs to the file in hand, in frames of several requests as one by one: a
// reader that ends after every answer costs no file (the next file, handed to it before its end
// was seen, is read again alone in a fresh reader), and a file that kills every reader costs itself
// alone, after one fresh try, and is not tried a third time.
TEST(HostileReader, ADeathBelongsToTheFileInHand)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << dir.filePath(QStringLiteral("%1-%2.jpg").arg(i == 17 ? "crash" : "file").arg(i));
        ASSERT_TRUE(fixtures::writeFile(paths.back(), "not read"));
    }
    const QStringList innocent = QStringList(paths).filter(QStringLiteral("file-"));
    QStringList logged;
    withFakeReader("exit-after", [&] {
        for (const std::vector<QStringList> &calls :
             {std::vector<QStringList>{innocent}, std::vector<QStringList>(innocent.begin(), innocent.end())}) {
            for (const QStringList &call : calls) {
                const auto results = typesOf(call, &logged);
                for (size_t i = 0; i < results.size(); ++i)
                    EXPECT_EQ(results[i].answer ? results[i].answer->text : QString(),
                              QStringLiteral("fake ") + call[i]);
            }
        }
    });
    EXPECT_TRUE(logged.filter(QStringLiteral("Left out")).isEmpty()) << logged.join('\n').toStdString();
    logged.clear();
    withFakeReader("crash-marked", [&] {
        const auto results = typesOf(paths, &logged);
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(bool(results[i].answer), i != 17) << i;
        EXPECT_TRUE(results[17].readerStopped);
        // Remembered: left out again from no reader.
        EXPECT_FALSE(typesOf({paths[17]}, &logged).front().answer);
    });
    // Answers out of order are taken for no other file: each file has its own answer or its line.
    withFakeReader("out-of-order", [&] {
        QStringList lines;
        const auto results = typesOf(innocent, &lines);
        for (size_t i = 0; i < results.size(); ++i) {
            if (results[i].answer)
                EXPECT_EQ(results[i].answer->text, QStringLiteral("fake ") + innocent[int(i)]);
            else
                EXPECT_EQ(lines.filter(innocent[int(i)]).filter(QStringLiteral("an answer to no request")).size(), 1)
                    << lines.join('\n').toStdString();
        }
        EXPECT_TRUE(results.back().answer);
    });
    // One line: a file's line is written once.
    EXPECT_EQ(
        logged.filter(QStringLiteral("Left out")),
        QStringList(QStringLiteral("Left out %1: damaged (the reader stopped: crashed (SIGSEGV))").arg(paths[17])));
}

// A reader that answers each file after more than a third of its deadline is retired after each
// answer, and the file is not blamed: a file slowed just short of the deadline decides no other.
TEST(HostileReader, AReaderNearItsDeadlineIsRetired)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("file-%1.jpg").arg(i));
        ASSERT_TRUE(fixtures::writeFile(paths.back(), "not read"));
    }
    QStringList logged;
    withFakeReader("slow", [&] {
        const auto results = typesOf(paths, &logged);
        QSet<QString> readers;
        for (size_t i = 0; i < results.size(); ++i) {
            ASSERT_TRUE(results[i].answer) << i;
            EXPECT_TRUE(results[i].answer->text.startsWith(QStringLiteral("fake ") + paths[int(i)] + ' '));
            readers.insert(results[i].answer->text.section(QLatin1Char(' '), -1));
        }
        EXPECT_EQ(readers.size(), 3);
    });
    EXPECT_TRUE(logged.filter(QStringLiteral("Left out")).isEmpty()) << logged.join('\n').toStdString();
}

// A start held up where no deadline of its own reaches (a child stopped between vfork and exec; here
// the thread that starts readers, stopped by a tracer) holds no road past its Stop or past the
// start's deadline, and reading goes on once the start can.
TEST(HostileReader, AStartHeldUpGivesWayToStopAndToItsDeadline)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    platform::readers::Request request;
    request.road = platform::readers::Road::TypeIdentifier;
    request.path = photo;
    const auto read = [&](const std::function<bool()> &stop) {
        return platform::readers::runRoads({request}, {file.handle()}, stop).front();
    };
    ASSERT_TRUE(read({}).answer);
    // The thread that starts readers: the one whose child is the reader parent.
    pid_t starter = -1;
    fixtures::readerParent(&starter);
    if (starter <= 0)
        GTEST_SKIP() << "no reader parent runs (a build whose readers are started directly)";
    // A tracer stops that thread alone, until told to let it go.
    int stopped[2];
    int release[2];
    ASSERT_EQ(::pipe(stopped), 0);
    ASSERT_EQ(::pipe(release), 0);
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t tracer = ::fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
        int status = 0;
        const char held = ::ptrace(PTRACE_SEIZE, starter, nullptr, nullptr) == 0
                && ::ptrace(PTRACE_INTERRUPT, starter, nullptr, nullptr) == 0
                && ::waitpid(starter, &status, __WALL) == starter
            ? 1
            : 0;
        (void)!::write(stopped[1], &held, 1);
        char go = 0;
        (void)!::read(release[0], &go, 1);
        ::ptrace(PTRACE_DETACH, starter, nullptr, nullptr);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(stopped[0], &held, 1), 1);
    const auto letGo = [&] {
        (void)!::write(release[1], "x", 1);
        ::waitpid(tracer, nullptr, 0);
        for (const int fd : {stopped[0], stopped[1], release[0], release[1]})
            ::close(fd);
    };
    if (!held) {
        letGo();
        GTEST_SKIP() << "the starting thread cannot be traced here";
    }
    killReaders();
    QStringList logged;
    {
        testsupport::CapturedMessages messages;
        QElapsedTimer clock;
        clock.start();
        const platform::readers::RoadResult stoppedRead = read([&] { return clock.elapsed() > 300; });
        EXPECT_TRUE(stoppedRead.stopped);
        EXPECT_LT(clock.elapsed(), 2000);
        clock.restart();
        const platform::readers::RoadResult late = read({});
        EXPECT_FALSE(late.answer);
        EXPECT_EQ(late.reason, platform::SkipReason::Unreadable);
        // Within the start's deadline (10 s, 40 s under the sanitizers) and a little.
        EXPECT_LT(clock.elapsed(), platform::readers::sanitizedBuild() ? 45000 : 15000);
        logged = messages.stop();
    }
    letGo();
    EXPECT_EQ(logged.filter(QStringLiteral("could not be started: a start did not finish in")).size(), 1)
        << logged.join('\n').toStdString();
    EXPECT_TRUE(read({}).answer);
}

// A file that stopped its reader is left out again at once, from no reader, for the rest of the
// scan, but read anew once it changed or a new scan began.
TEST(HostileReader, AFailureBelongsToOneRead)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    const QString type = QStringLiteral("fake ") + photo;
    withFakeReader("huge-header", [&] {
        EXPECT_FALSE(ImageSource(photo).typeIdentifier());
        qputenv("TWINSIFT_READER_FAKE_MODE", "fine");
        EXPECT_FALSE(ImageSource(photo).typeIdentifier());
        EXPECT_TRUE(readersAlone().empty());
        platform::readers::forgetReaderFailures(); // a new scan
        EXPECT_EQ(ImageSource(photo).typeIdentifier(), type);
        qputenv("TWINSIFT_READER_FAKE_MODE", "huge-header");
        killReaders();
        EXPECT_FALSE(ImageSource(photo).typeIdentifier());
        qputenv("TWINSIFT_READER_FAKE_MODE", "fine");
        ASSERT_TRUE(fixtures::writeFile(photo, "changed"));
        EXPECT_EQ(ImageSource(photo).typeIdentifier(), type);
    });
}

// When no reader can be started, each file is unreadable for that reason (not a reader that
// stopped on it), and one warning says why.
TEST(HostileReader, ReadersThatCannotStartAreToldOnce)
{
    QTemporaryDir dir;
    QStringList logged;
    killReaders();
    qputenv("TWINSIFT_READER_EXECUTABLE", QFile::encodeName(dir.filePath(QStringLiteral("no-such-reader"))));
    {
        testsupport::CapturedMessages messages;
        for (int i = 0; i < 3; ++i) {
            const QString path = dir.filePath(QStringLiteral("file-%1.jpg").arg(i));
            ASSERT_TRUE(fixtures::writeFile(path, "not read"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            platform::readers::Request request;
            request.road = platform::readers::Road::TypeIdentifier;
            request.path = path;
            const platform::readers::RoadResult result =
                platform::readers::runRoads({request}, {file.handle()}, {}).front();
            EXPECT_FALSE(result.answer);
            EXPECT_EQ(result.reason, platform::SkipReason::Unreadable);
            EXPECT_FALSE(result.readerStopped);
            EXPECT_FALSE(result.stopped);
        }
        logged = messages.stop();
    }
    qunsetenv("TWINSIFT_READER_EXECUTABLE");
    EXPECT_EQ(logged.filter(QStringLiteral("could not be started: No such file")).size(), 1)
        << logged.join('\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("no reader could be started")).size(), 3) << logged.join('\n').toStdString();
}
