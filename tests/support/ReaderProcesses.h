#pragma once

// The reader processes this test program has running (its children started with the reader's
// argument), and the bytes read by this program and its readers together: a road reads in a
// reader, and a reader that ends has its reads counted into this program's when it is reaped.

#include "platform/readers/ReaderMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace fixtures {

inline std::vector<pid_t> readerProcesses()
{
    std::vector<pid_t> found;
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> rest = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self && cmdline.readAll().contains(platform::readers::kReaderArgument))
            found.push_back(pid);
    }
    return found;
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

// The reader that has `path` open, once one has (looking `tries` times, 5 ms apart: 20 s); -1
// when none did.
inline pid_t readerReading(const QString &path, int tries = 4000)
{
    const QByteArray wanted = QFile::encodeName(path);
    for (int i = 0; i < tries; ++i) {
        for (const pid_t pid : fixtures::readerProcesses()) {
            const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
            for (int fd = 0; fd < 64; ++fd) {
                char target[4096];
                const ssize_t length = ::readlink((folder + QByteArray::number(fd)).constData(), target, sizeof target);
                if (length > 0 && QByteArray(target, int(length)) == wanted)
                    return pid;
            }
        }
        if (i + 1 < tries)
            ::usleep(2000);
    }
    return -1;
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

} // namespace fixtures
