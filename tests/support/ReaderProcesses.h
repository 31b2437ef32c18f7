#pragma once

// The reader processes this test program has running (its children started with the reader's
// argument), and the bytes read by this program and its readers together: a road reads in a
// reader, and a reader that ends has its reads counted into this program's when it is reaped.

#include "platform/readers/ReaderMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace fixtures {

inline std::vector<pid_t> readerProcesses()
{
    // The children of each of this program's threads (a reader is the child of the thread that
    // started it, or that started the reader parent which forked it) whose command line holds the
    // reader's argument itself (the parent's is another).
    std::vector<pid_t> found;
    for (const QString &thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(thread));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            bool number = false;
            const pid_t pid = pid_t(child.trimmed().toInt(&number));
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (number && cmdline.open(QIODevice::ReadOnly)
                && cmdline.readAll().split('\0').contains(platform::readers::kReaderArgument))
                found.push_back(pid);
        }
    }
    return found;
}

// The reader parent among this program's children (-1 when none runs), and in `starter` the thread
// of this program that started it (whose children the readers are).
inline pid_t readerParent(pid_t *starter = nullptr)
{
    for (const QString &thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(thread));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child.trimmed())));
            if (!child.trimmed().isEmpty() && cmdline.open(QIODevice::ReadOnly)
                && cmdline.readAll().split('\0').contains(platform::readers::kReaderParentArgument)) {
                if (starter)
                    *starter = pid_t(thread.toInt());
                return pid_t(child.trimmed().toInt());
            }
        }
    }
    return -1;
}

// True once `pid` is no reader any more (looking for up to five seconds): a retired reader is killed
// at once and reaped beside the work, so it may show for a moment while the system takes it down.
inline bool stopsBeingAReader(pid_t pid)
{
    for (int i = 0; i < 5000; ++i) {
        const std::vector<pid_t> readers = readerProcesses();
        if (std::find(readers.begin(), readers.end(), pid) == readers.end())
            return true;
        ::usleep(1000);
    }
    return false;
}

inline qint64 readCharacters(const QString &ioFile)
{
    QFile io(ioFile);
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// Bytes read so far by this program and the readers it has (or had) running.
inline qint64 bytesReadWithReaders()
{
    qint64 total = readCharacters(QStringLiteral("/proc/self/io"));
    for (const pid_t pid : readerProcesses())
        total += readCharacters(QStringLiteral("/proc/%1/io").arg(pid));
    return total;
}

// The reader in the middle of `path`, once one is (looking `tries` times, a millisecond apart); -1
// when none was. A reader handed a frame of files holds their descriptors in the frame's order and
// closes each as it is done with it, so the file in hand is the lowest-numbered file it holds.
inline pid_t readerReading(const QString &path, int tries = 4000)
{
    const QByteArray wanted = QFile::encodeName(path);
    for (int i = 0; i < tries; ++i) {
        for (const pid_t pid : fixtures::readerProcesses()) {
            const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
            for (int fd = 0; fd < 64; ++fd) {
                char target[4096];
                const ssize_t length = ::readlink((folder + QByteArray::number(fd)).constData(), target, sizeof target);
                if (length <= 0 || target[0] != '/' || QByteArray(target, int(length)).startsWith("/dev/"))
                    continue;
                if (QByteArray(target, int(length)) == wanted)
                    return pid;
                break; // another file is in hand
            }
        }
        if (i + 1 < tries)
            ::usleep(1000);
    }
    return -1;
}

// Sends `signal` to the reader that has `path` open while it is in the middle of it. The reader
// is stopped first and signalled only if it still has the file open: it closes the file before it
// answers, so the signal never lands after its answer, however late this thread was scheduled.
// False when no reader was caught in the middle of the file (it had already answered).
inline bool signalReaderInTheMiddleOf(const QString &path, int signal, int tries = 4000, pid_t *signalled = nullptr)
{
    const pid_t pid = readerReading(path, tries);
    if (signalled)
        *signalled = pid;
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return false;
    // Stopped once its state reads T (or it is gone).
    for (int i = 0; i < 2000; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            break;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        if (end < 0 || end + 2 >= text.size() || text[end + 2] == 'T' || text[end + 2] == 't')
            break;
        ::usleep(500);
    }
    const bool inTheMiddle = readerReading(path, 1) == pid;
    if (inTheMiddle)
        ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    return inTheMiddle;
}

// Runs `read` while another thread signals the reader in the middle of `path`, up to `attempts`
// times until a reader is caught there; whether one was. `read` takes the attempt's number. With
// `readers` of 2, the reader that reads the file again after the first is signalled too.
template <class Read>
bool readWithItsReaderSignalled(const QString &path, int signal, Read read, int attempts = 5, int readers = 1)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool caught = false;
        std::thread killer([&] {
            caught = true;
            for (int i = 0; i < readers && caught; ++i) {
                pid_t pid = -1;
                caught = signalReaderInTheMiddleOf(path, signal, 4000, &pid);
                // The next one is another reader: the one signalled may hold the file a moment
                // longer as the system takes it down.
                while (caught && i + 1 < readers && readerReading(path, 1) == pid)
                    ::usleep(200);
            }
        });
        read(attempt);
        killer.join();
        if (caught)
            return true;
    }
    return false;
}

// A PNG of noise: it takes its reader a while, so a test can catch the reader in the middle of it.
inline QString writeSlowPicture(const QString &path)
{
    QImage noise(2400, 1600, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = (seed = seed * 1664525u + 1013904223u) >> 8;
    }
    return noise.save(path, "PNG") ? path : QString();
}

// The /proc status text of `pid`; empty when it is gone.
inline QString statusOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return status.open(QIODevice::ReadOnly) ? QString::fromLatin1(status.readAll()) : QString();
}

// Runs `work` with the readers now running killed and `name` set to `value` in the environment
// (unset when empty), so that the readers it starts run under it; then kills those and puts the
// variable back.
template <typename Work>
void withReadersUnder(const char *name, const QByteArray &value, Work work)
{
    const auto killReaders = [] {
        for (const pid_t pid : readerProcesses()) {
            ::kill(pid, SIGKILL);
            // Gone, or a zombie its pool reaps when it next looks at it.
            while (::kill(pid, 0) == 0 && !statusOf(pid).contains(QStringLiteral("State:\tZ")))
                ::usleep(1000);
        }
    };
    const QByteArray before = qgetenv(name);
    killReaders();
    qputenv(name, value);
    work();
    if (before.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, before);
    killReaders();
}

} // namespace fixtures
