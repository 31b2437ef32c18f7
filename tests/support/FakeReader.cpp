// A reader that speaks the protocol as a hostile one would: started by the real pool in place of
// the reader (TWINSIFT_READER_EXECUTABLE), with the reader's arguments and its socket on descriptor
// 3, it answers every request as TWINSIFT_READER_FAKE_MODE says:
//   fine          a proper answer: the type "fake PATH", or a picture of at most the asked size
//   silent        nothing, without using CPU
//   half          half a frame, then silence
//   budget-stall  asks for the whole decode budget, then silence once it is granted
//   two-budgets   asks for a decode budget, then for a second one
//   huge-header   a frame header stating 512 MB
//   large-picture a picture one pixel larger than asked
//   many-values   properties stating 64 M entries in a megabyte
//   flood         150 warnings in the program's categories and 50 notices about another file, then
//                 a proper answer
//   endless       warnings without end
//   twice         answers each request, and again, late, ahead of the next one's answer
//   sigstop       stops itself (SIGSTOP)
//   exit-after    a proper answer, then it ends (status 0)
//   crash-marked  a proper answer, but dies (SIGSEGV) on a file whose name holds "crash"
//   slow          a proper answer naming its pid ("fake PATH PID") after 0.4 s
//   out-of-order  proper answers to a frame's requests, last first

#include "platform/readers/ReaderProtocol.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace platform::readers;

namespace {

constexpr int kSocket = 3;

void sendRaw(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t sent = ::write(kSocket, data, size_t(left));
        if (sent <= 0)
            ::_exit(0);
        data += sent;
        left -= sent;
    }
}

QByteArray header(Frame type, quint32 length)
{
    const quint32 words[2] = {quint32(type), length};
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words);
}

void send(Frame type, const QByteArray &payload)
{
    if (!sendFrame(kSocket, type, payload))
        ::_exit(0);
}

[[noreturn]] void silence()
{
    for (;;)
        ::pause();
}

Answer fineAnswer(const Request &request, int extra)
{
    Answer answer;
    answer.has = true;
    switch (request.road) {
    case Road::TypeIdentifier:
        answer.text = QStringLiteral("fake ") + request.path.right(200);
        break;
    case Road::Thumbnail:
    case Road::ComparableThumbnail: {
        const int side = (request.maxPixel > 0 ? std::min(request.maxPixel, 64) : 64) + extra;
        answer.image = QImage(side, side / 2, QImage::Format_RGB32);
        answer.image.fill(Qt::darkCyan);
        break;
    }
    default:
        answer.value = QVariantMap{{QStringLiteral("fake"), request.path}};
        break;
    }
    return answer;
}

void warn(const char *category, const QString &text)
{
    send(Frame::Log, encodeLog({QtWarningMsg, QByteArray(category), text}));
}

void answerOne(const QByteArray &mode, const NumberedRequest &numbered)
{
    const Request &request = numbered.request;
    if (mode == "silent")
        silence();
    if (mode == "closed-ends") {
        // Its standard output and error and its bell closed: nothing more to watch there.
        for (const int fd : {1, 2, 4})
            ::close(fd);
        silence();
    }
    if (mode == "half") {
        const QByteArray answer = encodeAnswer(fineAnswer(request, 0), numbered.id);
        sendRaw(header(Frame::Answer, quint32(answer.size())) + answer.left(answer.size() / 2));
        silence();
    }
    if (mode == "budget-stall" || mode == "two-budgets") {
        send(Frame::BudgetWanted, encodeBudget(320 * 1024 * 1024));
        const std::optional<ReceivedFrame> granted = receiveFrame(kSocket);
        if (!granted || granted->type != Frame::BudgetGranted)
            ::_exit(2);
        if (mode == "budget-stall")
            silence();
        send(Frame::BudgetWanted, encodeBudget(1024));
        silence();
    }
    if (mode == "huge-header") {
        sendRaw(header(Frame::Answer, 512u * 1024 * 1024));
        silence();
    }
    if (mode == "large-picture") {
        send(Frame::Answer, encodeAnswer(fineAnswer(request, 1), numbered.id));
        return;
    }
    if (mode == "many-values") {
        // Properties whose list states 64 M entries, each an absent value of one byte.
        MessageWriter out;
        out.putInt(qint64(numbered.id));
        out.putInt(1);
        out.putText({});
        QByteArray payload = out.data();
        payload.append(char(9)); // a list
        const qint64 count = 64 * 1024 * 1024;
        payload.append(reinterpret_cast<const char *>(&count), sizeof count);
        payload.append(QByteArray(1024 * 1024, '\0'));
        send(Frame::Answer, payload);
        silence();
    }
    if (mode == "flood" || mode == "endless") {
        for (int i = 0; mode == "endless" || i < 150; ++i)
            warn("twinsift.engine", QStringLiteral("Moved to the Trash: /home/someone/photo-%1.jpg").arg(i));
        for (int i = 0; i < 50; ++i) {
            platform::SkipNotice notice;
            notice.category = "twinsift.platform";
            notice.path = QStringLiteral("/elsewhere/never-asked-%1.jpg").arg(i);
            notice.reason = platform::SkipReason::Damaged;
            send(Frame::Skip, encodeSkip(notice));
        }
    }
    if (mode == "sigstop")
        ::raise(SIGSTOP);
    if (mode == "slow") {
        ::usleep(400'000);
        Answer answer = fineAnswer(request, 0);
        answer.text += QStringLiteral(" %1").arg(::getpid());
        send(Frame::Answer, encodeAnswer(answer, numbered.id));
        return;
    }
    if (mode == "crash-marked" && request.path.contains(QLatin1String("crash")))
        ::raise(SIGSEGV);
    // Twice: the answer to the file before comes again, late, ahead of this one's.
    static QByteArray before;
    if (mode == "twice" && !before.isEmpty())
        send(Frame::Answer, before);
    before = encodeAnswer(fineAnswer(request, 0), numbered.id);
    send(Frame::Answer, before);
    if (mode == "exit-after")
        ::_exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--twinsift-reader") != 0)
        return 64;
    QCoreApplication application(argc, argv);
    const QByteArray mode = qgetenv("TWINSIFT_READER_FAKE_MODE");
    for (;;) {
        std::optional<ReceivedFrame> frame = receiveFrame(kSocket);
        if (!frame)
            return 0;
        const std::optional<std::vector<NumberedRequest>> requests =
            frame->type == Frame::Request ? decodeRequests(frame->payload) : std::nullopt;
        for (const int fd : frame->fds)
            ::close(fd);
        if (!requests)
            return 2;
        if (mode == "out-of-order") { // the frame's requests answered last first
            for (auto numbered = requests->rbegin(); numbered != requests->rend(); ++numbered)
                answerOne("fine", *numbered);
            continue;
        }
        for (const NumberedRequest &numbered : *requests)
            answerOne(mode, numbered);
    }
}
