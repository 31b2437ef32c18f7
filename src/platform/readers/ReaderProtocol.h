#pragma once

// What the program and its reader processes say to each other over one stream socket: a frame is
// a header (its type and the length of what follows) and a payload written by ReaderMessage. The
// request frame carries the checked file's descriptor (SCM_RIGHTS), so a reader opens nothing by
// path. Every value read from a reader is checked as it is read: a reader is treated as hostile,
// and anything malformed or too large ends the exchange, never the program. Values are plain
// (numbers, texts, lists, maps and raw pixels): nothing a reader sends is decoded again here.

#include "platform/imaging/Roads.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace platform::readers {

// The kinds of frame.
enum class Frame : quint32 {
    Request = 1,         // program -> reader: one road to run, with the file's descriptor
    BudgetGranted = 2,   // program -> reader: the decode budget asked for is held
    Answer = 16,         // reader -> program: the road's result
    Log = 17,            // reader -> program: a log line (category, level, text)
    Skip = 18,           // reader -> program: a file left out (logSkippedFile), or its metadata alone
    SkipPixels = 19,     // reader -> program: the pixels of the picture just left out
    BudgetWanted = 20,   // reader -> program: a decode budget to hold (waits for BudgetGranted)
    BudgetReleased = 21, // reader -> program: a budget given back
    OutOfMemory = 22,    // reader -> program: an allocation failed at the memory limit; it exits
    BudgetGrow = 23,     // reader -> program: the budget taken last grows (waits for BudgetGranted)
};

// The largest payload either side accepts: a decoded picture of the largest size a road gives
// (a preview region) fits many times over.
inline constexpr qint64 kMaxPayloadBytes = 512 * 1024 * 1024;
inline constexpr int kHeaderBytes = 8;

// The roads and what they are asked and answer (imaging/Roads.h).
using imaging::Answer;
using imaging::Request;
using imaging::Road;

// Writes values into a payload.
class MessageWriter
{
public:
    void putInt(qint64 value);
    void putDouble(double value);
    void putBytes(const QByteArray &bytes);
    void putText(const QString &text);
    void putSize(QSize size);
    void putRect(const QRect &rect);
    // A number, text, byte array, list or map (nested); anything else is written as absent.
    void putValue(const QVariant &value);
    void putImage(const QImage &image);
    const QByteArray &data() const { return data_; }

private:
    QByteArray data_;
};

// Reads values back; once anything is malformed every later read fails and ok() is false.
class MessageReader
{
public:
    explicit MessageReader(const QByteArray &data)
        : data_(data)
    {
    }
    qint64 takeInt();
    double takeDouble();
    QByteArray takeBytes();
    QString takeText();
    QSize takeSize();
    QRect takeRect();
    QVariant takeValue(int depth = 0);
    QImage takeImage();
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == data_.size(); }

private:
    bool take(void *out, qsizetype bytes);
    const QByteArray &data_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

QByteArray encodeRequest(const Request &request);
std::optional<Request> decodeRequest(const QByteArray &payload);
QByteArray encodeAnswer(const Answer &answer);
std::optional<Answer> decodeAnswer(const QByteArray &payload);

// Writes one frame whole (retrying short writes), with `passFd` attached when >= 0. False when the
// other side is gone.
bool sendFrame(int socket, Frame type, const QByteArray &payload, int passFd = -1);
// Reads one frame whole, blocking; the descriptor attached to it, when one was, in *receivedFd.
// Absent at the end of the stream or on a malformed header.
struct ReceivedFrame {
    Frame type;
    QByteArray payload;
    int fd = -1;
};
std::optional<ReceivedFrame> receiveFrame(int socket);

// Splits frames off a stream read piece by piece (the program's side, which polls).
class FrameBuffer
{
public:
    void append(const char *data, qsizetype size) { buffer_.append(data, size); }
    // The next whole frame; absent while it is incomplete. *malformed is set on a header with an
    // unknown type or a length past kMaxPayloadBytes.
    std::optional<ReceivedFrame> next(bool *malformed);

private:
    QByteArray buffer_;
};

} // namespace platform::readers
