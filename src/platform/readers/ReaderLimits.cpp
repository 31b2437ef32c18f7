#include "platform/readers/ReaderLimits.h"

#include "platform/Sanitizers.h"
#include "platform/readers/ReaderMain.h"

#include <QFile>
#include <QStringList>
#include <QThread>

#include <algorithm>

namespace platform::readers {

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

double environmentNumber(const char *name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

qint64 numberIn(const QString &path, bool *unlimited)
{
    QFile file(path);
    *unlimited = false;
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll().trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // "max" (cgroup v2), or the largest page-aligned number (cgroup v1): no limit.
    *unlimited = text == "max" || (ok && value >= (qint64(1) << 62));
    return ok ? value : -1;
}

// What the memory cgroups of the program (its own and each above it) still let it take: the
// smallest of their limits (memory.max and memory.high in cgroup v2, memory.limit_in_bytes in v1)
// less what each holds; -1 when no limit binds or none can be read.
qint64 cgroupRoom()
{
    QFile own(QStringLiteral("/proc/self/cgroup"));
    if (!own.open(QIODevice::ReadOnly))
        return -1;
    qint64 room = -1;
    for (const QByteArray &line : own.readAll().split('\n')) {
        // "ID:CONTROLLERS:PATH"; the path may hold a colon.
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        QString path = QString::fromUtf8(line.mid(second + 1));
        QString base;
        QStringList limits;
        QString used;
        if (controllers.isEmpty()) {
            base = QFile::exists(QStringLiteral("/sys/fs/cgroup/cgroup.controllers"))
                ? QStringLiteral("/sys/fs/cgroup")
                : QStringLiteral("/sys/fs/cgroup/unified");
            limits = {QStringLiteral("memory.max"), QStringLiteral("memory.high")};
            used = QStringLiteral("memory.current");
        } else if (controllers.split(',').contains("memory")) {
            base = QStringLiteral("/sys/fs/cgroup/memory");
            limits = {QStringLiteral("memory.limit_in_bytes")};
            used = QStringLiteral("memory.usage_in_bytes");
        } else {
            continue;
        }
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("/..")))
            continue;
        for (;;) {
            const QString folder = base + (path == QLatin1String("/") ? QString() : path) + QLatin1Char('/');
            bool unlimited = false;
            bool usedUnlimited = false;
            const qint64 current = numberIn(folder + used, &usedUnlimited);
            for (const QString &limit : limits) {
                const qint64 most = numberIn(folder + limit, &unlimited);
                if (most >= 0 && !unlimited && current >= 0) {
                    const qint64 left = std::max<qint64>(0, most - current);
                    room = room < 0 ? left : std::min(room, left);
                }
            }
            if (path == QLatin1String("/") || path.isEmpty())
                break;
            path = path.left(std::max<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
        }
    }
    return room;
}

// The memory available when first asked, in bytes: the system's (/proc/meminfo's MemAvailable), or
// what the program's memory cgroup leaves when that is less (a container, a slice with a memory
// limit, which MemAvailable does not see); -1 when unknown.
qint64 memoryAvailable()
{
    static const qint64 available = [] {
        qint64 system = -1;
        QFile info(QStringLiteral("/proc/meminfo"));
        if (info.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : info.readAll().split('\n')) {
                if (line.startsWith("MemAvailable:"))
                    system = line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        const qint64 cgroup = cgroupRoom();
        if (system < 0 || (cgroup >= 0 && cgroup < system))
            return cgroup;
        return system;
    }();
    return available;
}

} // namespace

int readerCapacity()
{
    return std::max(2, QThread::idealThreadCount() + 2);
}

ReaderLimits readerLimits()
{
    // Every reader that may run at once under its limit stays within half the memory available:
    // 512 MB each where that holds, down to 192 MB, below which a reader cannot load a photo.
    static const qint64 share = [] {
        constexpr qint64 most = 512 * kMegabyte;
        constexpr qint64 least = 192 * kMegabyte;
        const qint64 available = memoryAvailable();
        if (available < 0)
            return most;
        return std::clamp(available / 2 / readerCapacity(), least, most);
    }();
    ReaderLimits limits;
    limits.memoryBytes =
        qint64(environmentNumber("TWINSIFT_READER_MEMORY_MB", double(share) / kMegabyte) * double(kMegabyte));
    limits.cpuMilliseconds =
        qint64(environmentNumber("TWINSIFT_READER_CPU_SECONDS", sanitizedBuild() ? 40 : 10) * 1000);
    // A reader working alone on a core takes no more wall-clock time than CPU time, plus its reads:
    // three times the CPU time leaves room for a machine busy with all its readers at once and for
    // slow disks, and no photo or clip a camera or phone writes comes near it. Time spent waiting
    // for a decode budget others hold is not counted.
    limits.deadlineMilliseconds = qint64(
        environmentNumber("TWINSIFT_READER_DEADLINE_SECONDS", 3 * double(limits.cpuMilliseconds) / 1000.0) * 1000);
    limits.idleMilliseconds = qint64(environmentNumber("TWINSIFT_READER_IDLE_SECONDS", 60) * 1000);
    return limits;
}

bool readsInProcess()
{
    static const bool asked = qEnvironmentVariable("TWINSIFT_READ_IN_PROCESS") == QLatin1String("1");
    return asked || isReaderProcess();
}

bool sanitizedBuild()
{
    return kMemorySanitized;
}

} // namespace platform::readers
