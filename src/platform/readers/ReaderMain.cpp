#include "platform/readers/ReaderMain.h"

#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/VideoContainer.h"
#include "platform/VideoFrames.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/Libraries.h"
#include "platform/imaging/Roads.h"
#include "platform/imaging/PngDecoder.h"
#include "platform/readers/ReaderProtocol.h"
#include "platform/readers/ReaderSandbox.h"

#include <QImageReader>
#include <QLoggingCategory>

#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::readers {

namespace {

// The socket to the program is always this descriptor in a reader.
constexpr int kSocket = 3;
// The exit status of a reader whose allocation failed at its memory limit.
constexpr int kExitOutOfMemory = 3;
constexpr int kExitProtocol = 2;

bool readerProcess = false;

[[noreturn]] void leave(int status)
{
    // No exit handlers: nothing of the libraries' is torn down in a process that is done.
    ::_exit(status);
}

void send(Frame type, const QByteArray &payload)
{
    if (!sendFrame(kSocket, type, payload))
        leave(0); // the program is gone
}

void outOfMemory()
{
    // Nothing is allocated here: the header alone is written.
    const quint32 header[2] = {quint32(Frame::OutOfMemory), 0};
    [[maybe_unused]] const ssize_t sent = ::send(kSocket, header, sizeof header, MSG_NOSIGNAL);
    leave(kExitOutOfMemory);
}

// An allocation that fails where no handler of ours catches it (thrown through a C library's frames,
// which cannot be unwound) still ends the reader as one past its memory limit.
[[noreturn]] void terminated()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc &) {
            outOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

void forwardMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    MessageWriter out;
    out.putInt(int(type));
    out.putBytes(QByteArray(context.category ? context.category : "default"));
    out.putText(message);
    send(Frame::Log, out.data());
    if (type == QtFatalMsg)
        leave(kExitProtocol);
}

void forwardSkip(const SkipNotice &notice)
{
    MessageWriter out;
    out.putInt(int(notice.kind));
    out.putBytes(notice.category);
    out.putText(notice.path);
    out.putInt(int(notice.reason));
    out.putText(notice.detail);
    out.putSize(notice.pixels);
    send(notice.kind == SkipNotice::Kind::Pixels ? Frame::SkipPixels : Frame::Skip, out.data());
}

void takeBudget(qint64 bytes)
{
    MessageWriter out;
    out.putInt(bytes);
    send(Frame::BudgetWanted, out.data());
    const std::optional<ReceivedFrame> granted = receiveFrame(kSocket);
    if (!granted || granted->type != Frame::BudgetGranted)
        leave(kExitProtocol);
}

void growBudget(qint64 bytes)
{
    MessageWriter out;
    out.putInt(bytes);
    send(Frame::BudgetGrow, out.data());
    const std::optional<ReceivedFrame> granted = receiveFrame(kSocket);
    if (!granted || granted->type != Frame::BudgetGranted)
        leave(kExitProtocol);
}

void giveBudget(qint64 bytes)
{
    MessageWriter out;
    out.putInt(bytes);
    send(Frame::BudgetReleased, out.data());
}

void serveOne()
{
    {
        std::optional<ReceivedFrame> frame = receiveFrame(kSocket);
        if (!frame)
            leave(0);
        const std::optional<Request> request =
            frame->type == Frame::Request ? decodeRequest(frame->payload) : std::nullopt;
        if (!request || frame->fd < 0)
            leave(kExitProtocol);
        RegularFile::handOver(request->path, frame->fd);
        const Answer answer = imaging::runRoad(*request, frame->fd);
        RegularFile::handOver({}, -1);
        ::close(frame->fd);
        send(Frame::Answer, encodeAnswer(answer));
    }
}

[[noreturn]] void serve()
{
    for (;;)
        try {
            serveOne();
        } catch (const std::bad_alloc &) {
            outOfMemory();
        }
}

} // namespace

bool isReaderProcess()
{
    return readerProcess;
}

std::optional<int> runReaderIfAsked(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[1], kReaderArgument) != 0)
        return std::nullopt;
    readerProcess = true;
    // Gone with the program that started it, whatever ends that program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != ::atoi(argv[2]))
        return 0;
    const qint64 memory = ::atoll(argv[3]);
    const qint64 ceiling = argc > 4 ? ::atoll(argv[4]) : memory;

    // Everything a road loads (the libraries' set-up, Qt's image plug-ins) is loaded before the
    // sandbox closes.
    imaging::initializeImageLibraries();
    QImageReader::supportedImageFormats();
    qInstallMessageHandler(forwardMessage);
    // Every line of ours is handed over: the program writes those its own rules show.
    QLoggingCategory::setFilterRules(QStringLiteral("twinsift.*=true"));
    forwardSkipsTo(forwardSkip);
    imaging::holdBudgetsThrough({takeBudget, giveBudget, growBudget});
    std::set_new_handler(outOfMemory);
    std::set_terminate(terminated);

    const SandboxReport sandbox = enterReaderSandbox(memory, ceiling);
    if (!sandbox.entered) {
        logWarning(lcPlatform) << "The reader could not enter its sandbox:" << sandbox.failure;
        return kExitProtocol;
    }
    serve();
}

} // namespace platform::readers
