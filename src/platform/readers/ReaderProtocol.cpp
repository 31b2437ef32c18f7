#include "platform/readers/ReaderProtocol.h"

#include <QVariantList>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::readers {

namespace {

// Tags of the values a payload holds.
enum class Tag : quint8 { Absent, Bool, Int, UInt, LongLong, ULongLong, Double, Text, Bytes, List, Map };

constexpr int kMaxDepth = 8;
constexpr qint64 kMaxImageSide = 1 << 16;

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
        return true;
    }
    return false;
}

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

} // namespace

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

void MessageWriter::putImage(const QImage &image)
{
    putInt(image.isNull() ? 0 : 1);
    if (image.isNull())
        return;
    putInt(int(image.format()));
    putSize(image.size());
    putInt(image.bytesPerLine());
    putBytes(QByteArray::fromRawData(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB) {
        const QList<QRgb> table = image.colorTable();
        putInt(table.size());
        for (QRgb entry : table)
            putInt(entry);
    }
}

bool MessageReader::take(void *out, qsizetype bytes)
{
    if (!ok_ || bytes < 0 || data_.size() - pos_ < bytes) {
        ok_ = false;
        return false;
    }
    std::memcpy(out, data_.constData() + pos_, size_t(bytes));
    pos_ += bytes;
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

QByteArray MessageReader::takeBytes()
{
    const qint64 size = takeInt();
    if (!ok_ || size < 0 || size > data_.size() - pos_) {
        ok_ = false;
        return {};
    }
    QByteArray bytes = data_.mid(pos_, size);
    pos_ += size;
    return bytes;
}

QString MessageReader::takeText()
{
    const qint64 size = takeInt();
    if (size == -1 && ok_)
        return {};
    if (!ok_ || size < 0 || size > (data_.size() - pos_) / qint64(sizeof(QChar))) {
        ok_ = false;
        return {};
    }
    QString text(reinterpret_cast<const QChar *>(data_.constData() + pos_), size);
    pos_ += size * qint64(sizeof(QChar));
    return text;
}

QSize MessageReader::takeSize()
{
    const qint64 width = takeInt();
    const qint64 height = takeInt();
    if (width < INT_MIN || width > INT_MAX || height < INT_MIN || height > INT_MAX)
        ok_ = false;
    return ok_ ? QSize(int(width), int(height)) : QSize();
}

QRect MessageReader::takeRect()
{
    const qint64 x = takeInt();
    const qint64 y = takeInt();
    const QSize size = takeSize();
    if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX)
        ok_ = false;
    return ok_ ? QRect(QPoint(int(x), int(y)), size) : QRect();
}

QVariant MessageReader::takeValue(int depth)
{
    quint8 tag = 0;
    if (!take(&tag, 1))
        return {};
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
        return takeText();
    case Tag::Bytes:
        return takeBytes();
    case Tag::List:
    case Tag::Map: {
        const qint64 count = takeInt();
        // Every entry takes at least one byte, so a count past what is left is a lie.
        if (!ok_ || depth >= kMaxDepth || count < 0 || count > data_.size() - pos_) {
            ok_ = false;
            return {};
        }
        if (Tag(tag) == Tag::List) {
            QVariantList list;
            list.reserve(count);
            for (qint64 i = 0; i < count && ok_; ++i)
                list.append(takeValue(depth + 1));
            return list;
        }
        QVariantMap map;
        for (qint64 i = 0; i < count && ok_; ++i) {
            const QString key = takeText();
            map.insert(key, takeValue(depth + 1));
        }
        return map;
    }
    }
    ok_ = false;
    return {};
}

QImage MessageReader::takeImage()
{
    if (takeInt() != 1)
        return {};
    const qint64 format = takeInt();
    const QSize size = takeSize();
    const qint64 bytesPerLine = takeInt();
    const QByteArray bits = takeBytes();
    if (!ok_ || format <= QImage::Format_Invalid || format >= QImage::NImageFormats || size.isEmpty()
        || size.width() > kMaxImageSide || size.height() > kMaxImageSide) {
        ok_ = false;
        return {};
    }
    const auto imageFormat = QImage::Format(format);
    const int depth = QImage::toPixelFormat(imageFormat).bitsPerPixel();
    const qint64 minimumLine = (qint64(size.width()) * depth + 7) / 8;
    if (bytesPerLine < minimumLine || bytesPerLine % 4 != 0 || bits.size() != bytesPerLine * size.height()) {
        ok_ = false;
        return {};
    }
    QImage image(size, imageFormat);
    if (image.isNull() || image.bytesPerLine() != bytesPerLine) {
        ok_ = false;
        return {};
    }
    std::memcpy(image.bits(), bits.constData(), size_t(bits.size()));
    if (imageFormat == QImage::Format_Indexed8 || imageFormat == QImage::Format_Mono
        || imageFormat == QImage::Format_MonoLSB) {
        const qint64 entries = takeInt();
        if (!ok_ || entries < 0 || entries > 256) {
            ok_ = false;
            return {};
        }
        QList<QRgb> table;
        for (qint64 i = 0; i < entries; ++i)
            table.append(QRgb(takeInt()));
        image.setColorTable(table);
    }
    return image;
}

QByteArray encodeRequest(const Request &request)
{
    MessageWriter out;
    out.putInt(int(request.road));
    out.putText(request.path);
    out.putInt(request.maxPixel);
    out.putInt(request.applyOrientation);
    out.putRect(request.rect);
    out.putSize(request.size);
    return out.data();
}

std::optional<Request> decodeRequest(const QByteArray &payload)
{
    MessageReader in(payload);
    Request request;
    const qint64 road = in.takeInt();
    request.path = in.takeText();
    request.maxPixel = int(in.takeInt());
    request.applyOrientation = in.takeInt() != 0;
    request.rect = in.takeRect();
    request.size = in.takeSize();
    if (!in.ok() || !in.atEnd() || road < int(Road::TypeIdentifier) || road > int(Road::StoredPng))
        return std::nullopt;
    request.road = Road(road);
    return request;
}

QByteArray encodeAnswer(const Answer &answer)
{
    MessageWriter out;
    out.putInt(answer.has);
    out.putText(answer.text);
    out.putValue(answer.value);
    out.putImage(answer.image);
    out.putInt(answer.reason);
    out.putSize(answer.pixels);
    out.putInt(answer.isVideo);
    out.putInt(answer.otherFormat);
    out.putBytes(answer.refusal);
    out.putBytes(answer.containerName);
    out.putDouble(answer.frameRate);
    out.putSize(answer.frameSize);
    return out.data();
}

std::optional<Answer> decodeAnswer(const QByteArray &payload)
{
    MessageReader in(payload);
    Answer answer;
    answer.has = in.takeInt() != 0;
    answer.text = in.takeText();
    answer.value = in.takeValue();
    answer.image = in.takeImage();
    answer.reason = int(in.takeInt());
    answer.pixels = in.takeSize();
    answer.isVideo = in.takeInt() != 0;
    answer.otherFormat = in.takeInt() != 0;
    answer.refusal = in.takeBytes();
    answer.containerName = in.takeBytes();
    answer.frameRate = in.takeDouble();
    answer.frameSize = in.takeSize();
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return answer;
}

bool sendFrame(int socket, Frame type, const QByteArray &payload, int passFd)
{
    quint32 header[2] = {quint32(type), quint32(payload.size())};
    const char *parts[2] = {reinterpret_cast<const char *>(header), payload.constData()};
    size_t sizes[2] = {sizeof header, size_t(payload.size())};
    bool fdSent = passFd < 0;
    for (int part = 0; part < 2; ++part) {
        const char *data = parts[part];
        size_t left = sizes[part];
        while (left > 0) {
            ssize_t sent;
            if (!fdSent) {
                iovec io{const_cast<char *>(data), left};
                alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
                msghdr message{};
                message.msg_iov = &io;
                message.msg_iovlen = 1;
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                cmsghdr *cmsg = CMSG_FIRSTHDR(&message);
                cmsg->cmsg_level = SOL_SOCKET;
                cmsg->cmsg_type = SCM_RIGHTS;
                cmsg->cmsg_len = CMSG_LEN(sizeof(int));
                std::memcpy(CMSG_DATA(cmsg), &passFd, sizeof(int));
                sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
                if (sent > 0)
                    fdSent = true;
            } else {
                sent = ::send(socket, data, left, MSG_NOSIGNAL);
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            left -= size_t(sent);
        }
    }
    return true;
}

std::optional<ReceivedFrame> receiveFrame(int socket)
{
    quint32 header[2] = {};
    iovec io{header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return std::nullopt;
    ReceivedFrame frame;
    for (cmsghdr *cmsg = CMSG_FIRSTHDR(&message); cmsg; cmsg = CMSG_NXTHDR(&message, cmsg)) {
        if (cmsg->cmsg_level == SOL_SOCKET && cmsg->cmsg_type == SCM_RIGHTS && cmsg->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&frame.fd, CMSG_DATA(cmsg), sizeof(int));
    }
    const auto fail = [&frame]() -> std::optional<ReceivedFrame> {
        if (frame.fd >= 0)
            ::close(frame.fd);
        return std::nullopt;
    };
    if (size_t(got) < sizeof header
        && !readFully(socket, reinterpret_cast<char *>(header) + got, sizeof header - size_t(got)))
        return fail();
    if (!isFrameType(header[0]) || header[1] > kMaxPayloadBytes)
        return fail();
    frame.type = Frame(header[0]);
    frame.payload.resize(qsizetype(header[1]));
    if (!readFully(socket, frame.payload.data(), size_t(header[1])))
        return fail();
    return frame;
}

std::optional<ReceivedFrame> FrameBuffer::next(bool *malformed)
{
    *malformed = false;
    if (buffer_.size() < kHeaderBytes)
        return std::nullopt;
    quint32 header[2];
    std::memcpy(header, buffer_.constData(), sizeof header);
    if (!isFrameType(header[0]) || header[1] > kMaxPayloadBytes) {
        *malformed = true;
        return std::nullopt;
    }
    if (buffer_.size() - kHeaderBytes < qint64(header[1]))
        return std::nullopt;
    ReceivedFrame frame{Frame(header[0]), buffer_.mid(kHeaderBytes, qsizetype(header[1])), -1};
    buffer_.remove(0, kHeaderBytes + qsizetype(header[1]));
    return frame;
}

} // namespace platform::readers
