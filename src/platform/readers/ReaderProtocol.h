#pragma once

// What the program and its reader processes say to each other over one stream socket: a frame is
// a header (its type and the length of what follows) and a payload of plain values (numbers,
// texts, lists, maps and raw pixels). The request frame carries the checked file's descriptor
// (SCM_RIGHTS), so a reader opens nothing by path. Each kind of payload is written and read here,
// side by side, and nowhere else.
//
// A reader is treated as hostile. The program reads its frames through FrameReader, which checks a
// frame's length against the limit of its type and of the request in hand before it allocates
// anything, and holds each payload once, in a buffer of its exact size. Every value is then read
// with its length and count checked against the same limits (compared before anything is
// multiplied), and a picture is made over that buffer without a copy. Anything malformed, too
// large, or an allocation that fails ends the exchange with a reason, never the program.

#include "platform/Log.h"
#include "platform/imaging/Roads.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform::readers {

// The kinds of frame.
enum class Frame : quint32 {
    Request = 1,          // program -> reader: roads to run in order, with the files' descriptors
    BudgetGranted = 2,    // program -> reader: the decode budget asked for is held
    Answer = 16,          // reader -> program: the road's result, naming the request it answers
    Log = 17,             // reader -> program: a log line (category, level, text)
    Skip = 18,            // reader -> program: a file left out (logSkippedFile), or its metadata alone
    SkipPixels = 19,      // reader -> program: the pixels of the picture just left out
    BudgetWanted = 20,    // reader -> program: a decode budget to hold (waits for BudgetGranted)
    BudgetReleased = 21,  // reader -> program: a budget given back
    OutOfMemory = 22,     // reader -> program: an allocation failed at the memory limit; it exits
    BudgetGrow = 23,      // reader -> program: the budget taken last grows (waits for BudgetGranted)
    LandlockMissing = 24, // reader -> program: it could not enter Landlock, which the kernel offers
};

inline constexpr int kHeaderBytes = 8;
// What a reader's text may hold: a log line's text and a skip notice's detail are cut to this many
// characters by the reader before they are sent (the program shows 1,024 of them, loggableText).
inline constexpr qsizetype kMaxNoteCharacters = 4096;
// A path as long as Linux takes one, in characters.
inline constexpr qsizetype kMaxPathCharacters = 4096;
// The most requests one request frame holds (each with its descriptor), and the largest frame a
// reader accepts.
inline constexpr int kMaxRequestsPerFrame = 64;
inline constexpr qint64 kMaxRequestBytes = kMaxRequestsPerFrame * 20 * 1024;

// The roads and what they are asked and answer (imaging/Roads.h).
using imaging::Answer;
using imaging::Request;
using imaging::Road;

// What an answer to one request may hold. A picture at most `longSide` x `shortSide` (either way
// round) and `pixels` in all; properties and tags at most `values` values in all, nested at most a
// few deep; every text at most `textCharacters`; the whole answer at most `payloadBytes`.
struct AnswerLimits {
    bool picture = false;
    int longSide = 0;
    int shortSide = 0;
    qint64 pixels = 0;
    qint64 values = 0;
    qint64 textCharacters = 0;
    qint64 payloadBytes = 0;
};
AnswerLimits answerLimitsFor(const Request &request);

// The most bytes a frame of `type` may hold from a reader running `request`; -1 for a type a
// reader never sends.
qint64 frameLimit(Frame type, const Request &request);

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
    // Its header, then its rows with the standard line length, starting 16-byte aligned in the
    // payload so that the program can show them where they lie.
    void putImage(const QImage &image);
    const QByteArray &data() const { return data_; }

private:
    QByteArray data_;
};

// Reads values back within limits; once anything is malformed every later read fails, ok() is
// false and why() says what was wrong.
class MessageReader
{
public:
    MessageReader(const char *data, qsizetype size)
        : data_(data)
        , size_(size)
    {
    }
    explicit MessageReader(const QByteArray &data)
        : MessageReader(data.constData(), data.size())
    {
    }
    qint64 takeInt();
    double takeDouble();
    QByteArray takeBytes(qint64 maxBytes);
    QString takeText(qint64 maxCharacters);
    QSize takeSize();
    QRect takeRect();
    // A value of at most `values` values in all (counted down), texts of at most `maxCharacters`.
    QVariant takeValue(qint64 *values, qint64 maxCharacters, int depth = 0);
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == size_; }
    qsizetype position() const { return pos_; }
    qsizetype left() const { return size_ - pos_; }
    const QString &why() const { return why_; }
    // Marks the payload malformed for `reason` (the first reason is kept).
    void refuse(const QString &reason);
    // Steps over `bytes` bytes.
    bool skip(qint64 bytes);

private:
    bool take(void *out, qsizetype bytes);
    const char *data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool ok_ = true;
    QString why_;
};

// A request as sent, with the number the program gave it: its answer names that number.
struct NumberedRequest {
    quint64 id = 0;
    Request request;
};
// The requests of one frame, answered in their order (1 to kMaxRequestsPerFrame of them; the frame
// carries one descriptor for each, in the same order).
QByteArray encodeRequests(const std::vector<NumberedRequest> &requests);
std::optional<std::vector<NumberedRequest>> decodeRequests(const QByteArray &payload);

// An answer as received: the number of the request it answers, and its values.
struct NumberedAnswer {
    quint64 id = 0;
    Answer answer;
};
QByteArray encodeAnswer(const Answer &answer, quint64 id);
// Reads an answer within `limits`. The payload is taken: a picture is shown over its bytes. Absent
// when it is malformed or past the limits, with the reason in *why when given.
std::optional<NumberedAnswer> decodeAnswer(QByteArray payload, const AnswerLimits &limits, QString *why = nullptr);

// A log line: its level, its category's name and its text (cut to kMaxNoteCharacters).
struct LogNote {
    QtMsgType type = QtDebugMsg;
    QByteArray category;
    QString text;
};
QByteArray encodeLog(const LogNote &note);
std::optional<LogNote> decodeLog(const QByteArray &payload);

// A skip notice (its detail cut to kMaxNoteCharacters); the frame is Frame::SkipPixels for a
// notice of pixels, Frame::Skip otherwise.
QByteArray encodeSkip(const SkipNotice &notice);
std::optional<SkipNotice> decodeSkip(const QByteArray &payload);

// The bytes of a decode budget (wanted, grown or released).
QByteArray encodeBudget(qint64 bytes);
std::optional<qint64> decodeBudget(const QByteArray &payload);

// Writes one frame whole (retrying short writes), with the descriptors `passFds` attached (at most
// kMaxRequestsPerFrame); `beforeWaiting`, when given, is called once the socket is full, before
// the write waits for room. False when the other side is gone.
bool sendFrame(int socket, Frame type, const QByteArray &payload, const std::vector<int> &passFds = {},
               void (*beforeWaiting)() = nullptr);
// One message over a socket, its data at `data`, with room for `Fds` descriptors beside it: the
// msghdr sendmsg and recvmsg take. `hand` puts descriptors in it to send; `rights` gives those a
// received one carried, in order.
template <size_t Fds>
struct MessageWithRights {
    alignas(cmsghdr) char control[CMSG_SPACE(Fds * sizeof(int))] = {};
    iovec part;
    msghdr message{};

    MessageWithRights(void *data, size_t bytes)
        : part{data, bytes}
    {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    MessageWithRights(const MessageWithRights &) = delete;
    MessageWithRights &operator=(const MessageWithRights &) = delete;

    void hand(const int (&fds)[Fds])
    {
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    }

    std::vector<int> rights()
    {
        std::vector<int> fds;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS || header->cmsg_len < CMSG_LEN(0))
                continue;
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                fds.push_back(fd);
            }
        }
        return fds;
    }
};

// Reads one frame whole, blocking (the reader's side, which trusts the program); the descriptors
// attached to it in fds. Absent at the end of the stream, on a malformed header or one past
// kMaxRequestBytes.
struct ReceivedFrame {
    Frame type;
    QByteArray payload;
    std::vector<int> fds;
};
std::optional<ReceivedFrame> receiveFrame(int socket);

// A payload up to this size needs no room asked for: readers at once hold a few of them at most.
inline constexpr qint64 kRoomyPayloadBytes = 4 * 1024 * 1024;

// Splits a stream read as it comes into frames (the program's side, which polls), each checked
// against `limit` (the most bytes a frame of its type may hold; -1: none may come) as soon as its
// header is whole, and read straight into a buffer of its exact size. The caller reads into
// space() and then tells advance() how much came; take() gives each whole frame.
class FrameReader
{
public:
    using Limit = qint64 (*)(Frame type, const void *context);
    FrameReader(Limit limit, const void *context)
        : limit_(limit)
        , context_(context)
    {
    }
    // Asked, before the payload of a frame past kRoomyPayloadBytes is allocated, for room for its
    // bytes in the program's memory (false: the frame is refused).
    void askRoomWith(std::function<bool(qint64 bytes)> room) { room_ = std::move(room); }
    // Where the next bytes go, and how many belong to the frame in hand.
    std::pair<char *, qsizetype> space();
    // `bytes` came into space(). False when the frame they complete a header of is refused (an
    // unknown type, past its limit, or its buffer could not be had); why() says which.
    bool advance(qsizetype bytes);
    // The frame just completed, once; absent while it is incomplete.
    std::optional<ReceivedFrame> take();
    const QString &why() const { return why_; }
    // True while a frame is partly read.
    bool midFrame() const { return headerGot_ > 0; }

private:
    Limit limit_;
    const void *context_;
    std::function<bool(qint64)> room_;
    char header_[kHeaderBytes] = {};
    qsizetype headerGot_ = 0;
    QByteArray payload_;
    qsizetype payloadGot_ = 0;
    Frame type_ = Frame::Answer;
    bool whole_ = false;
    QString why_;
};

// The frame limit of a FrameReader over the frames of a reader running the request at `context`
// (a const Request *).
qint64 frameLimitOfRequest(Frame type, const void *context);

} // namespace platform::readers
