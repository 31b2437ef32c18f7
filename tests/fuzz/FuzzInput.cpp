#include "FuzzInput.h"

#include "platform/ImageSource.h"
#include "platform/RegularFile.h"
#include "platform/imaging/ContainerChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

namespace {

int inputFile = -1;
QString inputPath;
QCoreApplication *application = nullptr;

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

void removeInput()
{
    if (!inputPath.isEmpty())
        ::unlink(QFile::encodeName(inputPath).constData());
}

} // namespace

QSize claimedSize(const platform::ImageSource &source)
{
    const std::optional<QVariantMap> props = source.properties();
    if (!props)
        return QSize(64, 64);
    return QSize(props->value(platform::ImageProperty::PixelWidth).toInt(),
                 props->value(platform::ImageProperty::PixelHeight).toInt());
}

// Writes the input into the private file and gives its path; empty when it cannot be written.
static const QString &writeInput(const uint8_t *data, size_t size)
{
    static const QString none;
    if (inputFile < 0) {
        // Made at the first input, so that the parent of libFuzzer's -fork and -jobs modes makes
        // none. A process killed, crashed or timed out never removes its file: the files of
        // processes that are gone are removed here.
        const QString folder =
            QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QStringList left = QDir(folder).entryList({QStringLiteral("twinsift-fuzz-*")}, QDir::Files);
        for (const QString &name : left) {
            bool number = false;
            const pid_t pid = pid_t(name.mid(14).toLongLong(&number));
            if (number && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                QFile::remove(folder + QLatin1Char('/') + name);
        }
        inputPath = QStringLiteral("%1/twinsift-fuzz-%2").arg(folder).arg(::getpid());
        inputFile = ::open(QFile::encodeName(inputPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (inputFile < 0)
            std::abort();
        std::atexit(removeInput);
    }
    if (::ftruncate(inputFile, 0) != 0)
        return none;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(inputFile, data + written, size - written, off_t(written));
        if (n <= 0)
            return none;
        written += size_t(n);
    }
    return inputPath;
}

Input::Input(const uint8_t *data, size_t size)
    : path_(writeInput(data, size))
{
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The roads are fuzzed in this process, where a fault is found (not in a reader, which would
    // only die of it).
    qputenv("TWINSIFT_READ_IN_PROCESS", "1");
    if (!fuzz::application) {
        fuzz::application = new QCoreApplication(*argc, *argv); // lives as long as the process
        if (qEnvironmentVariableIsEmpty("TWINSIFT_FUZZ_LOG"))
            qInstallMessageHandler(fuzz::dropMessage);
    }
    return 0;
}
