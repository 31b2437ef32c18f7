// The reader protocol on both sides, as a hostile peer would feed it. The program's side: the
// frame stream a reader sends for a frame of several requests, split by the frame reader under the
// limits of the request in hand (the next request's once an answer came), each frame read back (an
// answer within what its road asked, a log line and a notice, written through the notes as the
// pool writes them, a budget wanted, grown or given back through the budget broker). The reader's
// side: the same bytes read as a frame of requests. The first bytes choose the requests: how many,
// and for each its road, the longest side asked and a region's size; the rest is the stream.
// Seeds are the encoder's own frames for each road (fuzz_write_seeds, seeds/protocol).

#include "platform/readers/ReaderBudgets.h"
#include "platform/readers/ReaderNotes.h"
#include "platform/readers/ReaderProtocol.h"

#include <QtGlobal>

#include <cstring>

using namespace platform::readers;

namespace {

quint16 number16(const uint8_t *data)
{
    return quint16(data[0] | data[1] << 8);
}

// Every pixel of a picture an answer gives is read, so that one past its buffer is seen.
void touch(const QImage &image)
{
    quint32 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            sum += row[x];
    }
    if (sum == 0xFFFFFFFFu)
        std::abort(); // never: keeps the reads
}

// The notes write their lines through the log: nothing of it is printed here.
void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    // The reader's side: the bytes as a frame of requests, which read back as written when taken.
    if (const std::optional<std::vector<NumberedRequest>> requests =
            decodeRequests(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)))) {
        const std::optional<std::vector<NumberedRequest>> again = decodeRequests(encodeRequests(*requests));
        if (!again || again->size() != requests->size()
            || again->front().request.rect != requests->front().request.rect)
            std::abort();
    }

    // The program's side: up to four requests, the first byte's two high bits saying how many more
    // (a seed's first byte, a road's number, keeps its one request).
    constexpr size_t kRequestBytes = 7;
    if (size < kRequestBytes)
        return 0;
    const size_t count = 1 + (data[0] >> 6);
    if (size < count * kRequestBytes)
        return 0;
    std::vector<Request> requests(count);
    for (size_t k = 0; k < count; ++k) {
        const uint8_t *chosen = data + k * kRequestBytes;
        Request &request = requests[k];
        request.road = Road(1 + (chosen[0] & 0x3F) % int(platform::imaging::kLastRoad));
        request.path = QStringLiteral("/photos/fuzzed-%1.jpg").arg(k);
        request.maxPixel = number16(chosen + 1);
        request.size = QSize(number16(chosen + 3), number16(chosen + 5));
    }
    size_t inHand = 0;
    auto frames = std::make_unique<FrameReader>(frameLimitOfRequest, &requests[0]);
    auto notes = std::make_unique<ReaderNotes>(4242, requests[0].path);
    ReaderBudgets budgets;
    const auto giveUp = [] { return true; }; // no wait for a share others hold
    for (size_t at = count * kRequestBytes; at < size && !notes->flooded();) {
        const auto [space, room] = frames->space();
        const size_t got = std::min(size_t(room), size - at);
        std::memcpy(space, data + at, got);
        at += got;
        if (!frames->advance(qsizetype(got)))
            break;
        std::optional<ReceivedFrame> frame = frames->take();
        if (!frame)
            continue;
        const Request &request = requests[inHand];
        switch (frame->type) {
        case Frame::Answer:
            if (const std::optional<NumberedAnswer> answer =
                    decodeAnswer(std::move(frame->payload), answerLimitsFor(request)))
                touch(answer->answer.image);
            // The next request of the frame is in hand, with its own limits and notes.
            budgets.releaseAll();
            if (++inHand == count)
                return 0;
            frames = std::make_unique<FrameReader>(frameLimitOfRequest, &requests[inHand]);
            notes = std::make_unique<ReaderNotes>(4242, requests[inHand].path);
            break;
        case Frame::Log:
            if (const std::optional<LogNote> note = decodeLog(frame->payload))
                notes->line(*note);
            break;
        case Frame::Skip:
        case Frame::SkipPixels:
            if (const std::optional<platform::SkipNotice> notice = decodeSkip(frame->payload)) {
                if (notice->kind == platform::SkipNotice::Kind::Pixels || notice->path == request.path)
                    notes->skip(*notice);
                else
                    notes->otherFile(*notice);
            }
            break;
        case Frame::BudgetWanted:
            if (const std::optional<qint64> bytes = decodeBudget(frame->payload))
                (void)budgets.want(*bytes, giveUp);
            break;
        case Frame::BudgetGrow:
            if (const std::optional<qint64> bytes = decodeBudget(frame->payload))
                (void)budgets.grow(*bytes, giveUp);
            break;
        case Frame::BudgetReleased:
            if (decodeBudget(frame->payload))
                (void)budgets.release();
            break;
        default:
            (void)decodeBudget(frame->payload);
            break;
        }
    }
    notes->output(QByteArray(reinterpret_cast<const char *>(data), qsizetype(std::min<size_t>(size, 64))), false);
    budgets.releaseAll();
    return 0;
}
