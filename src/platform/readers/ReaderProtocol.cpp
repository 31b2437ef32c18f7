/*
 * Builds and checks the frames that pass between the program and its readers. Each frame is two
 * 32-bit header words, its kind and its payload length, followed by a payload. MessageWriter fills
 * the payload with raw 64-bit numbers, doubles, length-prefixed bytes and UTF-16 texts, tagged
 * values, and pictures whose rows are padded and placed at a 16-byte offset. MessageReader reads
 * it back, stops at the first refusal and keeps that reason, so each later take gives a default.
 * FrameReader and receiveFrame check a header's kind and length before any payload is allocated,
 * and decodeAnswer checks an answer against answerLimitsFor of the request it answers.
 */
#include "platform/readers/ReaderProtocol.h"

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/DecodeOutcome.h"
#include "platform/imaging/MetadataBound.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::readers {

namespace {

// Tags of the values a payload holds.
enum class Tag : quint8 { Absent, Bool, Int, UInt, LongLong, ULongLong, Double, Text, Bytes, List, Map };

// A list or map read at this depth or deeper is refused; each nested list or map read adds one to
// the depth.
constexpr int kMaxDepth = 8;
// The largest side, in pixels, accepted on either axis. With both sides at most this, their
// product stays near 4.3 billion and fits a qint64 with room to spare.
constexpr int kMaxImageSide = 65535;
// Picture rows begin at a payload offset that is a multiple of this, which lets decodeAnswer show
// them in place when the buffer itself is 4-byte aligned.
constexpr int kPixelAlignment = 16;
// A picture's format takes at most this many bytes a pixel (the 64-bit ones).
constexpr qint64 kMaxBytesPerPixel = 8;
// Properties and tags: the values of the richest photo's metadata many times over, and texts as
// long as the metadata the library is given.
constexpr qint64 kMaxAnswerValues = 65536;
// Texts in property and tag answers may be as long as the metadata the library is given.
constexpr qint64 kMaxMetadataText = imaging::kMaxMetadataBytes;
// A type identifier, a refusal, a container's name.
constexpr qint64 kMaxShortText = 256;
// Bounds a refusal's bytes. A container's name is held to kMaxShortText instead.
constexpr qint64 kMaxShortBytes = 1024;
// What an answer holds besides its picture or its values: its numbers, short texts and a colour table.
constexpr qint64 kAnswerOverhead = 16 * 1024;
// The longest log or skip category kept; encodeLog and encodeSkip cut to it and the decoders
// refuse more.
constexpr qint64 kMaxCategoryBytes = 256;

// Any number that is not one of the listed kinds falls past the switch and gives false, so a
// header's kind is checked before it is trusted.
bool isFrameType(quint32 type)
{
    switch (Frame(type)) {
    case Frame::Request:
    case Frame::BudgetGranted:
    case Frame::Answer:
    case Frame::Log:
    case Frame::Skip:
    case Frame::SkipPixels:
    case Frame::BudgetWanted:
    case Frame::BudgetReleased:
    case Frame::OutOfMemory:
    case Frame::BudgetGrow:
    case Frame::LandlockMissing:
        return true;
    }
    return false;
}

// Retries on EINTR and loops over short reads. An end of stream or an error midway gives false, so
// the caller never works on a half-read frame.
bool readFully(int socket, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(socket, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

// The only formats that carry a colour table; putImage sends entries and decodeAnswer accepts them
// only for these.
bool hasColorTable(QImage::Format format)
{
    return format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
}

// The bytes a row of `width` pixels of `depth` bits takes in a QImage of its own (rows 32-bit aligned).
qint64 standardLine(qint64 width, int depth)
{
    // For example, 3 pixels at 24 bits are 72 bits, which round up to 96 bits, or 12 bytes; 1
    // pixel at 1 bit still takes 4 bytes.
    return (width * depth + 31) / 32 * 4;
}

// A side of zero or less leaves picture false, so decodeAnswer refuses any picture. For example,
// (300, 300, 90000, 8) gives 16384 + 720000 + 1200 = 737584 payload bytes.
AnswerLimits pictureLimits(int longSide, int shortSide, qint64 pixels, qint64 bytesPerPixel)
{
    AnswerLimits limits;
    limits.picture = longSide > 0 && shortSide > 0;
    limits.longSide = std::min(longSide, kMaxImageSide);
    limits.shortSide = std::min(shortSide, limits.longSide);
    limits.pixels = std::min(pixels, qint64(limits.longSide) * limits.shortSide);
    limits.values = 1;
    limits.textCharacters = kMaxShortText;
    // Rows are padded to 32 bits: a side of one pixel may take four bytes a pixel.
    limits.payloadBytes = kAnswerOverhead + limits.pixels * bytesPerPixel + qint64(limits.longSide) * 4;
    return limits;
}

} // namespace

AnswerLimits answerLimitsFor(const Request &request)
{
    // A picture the program asked no size of (a video's frame, an embedded thumbnail) is at most
    // as large as any picture decoded in full, four bytes a pixel.
    const AnswerLimits wholePicture = pictureLimits(kMaxImageSide, kMaxImageSide, imaging::kMaxFullDecodePixels, 4);
    // Chooses the limits by road. A road outside the listed ones falls through to default-built
    // limits.
    switch (request.road) {
    case Road::TypeIdentifier:
    case Road::VideoCheck: {
        // A type identifier or video check answers with one value and a short text, so only the
        // overhead in bytes is allowed.
        AnswerLimits limits;
        limits.values = 1;
        limits.textCharacters = kMaxShortText;
        limits.payloadBytes = kAnswerOverhead;
        return limits;
    }
    case Road::Properties:
    case Road::PropertiesByImageReaders:
    case Road::MetadataTags: {
        AnswerLimits limits;
        limits.values = kMaxAnswerValues;
        limits.textCharacters = kMaxMetadataText;
        // Its texts in UTF-16, and every value's tag and length beside them.
        limits.payloadBytes = kAnswerOverhead + 2 * kMaxMetadataText + kMaxAnswerValues * 32;
        return limits;
    }
    case Road::Thumbnail:
    case Road::ComparableThumbnail:
    case Road::StoredPng:
    case Road::HashThumbnail: {
        // A maxPixel of zero or less means no size was asked, so the whole-picture limits apply.
        if (request.maxPixel <= 0)
            return wholePicture;
        // A square of the asked side. For example, maxPixel 256 gives 65536 pixels and 16384 +
        // 524288 + 1024 = 541696 bytes.
        const int side = std::min(request.maxPixel, kMaxImageSide);
        return pictureLimits(side, side, std::min(qint64(side) * side, imaging::kMaxFullDecodePixels),
                             kMaxBytesPerPixel);
    }
    case Road::Region: {
        // Negative sides count as zero, which leaves picture false. A 640 x 480 region has a long
        // side of 640, a short side of 480 and 307200 pixels.
        const int width = std::max(request.size.width(), 0);
        const int height = std::max(request.size.height(), 0);
        return pictureLimits(std::max(width, height), std::min(width, height),
                             std::min(qint64(width) * height, imaging::kMaxFullDecodePixels), kMaxBytesPerPixel);
    }
    case Road::EmbeddedThumbnail:
    case Road::VideoFrame:
    case Road::VideoFrameOfChecked:
        return wholePicture;
    }
    return {};
}

// The largest payload a frame of each kind may carry while a reader works on `request`. Request
// and BudgetGranted give -1, which FrameReader::advance refuses as it refuses an unknown kind.
qint64 frameLimit(Frame type, const Request &request)
{
    switch (type) {
    case Frame::Answer:
        return answerLimitsFor(request).payloadBytes;
    case Frame::Log:
        // Three 64-bit fields (the type and two length prefixes), the category, and the note's
        // UTF-16 text.
        return 3 * 8 + kMaxCategoryBytes + 2 * kMaxNoteCharacters;
    case Frame::Skip:
    case Frame::SkipPixels:
        // About the file in hand: its path, and a detail.
        return 8 * 8 + kMaxCategoryBytes + 2 * qint64(request.path.size()) + 2 * kMaxNoteCharacters;
    case Frame::BudgetWanted:
    case Frame::BudgetGrow:
    case Frame::BudgetReleased:
        // A budget frame holds one 64-bit number.
        return 8;
    case Frame::OutOfMemory:
    case Frame::LandlockMissing:
        // These kinds carry no payload; any byte of one is refused.
        return 0;
    case Frame::Request:
    case Frame::BudgetGranted:
        return -1;
    }
    return -1;
}

// Adapts frameLimit to a callback that takes a bare pointer. `context` must point at a Request
// that outlives the FrameReader using it.
qint64 frameLimitOfRequest(Frame type, const void *context)
{
    return frameLimit(type, *static_cast<const Request *>(context));
}

// Writes the 8 bytes in the machine's own order. Both ends are this same executable, so they share
// the layout.
void MessageWriter::putInt(qint64 value)
{
    data_.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void MessageWriter::putDouble(double value)
{
    data_.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void MessageWriter::putBytes(const QByteArray &bytes)
{
    putInt(bytes.size());
    data_.append(bytes);
}

// A null string is written with length -1 and an empty one with 0, so takeText gives back a null
// QString only for -1. The characters go as UTF-16 code units.
void MessageWriter::putText(const QString &text)
{
    putInt(text.isNull() ? -1 : text.size());
    data_.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

void MessageWriter::putSize(QSize size)
{
    putInt(size.width());
    putInt(size.height());
}

void MessageWriter::putRect(const QRect &rect)
{
    putInt(rect.x());
    putInt(rect.y());
    putSize(rect.size());
}

// A tag byte comes first, then the value. A type not listed is written as Absent and read back as
// an invalid QVariant. ULongLong travels as its bit pattern in a qint64, and takeValue casts it
// back.
void MessageWriter::putValue(const QVariant &value)
{
    const auto tag = [&](Tag t) { data_.append(char(t)); };
    switch (value.typeId()) {
    case QMetaType::Bool:
        tag(Tag::Bool);
        putInt(value.toBool());
        return;
    case QMetaType::Int:
        tag(Tag::Int);
        putInt(value.toInt());
        return;
    case QMetaType::UInt:
        tag(Tag::UInt);
        putInt(value.toUInt());
        return;
    case QMetaType::LongLong:
        tag(Tag::LongLong);
        putInt(value.toLongLong());
        return;
    case QMetaType::ULongLong:
        tag(Tag::ULongLong);
        putInt(qint64(value.toULongLong()));
        return;
    case QMetaType::Double:
        tag(Tag::Double);
        putDouble(value.toDouble());
        return;
    case QMetaType::QString:
        tag(Tag::Text);
        putText(value.toString());
        return;
    case QMetaType::QByteArray:
        tag(Tag::Bytes);
        putBytes(value.toByteArray());
        return;
    case QMetaType::QVariantList: {
        // Lists and maps go as a count followed by their entries, and each map entry writes its
        // key text before its value.
        tag(Tag::List);
        const QVariantList list = value.toList();
        putInt(list.size());
        for (const QVariant &item : list)
            putValue(item);
        return;
    }
    case QMetaType::QVariantMap: {
        tag(Tag::Map);
        const QVariantMap map = value.toMap();
        putInt(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            putText(it.key());
            putValue(it.value());
        }
        return;
    }
    default:
        tag(Tag::Absent);
        return;
    }
}

// Layout: a 0 or 1 flag; for a picture, its format, size, row length and colour table, zero
// padding to a 16-byte offset, then each row. Only a row's significant bytes are copied, and zeros
// fill it to `line`, so a source scanline's own padding never travels. A 3-pixel RGB888 row sends
// 9 bytes and 3 zeros.
void MessageWriter::putImage(const QImage &image)
{
    putInt(image.isNull() ? 0 : 1);
    if (image.isNull())
        return;
    const int depth = image.depth();
    const qint64 line = standardLine(image.width(), depth);
    putInt(int(image.format()));
    putSize(image.size());
    putInt(line);
    const QList<QRgb> table = hasColorTable(image.format()) ? image.colorTable() : QList<QRgb>();
    putInt(table.size());
    for (QRgb entry : table)
        putInt(entry);
    // At 100 bytes this adds (16 - 4) % 16 = 12 zeros, reaching 112. At 96 bytes it adds (16 - 0)
    // % 16 = 0.
    data_.append(QByteArray((kPixelAlignment - data_.size() % kPixelAlignment) % kPixelAlignment, '\0'));
    const qint64 rowBytes = (qint64(image.width()) * depth + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        data_.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(rowBytes));
        data_.append(QByteArray(qsizetype(line - rowBytes), '\0'));
    }
}

// Only the first reason is kept; later refusals leave it as it was.
void MessageReader::refuse(const QString &reason)
{
    if (ok_)
        why_ = reason;
    ok_ = false;
}

// Refuses a negative count or one past the bytes left. Nothing is copied then, so `out` keeps
// whatever the caller set, such as takeInt's 0.
bool MessageReader::take(void *out, qsizetype bytes)
{
    if (!ok_)
        return false;
    if (bytes < 0 || left() < bytes) {
        refuse(QStringLiteral("cut short"));
        return false;
    }
    std::memcpy(out, data_ + pos_, size_t(bytes));
    pos_ += bytes;
    return true;
}

bool MessageReader::skip(qint64 bytes)
{
    if (!ok_)
        return false;
    if (bytes < 0 || left() < bytes) {
        refuse(QStringLiteral("cut short"));
        return false;
    }
    pos_ += qsizetype(bytes);
    return true;
}

qint64 MessageReader::takeInt()
{
    qint64 value = 0;
    take(&value, sizeof value);
    return value;
}

double MessageReader::takeDouble()
{
    double value = 0;
    take(&value, sizeof value);
    return value;
}

// The length is checked against both the cap and the bytes left before anything is allocated.
QByteArray MessageReader::takeBytes(qint64 maxBytes)
{
    const qint64 size = takeInt();
    if (!ok_)
        return {};
    if (size < 0 || size > maxBytes || size > left()) {
        refuse(QStringLiteral("a byte string of %1 bytes").arg(size));
        return {};
    }
    QByteArray bytes(data_ + pos_, qsizetype(size));
    pos_ += qsizetype(size);
    return bytes;
}

// A length of -1 gives a null string without a refusal. The length is compared with left() / 2
// rather than doubled, so an untrusted number is never multiplied.
QString MessageReader::takeText(qint64 maxCharacters)
{
    const qint64 size = takeInt();
    if (!ok_ || size == -1)
        return {};
    if (size < 0 || size > maxCharacters || size > left() / qint64(sizeof(QChar))) {
        refuse(QStringLiteral("a text of %1 characters").arg(size));
        return {};
    }
    QString text(qsizetype(size), Qt::Uninitialized);
    std::memcpy(static_cast<void *>(text.data()), data_ + pos_, size_t(size) * sizeof(QChar));
    pos_ += qsizetype(size) * qsizetype(sizeof(QChar));
    return text;
}

// Values that do not fit an int refuse, and once refused an invalid QSize is returned.
QSize MessageReader::takeSize()
{
    const qint64 width = takeInt();
    const qint64 height = takeInt();
    if (ok_ && (width < INT_MIN || width > INT_MAX || height < INT_MIN || height > INT_MAX))
        refuse(QStringLiteral("a size out of range"));
    return ok_ ? QSize(int(width), int(height)) : QSize();
}

QRect MessageReader::takeRect()
{
    const qint64 x = takeInt();
    const qint64 y = takeInt();
    const QSize size = takeSize();
    // QRect keeps its far corner, (x + width) - 1: the sum and the corner must each be an int, or
    // building it overflows.
    const auto inRange = [](qint64 value) { return value >= INT_MIN && value <= INT_MAX; };
    const auto fits = [&](qint64 start, qint64 length) {
        return inRange(start) && inRange(start + length) && inRange(start + length - 1);
    };
    if (ok_ && !(fits(x, size.width()) && fits(y, size.height())))
        refuse(QStringLiteral("a place out of range"));
    return ok_ ? QRect(QPoint(int(x), int(y)), size) : QRect();
}

// Every value, nested entries included, costs one from `*values` before it is read, so the budget
// covers the whole tree: a list of three ints costs four. Map keys cost nothing from it but are
// each held to maxCharacters.
QVariant MessageReader::takeValue(qint64 *values, qint64 maxCharacters, int depth)
{
    quint8 tag = 0;
    if (!take(&tag, 1))
        return {};
    if (--*values < 0) {
        refuse(QStringLiteral("more values than the answer may hold"));
        return {};
    }
    switch (Tag(tag)) {
    case Tag::Absent:
        return {};
    case Tag::Bool:
        return bool(takeInt());
    case Tag::Int:
        return int(takeInt());
    case Tag::UInt:
        return uint(takeInt());
    case Tag::LongLong:
        return takeInt();
    case Tag::ULongLong:
        return quint64(takeInt());
    case Tag::Double:
        return takeDouble();
    case Tag::Text:
        return takeText(maxCharacters);
    case Tag::Bytes:
        // Bytes get twice the text limit in bytes, the same room a text of that many UTF-16
        // characters takes.
        return takeBytes(2 * maxCharacters);
    case Tag::List:
    case Tag::Map: {
        const qint64 count = takeInt();
        if (!ok_)
            return {};
        // Each entry is a value at least a byte long: a count past the values or the bytes left is a lie.
        if (depth >= kMaxDepth || count < 0 || count > *values || count > left()) {
            refuse(QStringLiteral("a list of %1 entries").arg(count));
            return {};
        }
        if (Tag(tag) == Tag::List) {
            QVariantList list;
            // The checks above hold `count` within both the values and the bytes left, so this
            // reserve can never exceed the payload.
            list.reserve(qsizetype(count));
            for (qint64 i = 0; i < count && ok_; ++i)
                list.append(takeValue(values, maxCharacters, depth + 1));
            return ok_ ? QVariant(list) : QVariant();
        }
        QVariantMap map;
        // A repeated key replaces the earlier entry in the map, yet each copy is still counted
        // against the values.
        for (qint64 i = 0; i < count && ok_; ++i) {
            const QString key = takeText(maxCharacters);
            map.insert(key, takeValue(values, maxCharacters, depth + 1));
        }
        return ok_ ? QVariant(map) : QVariant();
    }
    }
    // A tag past Map lands here.
    refuse(QStringLiteral("a value of an unknown kind"));
    return {};
}

// Writes the count, then for each request its number, road, path, maxPixel, orientation flag, rect
// and size; decodeRequests reads the same order.
QByteArray encodeRequests(const std::vector<NumberedRequest> &requests)
{
    MessageWriter out;
    out.putInt(qint64(requests.size()));
    for (const NumberedRequest &numbered : requests) {
        const Request &request = numbered.request;
        out.putInt(qint64(numbered.id));
        out.putInt(int(request.road));
        out.putText(request.path);
        out.putInt(request.maxPixel);
        out.putInt(request.applyOrientation);
        out.putRect(request.rect);
        out.putSize(request.size);
    }
    return out.data();
}

std::optional<std::vector<NumberedRequest>> decodeRequests(const QByteArray &payload)
{
    MessageReader in(payload);
    const qint64 count = in.takeInt();
    // A frame holds 1 to kMaxRequestsPerFrame requests. The count is checked before the vector is
    // sized from it.
    if (!in.ok() || count < 1 || count > kMaxRequestsPerFrame)
        return std::nullopt;
    std::vector<NumberedRequest> requests(static_cast<size_t>(count));
    for (NumberedRequest &numbered : requests) {
        Request &request = numbered.request;
        numbered.id = quint64(in.takeInt());
        const qint64 road = in.takeInt();
        request.path = in.takeText(kMaxPathCharacters);
        const qint64 maxPixel = in.takeInt();
        request.applyOrientation = in.takeInt() != 0;
        request.rect = in.takeRect();
        request.size = in.takeSize();
        // The whole request is read before it is checked: a refusal, a road outside
        // TypeIdentifier..kLastRoad or a maxPixel outside int rejects the frame.
        if (!in.ok() || road < int(Road::TypeIdentifier) || road > int(imaging::kLastRoad) || maxPixel < INT_MIN
            || maxPixel > INT_MAX)
            return std::nullopt;
        request.road = Road(road);
        request.maxPixel = int(maxPixel);
    }
    // Bytes left over after the last request reject the frame.
    if (!in.atEnd())
        return std::nullopt;
    return requests;
}

// The field order must match decodeAnswer exactly, with the picture last.
QByteArray encodeAnswer(const Answer &answer, quint64 id)
{
    MessageWriter out;
    out.putInt(qint64(id));
    out.putInt(answer.has);
    out.putText(answer.text);
    out.putValue(answer.value);
    out.putInt(answer.reason);
    out.putSize(answer.pixels);
    out.putInt(answer.isVideo);
    out.putInt(answer.otherFormat);
    out.putBytes(answer.refusal);
    out.putBytes(answer.containerName);
    out.putDouble(answer.frameRate);
    out.putSize(answer.frameSize);
    out.putInt(answer.libraryComplained);
    out.putImage(answer.image); // last: its rows end the payload
    return out.data();
}

// Takes the payload by value so that its buffer can be moved into the picture.
std::optional<NumberedAnswer> decodeAnswer(QByteArray payload, const AnswerLimits &limits, QString *why)
{
    const auto refused = [why](const QString &reason) -> std::optional<NumberedAnswer> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // The length is checked before any field is parsed.
    if (payload.size() > limits.payloadBytes)
        return refused(QStringLiteral("an answer of %1 bytes").arg(payload.size()));
    try {
        MessageReader in(payload);
        NumberedAnswer numbered;
        Answer &answer = numbered.answer;
        numbered.id = quint64(in.takeInt());
        answer.has = in.takeInt() != 0;
        answer.text = in.takeText(kMaxShortText);
        qint64 values = limits.values;
        answer.value = in.takeValue(&values, limits.textCharacters);
        const qint64 reason = in.takeInt();
        // Reasons from -1 through ReaderStopped are accepted.
        if (in.ok() && (reason < -1 || reason > int(DecodeOutcome::Reason::ReaderStopped)))
            in.refuse(QStringLiteral("an unknown reason"));
        answer.reason = int(reason);
        answer.pixels = in.takeSize();
        answer.isVideo = in.takeInt() != 0;
        answer.otherFormat = in.takeInt() != 0;
        answer.refusal = in.takeBytes(kMaxShortBytes);
        answer.containerName = in.takeBytes(kMaxShortText);
        answer.frameRate = in.takeDouble();
        answer.frameSize = in.takeSize();
        answer.libraryComplained = in.takeInt() != 0;
        const qint64 hasImage = in.takeInt();
        if (!in.ok())
            return refused(in.why());
        // An answer without a picture must end exactly here.
        if (hasImage == 0) {
            if (!in.atEnd())
                return refused(QStringLiteral("bytes past its end"));
            return numbered;
        }
        // A flag other than 0 or 1 refuses, and so does a picture under limits that allow none.
        if (hasImage != 1 || !limits.picture)
            return refused(QStringLiteral("a picture where none was asked for"));

        const qint64 format = in.takeInt();
        const qint64 width = in.takeInt();
        const qint64 height = in.takeInt();
        const qint64 line = in.takeInt();
        const qint64 entries = in.takeInt();
        if (!in.ok())
            return refused(in.why());
        if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
            return refused(QStringLiteral("a picture of an unknown format"));
        if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
            return refused(QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height));
        // Compared before anything is multiplied: both sides are at most 65535 here.
        if (std::max(width, height) > limits.longSide || std::min(width, height) > limits.shortSide
            || width * height > limits.pixels)
            return refused(QStringLiteral("a picture of %1 x %2 pixels, larger than asked").arg(width).arg(height));
        const auto imageFormat = QImage::Format(format);
        const int depth = QImage::toPixelFormat(imageFormat).bitsPerPixel();
        // The row length must be exactly the standard one for the format's depth, such as 12 for 3
        // pixels at 24 bits, so the rows lie as a QImage of its own would hold them.
        if (depth <= 0 || line != standardLine(width, depth))
            return refused(QStringLiteral("a picture with rows of %1 bytes").arg(line));
        // At most 256 entries, and only for indexed or mono formats; any other format must send
        // none.
        if (entries < 0 || entries > (hasColorTable(imageFormat) ? 256 : 0))
            return refused(QStringLiteral("a colour table of %1 entries").arg(entries));
        QList<QRgb> table;
        table.reserve(qsizetype(entries));
        // `entries` is bounded to 256 above. A cut-short table makes in.ok() false, which the
        // check after the skip catches.
        for (qint64 i = 0; i < entries; ++i)
            table.append(QRgb(in.takeInt()));
        // Mirrors putImage's padding, computed from the reader's position in the payload.
        in.skip((kPixelAlignment - in.position() % kPixelAlignment) % kPixelAlignment);
        if (!in.ok())
            return refused(in.why());
        // The rows must fill the rest of the payload exactly, neither short nor long.
        if (height > in.left() / line || in.left() != line * height)
            return refused(QStringLiteral("a picture whose rows are not its size"));

        // The picture is shown where its rows lie, in the payload's own buffer, which it keeps.
        const qsizetype offset = in.position();
        // The payload buffer moves to the heap, and the QImage's cleanup function deletes it when
        // the picture's data is let go.
        auto *buffer = new QByteArray(std::move(payload));
        uchar *bits = reinterpret_cast<uchar *>(buffer->data()) + offset;
        // If the rows do not start on a 4-byte boundary, they are copied into a fresh QImage
        // instead. That QImage's row length must equal `line`, or it is not used.
        if (reinterpret_cast<quintptr>(bits) % 4 != 0) {
            QImage copy(int(width), int(height), imageFormat);
            if (!copy.isNull() && copy.bytesPerLine() == line)
                std::memcpy(copy.bits(), bits, size_t(line * height));
            delete buffer;
            answer.image = copy.bytesPerLine() == line ? copy : QImage();
        } else {
            answer.image = QImage(
                bits, int(width), int(height), qsizetype(line), imageFormat,
                [](void *held) { delete static_cast<QByteArray *>(held); }, buffer);
            // When the wrapped image comes back null, the buffer is deleted here.
            if (answer.image.isNull())
                delete buffer;
        }
        if (answer.image.isNull())
            return refused(QStringLiteral("a picture that could not be held"));
        if (!table.isEmpty())
            answer.image.setColorTable(table);
        return numbered;
    } catch (const std::bad_alloc &) {
        return refused(QStringLiteral("an answer too large to hold"));
    }
}

// The category and text are cut to their limits, so the frame stays within frameLimit for Log.
QByteArray encodeLog(const LogNote &note)
{
    MessageWriter out;
    out.putInt(int(note.type));
    out.putBytes(note.category.left(kMaxCategoryBytes));
    out.putText(note.text.left(kMaxNoteCharacters));
    return out.data();
}

std::optional<LogNote> decodeLog(const QByteArray &payload)
{
    MessageReader in(payload);
    LogNote note;
    const qint64 type = in.takeInt();
    note.category = in.takeBytes(kMaxCategoryBytes);
    note.text = in.takeText(kMaxNoteCharacters);
    // The type must lie between QtDebugMsg and QtInfoMsg by value, and nothing may follow the
    // text.
    if (!in.ok() || !in.atEnd() || type < QtDebugMsg || type > QtInfoMsg)
        return std::nullopt;
    note.type = QtMsgType(type);
    return note;
}

QByteArray encodeSkip(const SkipNotice &notice)
{
    MessageWriter out;
    // The path is written whole, but the category and detail are cut. frameLimit allows for the
    // length of the request's path.
    out.putInt(int(notice.kind));
    out.putBytes(notice.category.left(kMaxCategoryBytes));
    out.putText(notice.path);
    out.putInt(int(notice.reason));
    out.putText(notice.detail.left(kMaxNoteCharacters));
    out.putSize(notice.pixels);
    return out.data();
}

std::optional<SkipNotice> decodeSkip(const QByteArray &payload)
{
    MessageReader in(payload);
    SkipNotice notice;
    const qint64 kind = in.takeInt();
    notice.category = in.takeBytes(kMaxCategoryBytes);
    notice.path = in.takeText(kMaxPathCharacters);
    const qint64 reason = in.takeInt();
    notice.detail = in.takeText(kMaxNoteCharacters);
    notice.pixels = in.takeSize();
    // The kind must be at most Pixels and the reason at most RefusedFormat; trailing bytes reject
    // the notice.
    if (!in.ok() || !in.atEnd() || kind < 0 || kind > int(SkipNotice::Kind::Pixels) || reason < 0
        || reason > int(SkipReason::RefusedFormat))
        return std::nullopt;
    notice.kind = SkipNotice::Kind(kind);
    notice.reason = SkipReason(reason);
    return notice;
}

QByteArray encodeBudget(qint64 bytes)
{
    MessageWriter out;
    out.putInt(bytes);
    return out.data();
}

std::optional<qint64> decodeBudget(const QByteArray &payload)
{
    MessageReader in(payload);
    const qint64 bytes = in.takeInt();
    // A budget from 0 to the program's whole decode budget is accepted.
    if (!in.ok() || !in.atEnd() || bytes < 0 || bytes > imaging::kDecodeBudgetBytes)
        return std::nullopt;
    return bytes;
}

// With `beforeWaiting`, the first attempt does not block. If the socket is full, `beforeWaiting`
// is called once, and later attempts block. MSG_NOSIGNAL turns a closed peer into an error instead
// of SIGPIPE.
bool sendFrame(int socket, Frame type, const QByteArray &payload, const std::vector<int> &passFds,
               void (*beforeWaiting)())
{
    // More descriptors than one frame may carry would not fit the control buffer, so the frame is
    // not sent.
    if (passFds.size() > size_t(kMaxRequestsPerFrame))
        return false;
    // The header and the payload in one call: the peer wakes once for the frame, not once for its
    // header and again for the rest.
    quint32 header[2] = {quint32(type), quint32(payload.size())};
    iovec parts[2] = {{header, sizeof header}, {const_cast<char *>(payload.constData()), size_t(payload.size())}};
    size_t first = 0;
    // An empty payload sends the header part alone.
    const size_t count = payload.isEmpty() ? 1 : 2;
    bool fdsSent = passFds.empty();
    while (first < count) {
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = count - first;
        alignas(cmsghdr) char control[CMSG_SPACE(kMaxRequestsPerFrame * sizeof(int))] = {};
        // Descriptors ride only with the first sendmsg that sends anything. Once fdsSent is set,
        // resends of the rest carry none, so no descriptor is passed twice.
        if (!fdsSent) {
            const size_t fdBytes = passFds.size() * sizeof(int);
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(fdBytes);
            cmsghdr *cmsg = CMSG_FIRSTHDR(&message);
            cmsg->cmsg_level = SOL_SOCKET;
            cmsg->cmsg_type = SCM_RIGHTS;
            cmsg->cmsg_len = CMSG_LEN(fdBytes);
            std::memcpy(CMSG_DATA(cmsg), passFds.data(), fdBytes);
        }
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | (beforeWaiting ? MSG_DONTWAIT : 0));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && beforeWaiting && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Full: told, and then waited for.
            beforeWaiting();
            beforeWaiting = nullptr;
            continue;
        }
        if (sent <= 0)
            return false;
        fdsSent = true;
        // Skips the parts sent. For example, 50 of 8 + 100 bytes leaves part one starting 42 bytes
        // in, with 58 bytes left.
        size_t done = size_t(sent);
        while (first < count && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            ++first;
        }
        if (first < count) {
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return true;
}

// Blocks until a whole frame arrives. The first recvmsg takes the descriptors with close-on-exec
// set. Every failure closes the descriptors received, so none are left open.
std::optional<ReceivedFrame> receiveFrame(int socket)
{
    quint32 header[2] = {};
    MessageWithRights<kMaxRequestsPerFrame> received(header, sizeof header);
    msghdr &message = received.message;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return std::nullopt;
    ReceivedFrame frame;
    frame.fds = received.rights();
    const auto fail = [&frame]() -> std::optional<ReceivedFrame> {
        for (const int fd : frame.fds)
            ::close(fd);
        return std::nullopt;
    };
    // MSG_CTRUNC means descriptors were cut off, so the frame is dropped. A header split across
    // reads is completed by readFully.
    if ((message.msg_flags & MSG_CTRUNC)
        || (size_t(got) < sizeof header
            && !readFully(socket, reinterpret_cast<char *>(header) + got, sizeof header - size_t(got))))
        return fail();
    // The kind and the length are checked before the payload is sized.
    if (!isFrameType(header[0]) || header[1] > kMaxRequestBytes)
        return fail();
    frame.type = Frame(header[0]);
    frame.payload.resize(qsizetype(header[1]));
    if (!readFully(socket, frame.payload.data(), size_t(header[1])))
        return fail();
    return frame;
}

// Where the next bytes go: the rest of the header first, then the rest of the payload. Nothing is
// returned while a whole frame waits for take.
std::pair<char *, qsizetype> FrameReader::space()
{
    if (whole_)
        return {nullptr, 0};
    if (headerGot_ < kHeaderBytes)
        return {header_ + headerGot_, kHeaderBytes - headerGot_};
    return {payload_.data() + payloadGot_, payload_.size() - payloadGot_};
}

// When the header's last byte arrives, the kind and the length are checked against `limit_` before
// anything is allocated. A frame past kRoomyPayloadBytes also needs `room_`'s consent, when one is
// given.
bool FrameReader::advance(qsizetype bytes)
{
    if (headerGot_ < kHeaderBytes) {
        headerGot_ += bytes;
        if (headerGot_ < kHeaderBytes)
            return true;
        quint32 header[2];
        std::memcpy(header, header_, sizeof header);
        const qint64 limit = isFrameType(header[0]) ? limit_(Frame(header[0]), context_) : -1;
        if (limit < 0) {
            why_ = QStringLiteral("a frame of unknown kind %1").arg(header[0]);
            return false;
        }
        if (qint64(header[1]) > limit) {
            why_ = QStringLiteral("a frame of %1 bytes where at most %2 may come").arg(header[1]).arg(limit);
            return false;
        }
        type_ = Frame(header[0]);
        if (qint64(header[1]) > kRoomyPayloadBytes && room_ && !room_(qint64(header[1]))) {
            why_ = QStringLiteral("a frame of %1 bytes for which no room was given").arg(header[1]);
            return false;
        }
        try {
            payload_ = QByteArray(qsizetype(header[1]), Qt::Uninitialized);
        } catch (const std::bad_alloc &) {
            why_ = QStringLiteral("a frame of %1 bytes that could not be held").arg(header[1]);
            return false;
        }
        payloadGot_ = 0;
        // A payload of zero bytes makes the frame whole at once.
        whole_ = payload_.isEmpty();
        return true;
    }
    payloadGot_ += bytes;
    whole_ = payloadGot_ == payload_.size();
    return true;
}

// Hands the whole frame over and clears the state, so the next header starts from zero.
std::optional<ReceivedFrame> FrameReader::take()
{
    if (!whole_)
        return std::nullopt;
    ReceivedFrame frame{type_, std::move(payload_), {}};
    payload_ = QByteArray();
    headerGot_ = 0;
    payloadGot_ = 0;
    whole_ = false;
    return frame;
}

} // namespace platform::readers
