#include "platform/imaging/CodedPictureSizes.h"

#include <algorithm>

namespace platform::imaging {

namespace {

// Reads the bits of a unit's payload; an HEVC unit's emulation prevention bytes (0x03 after two
// zero bytes) are left out as the decoder leaves them out.
class PayloadBits
{
public:
    // The payload from `from` on, as stored (an AV1 unit's), or without its emulation prevention
    // bytes (an HEVC unit's).
    PayloadBits(const QByteArray &unit, qsizetype from, bool emulationPrevention)
    {
        if (!emulationPrevention) {
            payload_ = unit.mid(from);
            return;
        }
        int zeros = 0;
        for (qsizetype i = from; i < unit.size(); ++i) {
            const auto byte = quint8(unit[i]);
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            payload_ += char(byte);
        }
    }

    bool ok() const { return ok_; }

    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= payload_.size() * 8) {
                ok_ = false;
                return 0;
            }
            value = value << 1 | ((quint8(payload_[at_ / 8]) >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return value;
    }

    void skip(int count)
    {
        at_ += count;
        ok_ = ok_ && at_ <= payload_.size() * 8;
    }

    // A value of variable length as AV1 writes it (uvlc): its leading zeros, then as many bits;
    // 32 zeros or more stand for the largest value.
    quint32 variableLength()
    {
        int zeros = 0;
        while (ok_ && bits(1) == 0)
            ++zeros;
        if (zeros >= 32)
            return 0xFFFFFFFF;
        return ok_ ? quint32((quint64(1) << zeros) - 1 + bits(zeros)) : 0;
    }

    // An unsigned Exp-Golomb code; codes of more than 31 leading zeros end the reading.
    quint32 unsignedCode()
    {
        int zeros = 0;
        while (ok_ && bits(1) == 0)
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        return ok_ ? quint32((quint64(1) << zeros) - 1 + bits(zeros)) : 0;
    }

private:
    QByteArray payload_;
    qint64 at_ = 0;
    bool ok_ = true;
};

} // namespace

int hevcUnitType(const char *header)
{
    return (quint8(header[0]) >> 1) & 0x3F;
}

std::optional<QSize> hevcSequenceSize(const QByteArray &unit)
{
    if (unit.size() < 2 || hevcUnitType(unit.constData()) != kHevcSequenceParameterSet)
        return std::nullopt;
    PayloadBits bits(unit, 2, true);
    bits.skip(4); // the video parameter set's number
    const int subLayers = int(bits.bits(3));
    bits.skip(1);
    // The profile, tier and level: the general ones, then what each sub-layer has present.
    bits.skip(88 + 8);
    int present[8][2] = {};
    for (int i = 0; i < subLayers; ++i) {
        present[i][0] = int(bits.bits(1));
        present[i][1] = int(bits.bits(1));
    }
    if (subLayers > 0)
        bits.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        bits.skip((present[i][0] ? 88 : 0) + (present[i][1] ? 8 : 0));
    bits.unsignedCode();          // the set's own number
    if (bits.unsignedCode() == 3) // the chroma format: 4:4:4 states whether its planes are apart
        bits.skip(1);
    const quint32 width = bits.unsignedCode();
    const quint32 height = bits.unsignedCode();
    if (!bits.ok())
        return std::nullopt;
    constexpr quint32 kMost = 1u << 30;
    return QSize(int(std::min(width, kMost)), int(std::min(height, kMost)));
}

int av1UnitType(char header)
{
    return (quint8(header) >> 3) & 0xF;
}

std::optional<QSize> av1SequenceSize(const QByteArray &unit)
{
    if (unit.isEmpty() || av1UnitType(unit[0]) != kAv1SequenceHeader)
        return std::nullopt;
    // The unit's header: an extension byte, then its size (LEB128), when it says so.
    qsizetype at = 1 + ((quint8(unit[0]) & 0x04) ? 1 : 0);
    if (quint8(unit[0]) & 0x02) {
        while (at < unit.size() && (quint8(unit[at]) & 0x80))
            ++at;
        ++at;
    }
    if (at >= unit.size())
        return std::nullopt;
    PayloadBits bits(unit, at, false);
    bits.skip(3);       // the profile
    bits.skip(1);       // a still picture
    if (bits.bits(1)) { // the reduced header of a still picture: its level alone
        bits.skip(5);
    } else {
        bool decoderModel = false;
        int delayLength = 0;
        if (bits.bits(1)) { // timing
            bits.skip(64);
            if (bits.bits(1))
                bits.variableLength();
            decoderModel = bits.bits(1);
            if (decoderModel) {
                delayLength = int(bits.bits(5)) + 1;
                bits.skip(32 + 5 + 5);
            }
        }
        const bool displayDelay = bits.bits(1);
        const int operatingPoints = int(bits.bits(5)) + 1;
        for (int i = 0; i < operatingPoints && bits.ok(); ++i) {
            bits.skip(12);
            if (bits.bits(5) > 7)
                bits.skip(1); // the tier
            if (decoderModel && bits.bits(1))
                bits.skip(2 * delayLength + 1);
            if (displayDelay && bits.bits(1))
                bits.skip(4);
        }
    }
    const int widthBits = int(bits.bits(4)) + 1;
    const int heightBits = int(bits.bits(4)) + 1;
    const quint64 width = quint64(bits.bits(widthBits)) + 1;
    const quint64 height = quint64(bits.bits(heightBits)) + 1;
    if (!bits.ok())
        return std::nullopt;
    constexpr quint64 kMost = quint64(1) << 30;
    return QSize(int(std::min(width, kMost)), int(std::min(height, kMost)));
}

} // namespace platform::imaging
