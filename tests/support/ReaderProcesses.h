#pragma once

// The reader processes this test program has running (its children started with the reader's
// argument), and the bytes read by this program and its readers together: a road reads in a
// reader, and a reader that ends has its reads counted into this program's when it is reaped.

#include "platform/readers/ReaderMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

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

} // namespace fixtures
