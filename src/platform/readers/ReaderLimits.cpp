#include "platform/readers/ReaderLimits.h"

#include "platform/Sanitizers.h"
#include "platform/readers/ReaderMain.h"

#include <QFile>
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

// The memory the system had available when first asked (/proc/meminfo), in bytes; 0 when unknown.
qint64 memoryAvailable()
{
    static const qint64 available = [] {
        QFile info(QStringLiteral("/proc/meminfo"));
        if (!info.open(QIODevice::ReadOnly))
            return qint64(0);
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return qint64(0);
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
        if (available <= 0)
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
