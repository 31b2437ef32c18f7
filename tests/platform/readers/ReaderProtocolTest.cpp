/*
 * Checks the readers' wire format: requests, answers, log notes, skip notices and budgets are
 * encoded, decoded back and compared field by field. Answers pass through a FrameReader built from
 * frameLimitOfRequest and their request, as the pool reads a reader's stream, so a frame header is
 * judged against the road asked for before its payload is taken. The second test feeds frames and
 * answers that go past what their request allows and expects each to be refused, in places
 * checking the reason text too.
 */
#include "platform/readers/ReaderProtocol.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <climits>

#include <cstring>

using namespace platform::readers;

namespace {

// Every frame of `stream` through a FrameReader for `request`, as the pool reads them: false at
// the first refused header.
bool readFrames(const QByteArray &stream, const Request &request, std::vector<ReceivedFrame> *frames,
                QString *why = nullptr)
{
    // The reader is bound to the request, so the frame size it accepts depends on the road that
    // request asks for.
    FrameReader reader(frameLimitOfRequest, &request);
    for (qsizetype at = 0; at < stream.size();) {
        // space() hands out a buffer and how many bytes it holds; copying at most that many means
        // a long stream is fed over several rounds, as it would arrive from a pipe.
        const auto [space, room] = reader.space();
        const qsizetype got = std::min(room, stream.size() - at);
        std::memcpy(space, stream.constData() + at, size_t(got));
        at += got;
        // advance fails as soon as a header is refused; the reason is copied out first because the
        // callers check its text.
        if (!reader.advance(got)) {
            if (why)
                *why = reader.why();
            return false;
        }
        // take gives a frame only once its whole payload has arrived, so several rounds may pass
        // with nothing taken.
        if (std::optional<ReceivedFrame> frame = reader.take())
            frames->push_back(std::move(*frame));
    }
    return true;
}

// Builds a frame by hand: two 32-bit words in host byte order, the kind then the payload length,
// followed by the payload; an empty payload gives an 8-byte frame.
QByteArray framed(Frame type, const QByteArray &payload)
{
    const quint32 header[2] = {quint32(type), quint32(payload.size())};
    return QByteArray(reinterpret_cast<const char *>(header), sizeof header) + payload;
}

} // namespace

// Every kind of request and answer, and the reader's notes, read back as written, through the
// frame reader as the pool reads them.
TEST(ReaderProtocol, EveryKindReadsBackAsWritten)
{
    Request request;
    request.road = Road::Region;
    request.path = QStringLiteral("/photos/ünïcode.jpg");
    request.maxPixel = 256;
    request.applyOrientation = true;
    request.rect = QRect(-3, 4, 300, 200);
    request.size = QSize(150, 100);
    Request second;
    second.road = Road::Properties;
    second.path = QStringLiteral("/photos/b.png");
    // Ids 77 and 78 go through one encode and decode together; the second request leaves every
    // field but road and path at its default.
    const std::optional<std::vector<NumberedRequest>> requests =
        decodeRequests(encodeRequests({{77, request}, {78, second}}));
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->size(), 2u);
    EXPECT_EQ((*requests)[1].id, 78u);
    EXPECT_EQ((*requests)[1].request.road, Road::Properties);
    EXPECT_EQ((*requests)[1].request.path, second.path);
    // None, or more than a frame holds, is no request.
    EXPECT_FALSE(decodeRequests(encodeRequests({})));
    EXPECT_FALSE(decodeRequests(encodeRequests(std::vector<NumberedRequest>(kMaxRequestsPerFrame + 1, {1, second}))));
    const NumberedRequest *back = &requests->front();
    EXPECT_EQ(back->id, 77u);
    EXPECT_EQ(back->request.road, request.road);
    EXPECT_EQ(back->request.path, request.path);
    EXPECT_EQ(back->request.maxPixel, 256);
    EXPECT_TRUE(back->request.applyOrientation);
    EXPECT_EQ(back->request.rect, request.rect);
    EXPECT_EQ(back->request.size, request.size);
    // A part whose far corner is past an int is refused, not built (it would overflow).
    for (const auto &[x, width] : {std::pair{qint64(INT_MAX), qint64(INT_MAX)},
                                   {qint64(INT_MIN), qint64(INT_MIN)},
                                   {qint64(INT_MAX), qint64(2)},
                                   {qint64(1), qint64(INT_MAX)}}) {
        // A one-request message is written by hand so x and width can take values no QRect would
        // carry; the fields between are the first request's.
        MessageWriter out;
        out.putInt(1);
        out.putInt(77);
        out.putInt(int(Road::Region));
        out.putText(request.path);
        out.putInt(256);
        out.putInt(1);
        // Each pair sums past INT_MAX or below INT_MIN: for x = 1 and width = INT_MAX the sum is
        // INT_MAX + 1, so every pair must be refused.
        out.putInt(x);
        out.putInt(0);
        out.putInt(width);
        out.putInt(1);
        out.putSize(request.size);
        EXPECT_FALSE(decodeRequests(out.data())) << x << " " << width;
    }

    Answer answer;
    answer.has = true;
    answer.reason = 2;
    answer.pixels = QSize(9000, 7000);
    answer.isVideo = true;
    answer.otherFormat = true;
    answer.libraryComplained = true;
    answer.refusal = "refused";
    answer.containerName = "mov,mp4";
    answer.frameRate = 29.97;
    answer.frameSize = QSize(1920, 1080);
    // Rows alternate between index 0 and 1 of a two-entry color table, so the check below shows
    // the table survives, not just the indices.
    QImage indexed(150, 99, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(250, 0, 9)});
    for (int y = 0; y < indexed.height(); ++y)
        std::memset(indexed.scanLine(y), y % 2, size_t(indexed.bytesPerLine()));
    for (const QImage &picture : {indexed, QImage(99, 150, QImage::Format_ARGB32), QImage(7, 3, QImage::Format_Mono)}) {
        answer.image = picture;
        // A newly built QImage's pixels are uninitialized; filling them keeps the comparison after
        // decoding from reading arbitrary bytes.
        if (picture.format() != QImage::Format_Indexed8)
            answer.image.fill(0);
        std::vector<ReceivedFrame> frames;
        // encodeAnswer gives the payload alone, so framed adds the header before it goes through
        // the frame reader.
        ASSERT_TRUE(readFrames(framed(Frame::Answer, encodeAnswer(answer, 78)), request, &frames));
        ASSERT_EQ(frames.size(), 1u);
        const std::optional<NumberedAnswer> got = decodeAnswer(frames[0].payload, answerLimitsFor(request));
        ASSERT_TRUE(got) << picture.format();
        EXPECT_EQ(got->id, 78u);
        EXPECT_EQ(got->answer.image, answer.image);
        EXPECT_EQ(got->answer.image.colorTable(), answer.image.colorTable());
        EXPECT_EQ(got->answer.refusal, answer.refusal);
        EXPECT_EQ(got->answer.containerName, answer.containerName);
        EXPECT_EQ(got->answer.frameRate, answer.frameRate);
        EXPECT_EQ(got->answer.frameSize, answer.frameSize);
        EXPECT_EQ(got->answer.pixels, answer.pixels);
        EXPECT_TRUE(got->answer.has && got->answer.isVideo && got->answer.otherFormat && got->answer.libraryComplained);
    }

    request.road = Road::MetadataTags;
    Answer tags;
    tags.has = true;
    // The value mixes raw bytes with a NUL, int, unsigned, 64-bit, double and bool entries in a
    // nested list, and a null QVariant, each of which must come back with its own type.
    tags.value =
        QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Make")},
                                 {QStringLiteral("value"), QByteArray("\0\1", 2)},
                                 {QStringLiteral("n"), QVariantList{1, 2u, qint64(-3), quint64(4), 0.5, true}}},
                     QVariant()};
    // Decoded straight from the payload, without a frame, under the MetadataTags road's limits.
    const std::optional<NumberedAnswer> gotTags = decodeAnswer(encodeAnswer(tags, 79), answerLimitsFor(request));
    ASSERT_TRUE(gotTags);
    EXPECT_EQ(gotTags->answer.value, tags.value);

    const LogNote note{QtWarningMsg, "twinsift.platform", QStringLiteral("a line")};
    const std::optional<LogNote> noteBack = decodeLog(encodeLog(note));
    ASSERT_TRUE(noteBack);
    EXPECT_EQ(noteBack->type, note.type);
    EXPECT_EQ(noteBack->category, note.category);
    EXPECT_EQ(noteBack->text, note.text);
    platform::SkipNotice notice{platform::SkipNotice::Kind::Metadata, "twinsift.platform",      request.path,
                                platform::SkipReason::TooLarge,       QStringLiteral("detail"), QSize(3, 4)};
    const std::optional<platform::SkipNotice> noticeBack = decodeSkip(encodeSkip(notice));
    ASSERT_TRUE(noticeBack);
    EXPECT_EQ(noticeBack->kind, notice.kind);
    EXPECT_EQ(noticeBack->path, notice.path);
    EXPECT_EQ(noticeBack->reason, notice.reason);
    EXPECT_EQ(noticeBack->detail, notice.detail);
    EXPECT_EQ(noticeBack->pixels, notice.pixels);
    EXPECT_EQ(decodeBudget(encodeBudget(4096)), 4096);
}

// What a road did not ask for is refused before anything is held: a frame past its kind's limit at
// its header, a picture larger than asked or where none was asked, a count past the values an
// answer may hold, a line whose rows are not its size.
TEST(ReaderProtocol, AnswersAreBoundedByTheirRequest)
{
    Request thumbnail;
    thumbnail.road = Road::Thumbnail;
    thumbnail.maxPixel = 256;
    std::vector<ReceivedFrame> frames;
    QString why;
    // The header alone claims 512 MiB, that is 536870912 bytes, so it is refused before any
    // payload arrives, and the reason names that length.
    const quint32 huge[2] = {quint32(Frame::Answer), 512u * 1024 * 1024};
    EXPECT_FALSE(readFrames(QByteArray(reinterpret_cast<const char *>(huge), 8), thumbnail, &frames, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("536870912"))) << why.toStdString();
    // A BudgetWanted frame of 16 bytes and an empty Request frame are both refused under a
    // thumbnail request.
    EXPECT_FALSE(readFrames(framed(Frame::BudgetWanted, QByteArray(16, '\0')), thumbnail, &frames));
    EXPECT_FALSE(readFrames(framed(Frame::Request, {}), thumbnail, &frames));

    Answer answer;
    answer.has = true;
    // 257 is one pixel past the thumbnail's maxPixel of 256.
    answer.image = QImage(257, 10, QImage::Format_RGB32);
    answer.image.fill(0);
    EXPECT_FALSE(decodeAnswer(encodeAnswer(answer, 1), answerLimitsFor(thumbnail), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("larger than asked"))) << why.toStdString();
    Request type;
    type.road = Road::TypeIdentifier;
    answer.image = QImage(8, 8, QImage::Format_RGB32);
    answer.image.fill(0);
    // A TypeIdentifier request asks for no picture, so even an 8 by 8 one is refused.
    EXPECT_FALSE(decodeAnswer(encodeAnswer(answer, 1), answerLimitsFor(type)));
    QByteArray cut = encodeAnswer(answer, 1);
    // Dropping the last 4 bytes leaves an answer that ends mid-field, which must be refused rather
    // than read short.
    cut.chop(4);
    EXPECT_FALSE(decodeAnswer(cut, answerLimitsFor(thumbnail)));

    Request properties;
    properties.road = Road::Properties;
    Answer many;
    // 70000 entries is past the values an answer may hold, and the reason names the count.
    many.value = QVariantList(70000, QVariant(1));
    EXPECT_FALSE(decodeAnswer(encodeAnswer(many, 1), answerLimitsFor(properties), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("a list of 70000 entries"))) << why.toStdString();
}
