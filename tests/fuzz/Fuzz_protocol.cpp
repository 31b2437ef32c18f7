// The program's side of the reader protocol, as it reads what a hostile reader sends: the frame
// stream split by the frame reader under the limits of the request in hand, and each frame read
// back (an answer within what its road asked, a log line, a notice, a budget). The first bytes
// choose the request: its road, the longest side asked and a region's size; the rest is the stream.
// Seeds are the encoder's own frames for each road (fuzz_write_seeds, seeds/protocol).

#include "platform/readers/ReaderProtocol.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kRequestBytes = 7;
    if (size < kRequestBytes)
        return 0;
    Request request;
    request.road = Road(1 + data[0] % int(platform::imaging::kLastRoad));
    request.path = QStringLiteral("/photos/fuzzed.jpg");
    request.maxPixel = number16(data + 1);
    request.size = QSize(number16(data + 3), number16(data + 5));
    FrameReader frames(frameLimitOfRequest, &request);
    for (size_t at = kRequestBytes; at < size;) {
        const auto [space, room] = frames.space();
        const size_t got = std::min(size_t(room), size - at);
        std::memcpy(space, data + at, got);
        at += got;
        if (!frames.advance(qsizetype(got)))
            return 0;
        std::optional<ReceivedFrame> frame = frames.take();
        if (!frame)
            continue;
        switch (frame->type) {
        case Frame::Answer:
            if (const std::optional<NumberedAnswer> answer =
                    decodeAnswer(std::move(frame->payload), answerLimitsFor(request)))
                touch(answer->answer.image);
            break;
        case Frame::Log:
            (void)decodeLog(frame->payload);
            break;
        case Frame::Skip:
        case Frame::SkipPixels:
            (void)decodeSkip(frame->payload);
            break;
        default:
            (void)decodeBudget(frame->payload);
            break;
        }
    }
    return 0;
}
