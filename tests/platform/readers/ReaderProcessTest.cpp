#include "platform/ImageSource.h"
#include "platform/RegularFile.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/ImagePreviews.h"
#include "platform/imaging/ImageThumbnails.h"
#include "platform/imaging/JpegDecoding.h"
#include "platform/readers/ReaderPool.h"
#include "platform/readers/ReaderSandbox.h"
#include "support/OutputCapture.h"
#include "support/ReaderProcesses.h"
#include "support/ServicesFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QProcess>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using platform::DecodeOutcome;
using platform::ImageSource;

namespace {

// A small PNG carrying 12 MB of XMP: its metadata library takes several times that to read it.
QString writeMetadataHeavyPicture(const QString &path)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray bytes;
        const auto put32 = [&bytes](quint32 value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.append(char(value >> shift));
        };
        put32(quint32(data.size()));
        bytes += type + data;
        put32(quint32(crc32(0, reinterpret_cast<const Bytef *>((type + data).constData()), uInt(data.size() + 4))));
        return bytes;
    };
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\""
        + QByteArray(12'000'000, 'A') + "\"/></rdf:RDF></x:xmpmeta>";
    const QByteArray text = chunk("iTXt", QByteArray("XML:com.adobe.xmp") + QByteArray(5, '\0') + xmp);
    png.insert(8 + 25, text); // after the signature and the header chunk
    return fixtures::writeFile(path, png) ? path : QString();
}

} // namespace

// A road runs in a reader that has no new privileges, a seccomp filter and (outside the
// sanitizers) its memory limit; the answer is what the road gives in this process.
TEST(ReaderProcess, RoadsRunInSandboxedReadersAndAnswerAsInProcess)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 320, 240, "JPEG"));
    const ImageSource source(photo);
    const std::optional<QVariantMap> props = source.properties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->value(QStringLiteral("PixelWidth")).toLongLong(), 320);
    EXPECT_EQ(source.typeIdentifier(), QStringLiteral("public.jpeg"));
    const std::optional<QImage> thumbnail = source.thumbnail(100, true);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(100, 75));

    const std::vector<pid_t> readers = fixtures::readerProcesses();
    ASSERT_FALSE(readers.empty());
    for (const pid_t pid : readers) {
        const QString status = fixtures::statusOf(pid);
        EXPECT_TRUE(status.contains(QStringLiteral("Seccomp:\t2"))) << status.toStdString();
        EXPECT_TRUE(status.contains(QStringLiteral("NoNewPrivs:\t1"))) << status.toStdString();
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        const QString dataLimit = QString::fromLatin1(limits.readAll())
                                      .split(QLatin1Char('\n'))
                                      .filter(QStringLiteral("Max data size"))
                                      .value(0)
                                      .simplified();
        if (!platform::readers::sanitizedBuild()) {
            // 512 MB, or less in a memory cgroup or on a machine with less memory available.
            EXPECT_TRUE(dataLimit.startsWith(
                QStringLiteral("Max data size %1 ").arg(platform::readers::readerLimits().memoryBytes)))
                << dataLimit.toStdString();
        }
    }
}

// A reader killed in the middle of a file (as a faulting library or the OOM killer ends it) may
// have died of the file or of something else: the file is read once more, alone, in a fresh reader.
// Killed there again, it costs that file alone: no picture, one line naming the file and how its
// reader ended (a SIGKILL from outside as the system's, not as damage), the file never handed to a reader again in the
// run, and a fresh reader takes the next file.
TEST(ReaderProcess, AReaderKilledInTheMiddleOfAFileCostsThatFileAlone)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 320, 240, "JPEG"));
    const QString slow = fixtures::writeSlowPicture(dir.filePath(QStringLiteral("slow.png")));
    ASSERT_FALSE(slow.isEmpty());
    // A SIGKILL the program did not send is most likely the out-of-memory killer's: no damage.
    const struct {
        int signal;
        const char *name;
        const char *line;
    } kills[] = {
        {SIGKILL, "SIGKILL", "unreadable (the reader stopped: stopped by the system, probably for lack of memory)"},
        {SIGSEGV, "SIGSEGV", "damaged (the reader stopped: crashed (SIGSEGV))"},
        {SIGBUS, "SIGBUS", "damaged (the reader stopped: crashed (SIGBUS))"}};
    for (const auto &[signal, name, expected] : kills) {
        // Once: read again.
        const QString survivor = dir.filePath(QStringLiteral("once-%1.png").arg(name));
        ASSERT_TRUE(QFile::copy(slow, survivor));
        DecodeOutcome outcome{DecodeOutcome::Reason::Unreadable};
        QStringList logged;
        ASSERT_TRUE(fixtures::readWithItsReaderSignalled(survivor, signal, [&](int) {
            testsupport::CapturedMessages messages;
            outcome = ImageSource(survivor).thumbnailOutcome(256, true);
            logged = messages.stop();
        })) << name;
        EXPECT_TRUE(outcome.hasPicture()) << name;
        EXPECT_TRUE(logged.filter(survivor).isEmpty()) << logged.join('\n').toStdString();

        // Twice: left out.
        const QString victim = dir.filePath(QStringLiteral("slow-%1.png").arg(name));
        ASSERT_TRUE(QFile::copy(slow, victim));
        ASSERT_TRUE(fixtures::readWithItsReaderSignalled(
            victim, signal,
            [&](int) {
                testsupport::CapturedMessages messages;
                outcome = ImageSource(victim).thumbnailOutcome(256, true);
                logged = messages.stop();
            },
            5, 2))
            << name;
        EXPECT_FALSE(outcome.hasPicture()) << name;
        EXPECT_EQ(outcome.reason(), DecodeOutcome::Reason::ReaderStopped) << name;
        EXPECT_EQ(logged.filter(victim).filter(QLatin1String(expected)).size(), 1) << logged.join('\n').toStdString();
        EXPECT_TRUE(ImageSource(photo).thumbnail(100, true)) << name;

        // Never handed to a reader again: the same reason at once, from no reader.
        std::atomic<bool> opened = false;
        std::atomic<bool> asked = false;
        std::thread watcher([&] {
            while (!asked)
                opened = opened || fixtures::readerReading(victim, 1) > 0;
        });
        const DecodeOutcome again = ImageSource(victim).thumbnailOutcome(256, true);
        asked = true;
        watcher.join();
        EXPECT_FALSE(opened) << name;
        EXPECT_FALSE(again.hasPicture());
        EXPECT_EQ(again.reason(), DecodeOutcome::Reason::ReaderStopped);
    }
}

// A reader whose library found a file damaged is never handed another file: whatever the file did
// to it, the next file is read by a reader it never reached.
TEST(ReaderProcess, AReaderThatReadADamagedFileReadsNoOther)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(fixtures::writeImage(photo, 320, 240, "PNG"));
    QFile whole(photo);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString damaged = dir.filePath(QStringLiteral("damaged.png"));
    ASSERT_TRUE(fixtures::writeFile(damaged, whole.read(whole.size() / 2)));
    fixtures::withReadersUnder("TWINSIFT_READER_IDLE_SECONDS", "60", [&] {
        ASSERT_TRUE(ImageSource(photo).thumbnail(64, true));
        const std::vector<pid_t> before = fixtures::readerProcesses();
        ASSERT_EQ(before.size(), 1u);
        testsupport::CapturedMessages messages;
        const DecodeOutcome outcome = ImageSource(damaged).thumbnailOutcome(64, true);
        const QStringList logged = messages.stop();
        EXPECT_FALSE(outcome.hasPicture());
        EXPECT_EQ(logged.filter(damaged).size(), 1) << logged.join('\n').toStdString();
        EXPECT_TRUE(fixtures::stopsBeingAReader(before.front()));
        // The retired reader is reaped beside the work, not left a zombie.
        for (int i = 0; i < 5000 && !fixtures::statusOf(before.front()).isEmpty(); ++i)
            ::usleep(1000);
        EXPECT_TRUE(fixtures::statusOf(before.front()).isEmpty()) << fixtures::statusOf(before.front()).toStdString();
        EXPECT_TRUE(ImageSource(photo).thumbnail(64, true));
        // A file that is no picture at all, about which no library said anything, costs no
        // fresh reader.
        const QString noise = dir.filePath(QStringLiteral("noise.jpg"));
        ASSERT_TRUE(fixtures::writeFile(noise, QByteArray(4096, '\x5a')));
        const std::vector<pid_t> reading = fixtures::readerProcesses();
        EXPECT_FALSE(ImageSource(noise).properties());
        const std::vector<pid_t> still = fixtures::readerProcesses();
        for (const pid_t pid : reading)
            EXPECT_EQ(std::count(still.begin(), still.end(), pid), 1) << pid;
    });
}

// Files read ahead go to a reader in one frame and come back each with its own answer, the same as
// read one by one: a damaged file among them costs itself alone, the files after it are read by a
// fresh reader, and a file whose open is refused is asked again by its own call.
TEST(ReaderProcess, FilesReadAheadInOneFrameEachGiveTheirOwnAnswer)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const int width : {320, 200, 120}) {
        paths << dir.filePath(QStringLiteral("photo-%1.png").arg(width));
        ASSERT_TRUE(fixtures::writeImage(paths.back(), width, 240, "PNG"));
    }
    QFile whole(paths.front());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString damaged = dir.filePath(QStringLiteral("damaged.png"));
    ASSERT_TRUE(fixtures::writeFile(damaged, whole.read(whole.size() / 2)));
    paths.insert(1, damaged);
    paths.insert(3, dir.filePath(QStringLiteral("missing.png")));
    // One by one: the yardstick.
    std::vector<std::optional<QImage>> alone;
    std::vector<std::optional<platform::SkipReason>> heardAlone;
    for (const QString &path : paths) {
        const platform::SkipRecord heard;
        alone.push_back(ImageSource(path).hashThumbnail(16, true));
        heardAlone.push_back(heard.reason());
    }
    fixtures::withReadersUnder("TWINSIFT_READER_IDLE_SECONDS", "60", [&] {
        ASSERT_TRUE(ImageSource(paths.front()).thumbnail(16, true));
        const std::vector<pid_t> before = fixtures::readerProcesses();
        ASSERT_EQ(before.size(), 1u);
        platform::ReadAhead ahead;
        ahead.hashThumbnails(paths, 16, true);
        // What was read ahead is what the calls take: the files are gone by then.
        for (const QString &path : paths)
            QFile::remove(path);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            const platform::SkipRecord heard;
            const std::optional<QImage> picture = ImageSource(paths[i]).hashThumbnail(16, true);
            ASSERT_EQ(bool(picture), bool(alone[size_t(i)]));
            if (picture) {
                EXPECT_EQ(*picture, *alone[size_t(i)]);
            }
            // The missing file's own call hears nothing, as it did alone.
            EXPECT_EQ(heard.reason(), heardAlone[size_t(i)]);
        }
        EXPECT_TRUE(fixtures::stopsBeingAReader(before.front()));
    });
}

// The limits: a file whose reader passes its memory limit or its CPU time is left out as too large
// with the limit it passed, and the next file is read; a reader left idle past its time ends, and
// a fresh one reads the next file.
TEST(ReaderProcess, FilesPastAReadersLimitsAreLeftOutAndIdleReadersEnd)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 320, 240, "JPEG"));
    const QString slow = fixtures::writeSlowPicture(dir.filePath(QStringLiteral("slow.png")));
    ASSERT_FALSE(slow.isEmpty());

    const QString heavy = writeMetadataHeavyPicture(dir.filePath(QStringLiteral("heavy.png")));
    ASSERT_FALSE(heavy.isEmpty());
    ASSERT_TRUE(ImageSource(heavy).properties());
    // Under the sanitizers, whose shadow memory passes any memory limit, readers have none.
    fixtures::withReadersUnder("TWINSIFT_READER_MEMORY_MB", "48", [&] {
        if (platform::readers::sanitizedBuild())
            return;
        testsupport::CapturedMessages messages;
        EXPECT_FALSE(ImageSource(heavy).properties());
        const QStringList logged = messages.stop();
        EXPECT_EQ(logged.filter(heavy).size(), 1) << logged.join('\n').toStdString();
        EXPECT_EQ(logged.filter(heavy).filter(QStringLiteral("too large (the reader stopped: more than 48 MB)")).size(),
                  1)
            << logged.join('\n').toStdString();
    });
    // The noise takes some 40 ms of CPU to decode here, and may take half that on a faster machine:
    // the limit stays well below either. The wall-clock deadline (three times the CPU limit unless
    // set) is set far off, so that a reader a busy machine keeps waiting is not late first.
    fixtures::withReadersUnder("TWINSIFT_READER_DEADLINE_SECONDS", "60", [&] {
        fixtures::withReadersUnder("TWINSIFT_READER_CPU_SECONDS", "0.005", [&] {
            testsupport::CapturedMessages messages;
            const DecodeOutcome outcome = ImageSource(slow).thumbnailOutcome(256, true);
            const QStringList logged = messages.stop();
            EXPECT_FALSE(outcome.hasPicture());
            EXPECT_EQ(outcome.reason(), DecodeOutcome::Reason::ReaderStopped)
                << logged.join(QLatin1Char(10)).toStdString();
            EXPECT_EQ(logged.filter(slow)
                          .filter(QStringLiteral("unreadable (the reader took more than 0.005 s of CPU)"))
                          .size(),
                      1)
                << logged.join('\n').toStdString();
        });
    });
    EXPECT_TRUE(ImageSource(photo).thumbnail(100, true));
    fixtures::withReadersUnder("TWINSIFT_READER_IDLE_SECONDS", "0.2", [&] {
        EXPECT_TRUE(ImageSource(photo).thumbnail(100, true));
        for (int i = 0; i < 500 && !fixtures::readerProcesses().empty(); ++i)
            ::usleep(10'000);
        EXPECT_TRUE(fixtures::readerProcesses().empty());
        EXPECT_TRUE(ImageSource(photo).thumbnail(100, true));
    });
}

// Only the program's own running time counts against a reader: the program frozen with its reader
// (Ctrl+Z, a frozen cgroup, a suspended machine) for longer than the deadline loses no file. The
// program is a copy of this test program reading slow pictures under a deadline of 1.5 s, frozen
// with its reader for 4 s in the middle of one.
TEST(ReaderProcess, TimeTheProgramDidNotRunIsNotCounted)
{
    if (const QString folder = qEnvironmentVariable("TWINSIFT_TEST_FROZEN"); !folder.isEmpty()) {
        int answered = 0;
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            answered += ImageSource(file.filePath()).thumbnail(256, true) ? 1 : 0;
        std::printf("answered %d\n", answered);
        std::fflush(stdout);
        return;
    }
    if (platform::readers::readsInProcess())
        GTEST_SKIP() << "the roads run in this process";
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("frozen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString slow = fixtures::writeSlowPicture(dir.filePath(QStringLiteral("slow.png")));
    ASSERT_FALSE(slow.isEmpty());
    constexpr int kPictures = 6;
    for (int i = 0; i < kPictures; ++i)
        ASSERT_TRUE(QFile::copy(slow, QStringLiteral("%1/%2.png").arg(folder).arg(i)));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TWINSIFT_TEST_FROZEN"), folder);
    environment.insert(QStringLiteral("TWINSIFT_READER_DEADLINE_SECONDS"), QStringLiteral("1.5"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ReaderProcess.TimeTheProgramDidNotRunIsNotCounted")});
    ASSERT_TRUE(program.waitForStarted());
    const pid_t programPid = pid_t(program.processId());
    // The process other than the program that holds one of the pictures open: its reader.
    const auto readerInThePictures = [&] {
        const QByteArray wanted = QFile::encodeName(folder) + '/';
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const pid_t pid = pid_t(entry.toInt());
            if (pid <= 0 || pid == programPid)
                continue;
            const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
            for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
                char target[4096];
                const ssize_t length =
                    ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), target, sizeof target);
                if (length > 0 && QByteArray(target, int(length)).startsWith(wanted))
                    return pid;
            }
        }
        return pid_t(-1);
    };
    pid_t reader = -1;
    for (int i = 0; i < 20000 && reader <= 0 && program.state() == QProcess::Running; ++i)
        reader = readerInThePictures();
    ASSERT_GT(reader, 0);
    ::kill(programPid, SIGSTOP);
    ::kill(reader, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ::kill(reader, SIGCONT);
    ::kill(programPid, SIGCONT);
    ASSERT_TRUE(program.waitForFinished(120'000));
    const QString output = QString::fromLocal8Bit(program.readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("answered %1").arg(kPictures))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Left out"))) << output.toStdString();
}

// Where the system refuses every new thread and process (the user's task quota is full), a read
// gets no reader and says why, the program going on without the pool's and the starter's threads;
// once tasks start again, readers read. The quota does not bind the super-user: the tests run this
// as an unprivileged user (tests/CMakeLists.txt).
TEST(ReaderProcess, AFullTaskQuotaCostsTheReadsAloneNotTheProgram)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the task quota does not bind the super-user";
    if (platform::readers::readsInProcess())
        GTEST_SKIP() << "the roads run in this process";
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, "JPEG"));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &before), 0);
    const rlimit full{1, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &full), 0);
    QStringList logged;
    {
        testsupport::CapturedMessages messages;
        EXPECT_FALSE(ImageSource(photo).typeIdentifier());
        logged = messages.stop();
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &before), 0);
    EXPECT_FALSE(logged.filter(QStringLiteral("A thread could not be started")).isEmpty())
        << logged.join('\n').toStdString();
    EXPECT_EQ(logged.filter(photo).filter(QStringLiteral("no reader could be started")).size(), 1)
        << logged.join('\n').toStdString();
    EXPECT_EQ(ImageSource(photo).typeIdentifier(), QStringLiteral("public.jpeg"));
}

// Every road gives in a reader what it gives in this process, over the hostile seeds the fuzzer
// starts from and a few photos: type, properties, tags, the thumbnails, the embedded thumbnail
// and a part.
TEST(ReaderProcess, EveryRoadAnswersInAReaderAsInProcess)
{
    QTemporaryDir dir;
    QStringList files;
    QDirIterator seeds(QStringLiteral(TWINSIFT_SOURCE_DIR "/../tests/fuzz/seeds"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (seeds.hasNext()) {
        const QString seed = seeds.next();
        if (!seed.contains(QStringLiteral("/video/")))
            files << seed;
    }
    ASSERT_GT(files.size(), 50);
    for (const char *format : {"JPEG", "PNG", "TIFF", "WEBP"}) {
        files << dir.filePath(QStringLiteral("photo.%1").arg(QString::fromLatin1(format).toLower()));
        ASSERT_TRUE(fixtures::writeImage(files.last(), 640, 480, format));
    }
    using namespace platform::imaging;
    testsupport::CapturedMessages quiet;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const ImageSource source(path);
        std::optional<QVariantMap> props;
        if (const std::optional<platform::RegularFile> file = platform::RegularFile::openScanned(path)) {
            JpegReading jpeg = jpegProperties(path, *file);
            props = jpeg.isJpeg ? std::move(jpeg.props) : propertiesByImageReaders(path);
        }
        EXPECT_EQ(source.properties(), props);
        EXPECT_EQ(source.typeIdentifier(), typeIdentifier(path));
        EXPECT_EQ(source.metadataTags(), metadataTags(path));
        EXPECT_EQ(source.thumbnail(96, true), decodeThumbnail(path, 96, true));
        EXPECT_EQ(source.comparableThumbnail(32, true),
                  decodeThumbnail(path, 32, true, DecoderShrink::ToTwiceTheTarget));
        EXPECT_EQ(source.embeddedThumbnail(true), embeddedThumbnail(path, true));
        EXPECT_EQ(source.region(QRect(2, 2, 30, 20), QSize(15, 10), true),
                  decodeRegion(path, QRect(2, 2, 30, 20), QSize(15, 10), true));
    }
}

// A TIFF cut short while a reader reads it (an editor saving over it, a sync client) is read whole
// or left out: its reader never dies of it.
TEST(ReaderProcess, ATiffCutShortWhileItIsReadNeverEndsItsReader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tif"));
    ASSERT_TRUE(fixtures::writeImage(path, 1600, 1200, "TIFF"));
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    testsupport::CapturedMessages messages;
    for (int round = 0; round < 24; ++round) {
        ASSERT_TRUE(fixtures::writeFile(path, whole));
        std::thread cutter([&] {
            ::usleep(useconds_t(round % 6) * 400);
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), whole.size() / 3), 0);
        });
        (void)ImageSource(path).properties();
        (void)ImageSource(path).metadataTags();
        cutter.join();
    }
    const QStringList logged = messages.stop();
    EXPECT_TRUE(logged.filter(QStringLiteral("the reader stopped")).isEmpty()) << logged.join('\n').toStdString();
}
