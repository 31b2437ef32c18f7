#include "platform/readers/ReaderMain.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/Libraries.h"
#include "platform/imaging/Roads.h"
#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderProtocol.h"
#include "platform/readers/ReaderSandbox.h"

#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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
    send(Frame::Log, encodeLog({type, QByteArray(context.category ? context.category : "default"), message}));
    if (type == QtFatalMsg)
        leave(kExitProtocol);
}

void forwardSkip(const SkipNotice &notice)
{
    send(notice.kind == SkipNotice::Kind::Pixels ? Frame::SkipPixels : Frame::Skip, encodeSkip(notice));
}

void takeBudget(qint64 bytes)
{
    send(Frame::BudgetWanted, encodeBudget(bytes));
    const std::optional<ReceivedFrame> granted = receiveFrame(kSocket);
    if (!granted || granted->type != Frame::BudgetGranted)
        leave(kExitProtocol);
}

void growBudget(qint64 bytes)
{
    send(Frame::BudgetGrow, encodeBudget(bytes));
    const std::optional<ReceivedFrame> granted = receiveFrame(kSocket);
    if (!granted || granted->type != Frame::BudgetGranted)
        leave(kExitProtocol);
}

void giveBudget(qint64 bytes)
{
    send(Frame::BudgetReleased, encodeBudget(bytes));
}

void serveOne()
{
    {
        std::optional<ReceivedFrame> frame = receiveFrame(kSocket);
        if (!frame)
            leave(0);
        const std::optional<NumberedRequest> numbered =
            frame->type == Frame::Request ? decodeRequest(frame->payload) : std::nullopt;
        if (!numbered || frame->fd < 0)
            leave(kExitProtocol);
        const Request &request = numbered->request;
        RegularFile::handOver(request.path, frame->fd);
        const Answer answer = imaging::runRoad(request, frame->fd);
        RegularFile::handOver({}, -1);
        ::close(frame->fd);
        send(Frame::Answer, encodeAnswer(answer, numbered->id));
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

// Everything a road loads (the libraries' set-up, Qt's image plug-ins) is loaded before the sandbox
// closes; the reader parent loads it once for every reader it forks.
void loadLibraries()
{
    imaging::initializeImageLibraries();
    QImageReader::supportedImageFormats();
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
    serve();
}

// The reader parent's socket to the program.
constexpr int kParentSocket = 3;

// ThreadSanitizer keeps its own account of threads and locks, which a fork must pass through its
// hooks to keep: under it the parent forks nothing.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

int threadCount()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(tasks))
        count += entry->d_name[0] != '.';
    ::closedir(tasks);
    return count;
}

void tellProgram(ParentMessage::Kind kind, qint32 pid, qint32 error)
{
    ParentMessage message;
    message.kind = kind;
    message.pid = pid;
    message.error = error;
    if (::send(kParentSocket, &message, sizeof message, MSG_NOSIGNAL) != ssize_t(sizeof message))
        leave(0); // the program is gone
}

// A child of the parent becomes a reader as a reader started on its own does: descriptor 0 is
// /dev/null (the parent's own), 1 and 2 the output pipe, 3 the socket, nothing else open; a session
// of its own; gone with the program; then the reader's own set-up and sandbox.
[[noreturn]] void becomeReader(char **argv, qint64 program, int socket, int output, qint64 memory, qint64 ceiling)
{
    if (::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 || ::dup2(socket, kSocket) < 0)
        leave(kExitProtocol);
    ::close_range(kSocket + 1, ~0U, 0);
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != program)
        leave(0);
    // Its command line names it a reader (the parent's argument is written over in place), so a
    // reader is told from its parent the same way whichever way it started.
    const size_t room = std::strlen(argv[1]);
    std::memset(argv[1], 0, room);
    std::memcpy(argv[1], kReaderArgument, std::min(room, std::strlen(kReaderArgument)));
    leave(serveAsReader(memory, ceiling));
}

// The reader parent: loads what readers need, then forks a reader for each request of the program
// until the program closes its end. It never reads a file. It forks with CLONE_PARENT, so that the
// reader is the program's child (its keeper thread's, which started the parent): the program waits
// for it and it dies with that thread. A raw clone skips the C library's handlers around fork,
// which is sound only while this process runs no other thread, and it runs none: when one shows
// up (a library's, a sanitizer's), or under ThreadSanitizer, it tells the program it cannot serve.
int runParent(char **argv, qint64 program)
{
    ::prctl(PR_SET_NAME, kReaderProcessName);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != program)
        return 0;
    loadLibraries();
    prepareReaderSandbox();
    if (const int threads = threadCount(); threads != 1 || kThreadSanitizer) {
        tellProgram(ParentMessage::Unusable, ::getpid(), threads);
        leave(0);
    }
    tellProgram(ParentMessage::Ready, ::getpid(), 0);
    for (;;) {
        ParentMessage request;
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
        iovec part{&request, sizeof request};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(kParentSocket, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            leave(0); // the program is gone
        std::vector<int> handed;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                handed.push_back(fd);
            }
        }
        const bool wellFormed = got == ssize_t(sizeof request) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))
            && request.magic == ParentMessage::kMagic && request.kind == ParentMessage::Start && handed.size() == 2;
        long pid = -1;
        int error = EINVAL;
        if (wellFormed) {
            pid = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
            if (pid == 0)
                becomeReader(argv, program, handed[0], handed[1], request.memoryBytes, request.ceilingBytes);
            error = pid < 0 ? errno : 0;
        }
        for (const int fd : handed)
            ::close(fd);
        tellProgram(ParentMessage::Started, pid > 0 ? qint32(pid) : 0, error);
    }
}

} // namespace

bool isReaderProcess()
{
    return readerProcess;
}

std::optional<int> runReaderIfAsked(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kReaderParentArgument) == 0) {
        readerProcess = true;
        return runParent(argv, ::atoll(argv[2]));
    }
    if (argc < 4 || std::strcmp(argv[1], kReaderArgument) != 0)
        return std::nullopt;
    readerProcess = true;
    ::prctl(PR_SET_NAME, kReaderProcessName);
    // Gone with the program that started it, whatever ends that program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != ::atoi(argv[2]))
        return 0;
    const qint64 memory = ::atoll(argv[3]);
    const qint64 ceiling = argc > 4 ? ::atoll(argv[4]) : memory;
    loadLibraries();
    return serveAsReader(memory, ceiling);
}

} // namespace platform::readers
