#include "platform/readers/ReaderMain.h"

#include "platform/Log.h"
#include "platform/ProcessStat.h"
#include "platform/RegularFile.h"
#include "platform/Sanitizers.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/FFmpeg.h"
#include "platform/imaging/Libraries.h"
#include "platform/imaging/Roads.h"
#include "platform/imaging/Sniff.h"
#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderProtocol.h"
#include "platform/readers/ReaderSandbox.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::readers {

namespace {

// The socket to the program is always this descriptor in a reader, and its bell the next.
constexpr int kSocket = 3;
constexpr int kBell = 4;
// The exit status of a reader whose allocation failed at its memory limit.
constexpr int kExitOutOfMemory = 3;
constexpr int kExitProtocol = 2;

bool readerProcess = false;

[[noreturn]] void leave(int status)
{
    // No exit handlers: nothing of the libraries' is torn down in a process that is done.
    ::_exit(status);
}

// Tells the program to read the socket now: after the last answer of a frame, when the socket is
// full, when a decode budget is waited for and when one is given back. The program reads a
// reader's answers when it is told, when its watchdog looks (every few milliseconds) and while a
// frame is partly read: the answers of a frame cost it one wake-up, not one each. A full bell has
// rung already.
void ring()
{
    const char bell = 1;
    [[maybe_unused]] const ssize_t rung = ::write(kBell, &bell, 1);
}

void send(Frame type, const QByteArray &payload)
{
    // A socket full waits for the program, which is told to read it.
    if (!sendFrame(kSocket, type, payload, {}, ring))
        leave(0); // the program is gone
}

// The program's next frame, waited for in poll first: a wait in the receive itself would wake each
// time the program reads an answer of this reader's (the socket has room again, which wakes every
// waiter on it) and find nothing, a dozen wake-ups a frame.
std::optional<ReceivedFrame> nextFrame()
{
    pollfd next{kSocket, POLLIN, 0};
    while (::poll(&next, 1, -1) < 0 && errno == EINTR) { }
    return receiveFrame(kSocket);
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
    send(Frame::Log, encodeLog({type, QByteArray(context.category ? context.category : "default"), message}));
    if (type == QtFatalMsg)
        leave(kExitProtocol);
}

void forwardSkip(const SkipNotice &notice)
{
    send(notice.kind == SkipNotice::Kind::Pixels ? Frame::SkipPixels : Frame::Skip, encodeSkip(notice));
}

// A decode this small is held by the reader's own memory limit (every reader at once stays within
// half the memory available, and this is a small part of the least a reader has), and asks the
// program for no share of its budget: a small photo costs no exchange while it decodes. A share
// that grows past it is asked for whole.
constexpr qint64 kOwnDecodeBytes = 16 * 1024 * 1024;
// Whether the share held now was asked of the program.
bool shareAsked = false;

void askBudget(Frame type, qint64 bytes)
{
    send(type, encodeBudget(bytes));
    ring();
    const std::optional<ReceivedFrame> granted = nextFrame();
    if (!granted || granted->type != Frame::BudgetGranted)
        leave(kExitProtocol);
}

void takeBudget(qint64 bytes)
{
    shareAsked = bytes > kOwnDecodeBytes;
    if (shareAsked)
        askBudget(Frame::BudgetWanted, bytes);
}

void growBudget(qint64 bytes)
{
    if (shareAsked)
        askBudget(Frame::BudgetGrow, bytes);
    else if (bytes > kOwnDecodeBytes) {
        askBudget(Frame::BudgetWanted, bytes);
        shareAsked = true;
    }
}

void giveBudget(qint64 bytes)
{
    if (shareAsked) {
        // Others may be waiting for the share: the program hears of it at once.
        send(Frame::BudgetReleased, encodeBudget(bytes));
        ring();
    }
    shareAsked = false;
}

// Runs the requests of one frame in their order, each on its own descriptor, answers each as it is
// done, and rings once all are.
void serveOne()
{
    std::optional<ReceivedFrame> frame = nextFrame();
    if (!frame)
        leave(0);
    const std::optional<std::vector<NumberedRequest>> requests =
        frame->type == Frame::Request ? decodeRequests(frame->payload) : std::nullopt;
    if (!requests || requests->size() != frame->fds.size())
        leave(kExitProtocol);
    for (size_t i = 0; i < requests->size(); ++i) {
        const NumberedRequest &numbered = (*requests)[i];
        const int fd = frame->fds[i];
        RegularFile::handOver(numbered.request.path, fd);
        const Answer answer = imaging::runRoad(numbered.request, fd);
        RegularFile::handOver({}, -1);
        ::close(fd);
        frame->fds[i] = -1;
        send(Frame::Answer, encodeAnswer(answer, numbered.id));
    }
    ring();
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

// Everything a road loads (the libraries' set-up, the Qt image plug-ins of the formats it hands
// them, and with `video` FFmpeg) is loaded before the sandbox closes; the reader parent loads it
// once for every reader it forks, FFmpeg only when a reader for video is first asked for. Other
// installed plug-ins (MNG, and on some desktops a score of others) are never loaded.
void loadLibraries(bool video)
{
    imaging::initializeImageLibraries();
    imaging::loadQtReaders();
    if (video)
        (void)imaging::ffmpeg();
}

// The reader's own set-up, then its sandbox and its service: returns only when the sandbox could
// not be entered.
int serveAsReader(qint64 memory, qint64 ceiling)
{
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
    // Told before the first answer: the program then keeps the barrier that stands without
    // Landlock (nobody dumpable), as where the kernel has none.
    if (sandbox.landlockFailed)
        send(Frame::LandlockMissing, {});
    serve();
}

// The reader parent's socket to the program.
constexpr int kParentSocket = 3;

// ThreadSanitizer keeps its own account of threads and locks, which a fork must pass through its
// hooks to keep: under it the parent forks nothing.
constexpr bool kThreadSanitizer = kThreadSanitized;

int threadCount()
{
    ProcessStat stat;
    return readProcessStat(0, &stat) ? int(stat.threads) : -1;
}

void tellProgram(ParentMessage::Kind kind, qint32 pid, qint32 error, quint32 number = 0, qint32 landlock = 0)
{
    ParentMessage message;
    message.landlock = landlock;
    message.kind = kind;
    message.pid = pid;
    message.error = error;
    message.number = number;
    message.video = imaging::ffmpegLoaded() ? 1 : 0;
    if (::send(kParentSocket, &message, sizeof message, MSG_NOSIGNAL) != ssize_t(sizeof message))
        leave(0); // the program is gone
}

// The stretch of this process's memory its command line was laid out in (what /proc/PID/cmdline
// shows), read from /proc/self/stat; empty when unknown.
struct StartingArea {
    char *arguments = nullptr;
    size_t argumentsSize = 0;
};

// Read once, before the parent's sandbox closes its /proc entry to the readers it forks, which
// have its layout.
StartingArea startingArea()
{
    static const StartingArea area = [] {
        StartingArea found;
        ProcessStat stat;
        if (!readProcessStat(0, &stat) || !stat.hasLayout)
            return found;
        found.arguments = reinterpret_cast<char *>(stat.argumentsStart);
        found.argumentsSize = size_t(stat.argumentsEnd - stat.argumentsStart);
        return found;
    }();
    return area;
}

// Writes `words` over this process's command line, each ended by a zero, and zeroes the rest; where
// they do not all fit in its stretch (the last byte stays zero), the last word alone, which tells a
// reader from its parent whatever the program's command line was.
void rewriteCommandLine(std::initializer_list<const char *> words)
{
    const StartingArea area = startingArea();
    if (!area.arguments || area.argumentsSize == 0)
        return;
    size_t needed = 0;
    for (const char *word : words)
        needed += std::strlen(word) + 1;
    std::memset(area.arguments, 0, area.argumentsSize);
    size_t at = 0;
    for (const char *word : words) {
        const size_t length = std::strlen(word);
        if (needed > area.argumentsSize && word != *(words.end() - 1))
            continue;
        if (at + length >= area.argumentsSize)
            break;
        std::memcpy(area.arguments + at, word, length);
        at += length + 1;
    }
}

// A request for a reader as the parent received it: its number, limits and the reader's ends.
struct StartRequest {
    quint32 number = 0;
    quint32 together = 0;
    bool video = false;
    qint64 memory = 0;
    qint64 ceiling = 0;
    int socket = -1;
    int output = -1;
    int bell = -1;

    void closeEnds() const
    {
        for (const int fd : {socket, output, bell})
            ::close(fd);
    }
};

enum class Received { Request, Malformed, Nothing, Gone };

// The program's next message: blocking, or only one already waiting (`wait` false). Descriptors
// of a malformed one are closed, and its number kept for the answer.
Received receiveStart(bool wait, StartRequest *start)
{
    for (;;) {
        ParentMessage request;
        MessageWithRights<3> received(&request, sizeof request);
        msghdr &message = received.message;
        const ssize_t got = ::recvmsg(kParentSocket, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Received::Nothing;
        if (got <= 0)
            return Received::Gone;
        const std::vector<int> handed = received.rights();
        const bool wellFormed = got == ssize_t(sizeof request) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))
            && request.magic == ParentMessage::kMagic && request.kind == ParentMessage::Start && handed.size() == 3;
        start->number = got == ssize_t(sizeof request) ? request.number : 0;
        if (!wellFormed) {
            for (const int fd : handed)
                ::close(fd);
            return Received::Malformed;
        }
        start->together = request.together;
        start->video = request.video != 0;
        start->memory = request.memoryBytes;
        start->ceiling = request.ceilingBytes;
        start->socket = handed[0];
        start->output = handed[1];
        start->bell = handed[2];
        return Received::Request;
    }
}

// Tells the program what became of its start `number`: the reader `pid`, or the fork's `error`.
void tellStarted(quint32 number, long pid, int error)
{
    tellProgram(ParentMessage::Started, pid > 0 ? qint32(pid) : 0, pid > 0 ? 0 : error, number);
}

[[noreturn]] void becomeReader(qint64 program, const StartRequest &start);

// Forks the reader `start` asks for (CLONE_PARENT: the program's child) and tells the program,
// FFmpeg loaded first when it is to read video (and kept for every reader forked after).
void forkReader(qint64 program, const StartRequest &start)
{
    if (start.video && !imaging::ffmpegLoaded()) {
        (void)imaging::ffmpeg(); // a reader of one that cannot be loaded refuses videos
        if (threadCount() != 1) {
            start.closeEnds();
            tellStarted(start.number, -1, EINVAL);
            return;
        }
    }
    const long pid = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid == 0)
        becomeReader(program, start);
    const int error = errno;
    start.closeEnds();
    tellStarted(start.number, pid, error);
}

// A child of the parent becomes a reader as a reader started on its own does: descriptor 0 is
// /dev/null (the parent's own), 1 and 2 the output pipe, 3 the socket, 4 the bell, nothing else
// open; a session of its own; gone with the program; then the reader's own set-up and sandbox.
// Before that, while it is still the parent's copy and has read nothing, a reader of a start sent
// with several others forks a reader for each request still waiting on the parent's socket, beside
// the parent: the readers a scan asks for at once are forked a few at a time rather than one after
// another. Of a few, the parent forks each: a reader that forks others first is ready that much
// later.
constexpr quint32 kForkBesideFrom = 4;

[[noreturn]] void becomeReader(qint64 program, const StartRequest &start)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != program)
        leave(0);
    while (start.together >= kForkBesideFrom) {
        StartRequest queued;
        const Received received = receiveStart(false, &queued);
        if (received == Received::Request)
            forkReader(program, queued);
        else if (received == Received::Malformed)
            tellStarted(queued.number, -1, EINVAL);
        else
            break;
    }
    if (::dup2(start.output, 1) < 0 || ::dup2(start.output, 2) < 0 || ::dup2(start.socket, kSocket) < 0
        || ::dup2(start.bell, kBell) < 0)
        leave(kExitProtocol);
    ::close_range(kBell + 1, ~0U, 0);
    // It stays in the parent's session, which has no controlling terminal: the readers weigh as one
    // program in the scheduler (one autogroup), not one each.
    // Its command line names it a reader, so a reader is told from its parent the same way
    // whichever way it started.
    rewriteCommandLine({kReaderProcessName, kReaderArgument});
    leave(serveAsReader(start.memory, start.ceiling));
}

// The reader parent: loads what readers need, enters its sandbox, then forks a reader for each
// request of the program until the program closes its end. It never reads a file. It forks with
// CLONE_PARENT, so that the reader is the program's child (its keeper thread's, which started the
// parent): the program waits for it and it dies with that thread. A raw clone skips the C
// library's handlers around fork, which is sound only while this process runs no other thread,
// and it runs none (its filter lets none start): when one shows up while it loads (a library's, a
// sanitizer's), or under ThreadSanitizer, it tells the program it cannot serve. So it does when it
// cannot enter its sandbox.
int runParent(qint64 program, qint64 memory, qint64 ceiling)
{
    ::prctl(PR_SET_NAME, kReaderProcessName);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != program)
        return 0;
    loadLibraries(false);
    prepareReaderSandbox();
    if (const int threads = threadCount(); threads != 1 || kThreadSanitizer) {
        tellProgram(ParentMessage::Unusable, ::getpid(), threads);
        leave(0);
    }
    (void)startingArea();
    const SandboxReport sandbox = enterParentSandbox(memory, ceiling);
    if (!sandbox.entered) {
        logWarning(lcPlatform) << "The reader parent could not enter its sandbox:" << sandbox.failure;
        tellProgram(ParentMessage::Unusable, ::getpid(), -1);
        leave(0);
    }
    tellProgram(ParentMessage::Ready, ::getpid(), 0, 0, sandbox.landlockFailed ? -1 : sandbox.landlockAbi);
    for (;;) {
        StartRequest start;
        switch (receiveStart(true, &start)) {
        case Received::Request:
            forkReader(program, start);
            break;
        case Received::Malformed:
            tellStarted(start.number, -1, EINVAL);
            break;
        case Received::Nothing:
        case Received::Gone:
            leave(0); // the program is gone
        }
    }
}

} // namespace

bool isReaderProcess()
{
    return readerProcess;
}

std::optional<int> runReaderIfAsked(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], kReaderParentArgument) == 0) {
        // Nobody of the user reaches its memory, from its first instruction of ours on.
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        readerProcess = true;
        return runParent(::atoll(argv[2]), ::atoll(argv[3]), ::atoll(argv[4]));
    }
    if (argc < 4 || std::strcmp(argv[1], kReaderArgument) != 0)
        return std::nullopt;
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    readerProcess = true;
    ::prctl(PR_SET_NAME, kReaderProcessName);
    // Gone with the program that started it, whatever ends that program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != ::atoi(argv[2]))
        return 0;
    const qint64 memory = ::atoll(argv[3]);
    const qint64 ceiling = argc > 4 ? ::atoll(argv[4]) : memory;
    loadLibraries(argc > 5 && std::strcmp(argv[5], kReaderVideoArgument) == 0);
    return serveAsReader(memory, ceiling);
}

} // namespace platform::readers
