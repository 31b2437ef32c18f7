#include "platform/imaging/HevcParameters.h"

#include <algorithm>

namespace platform::imaging {

namespace {

// Reads the bits of a unit's payload, its emulation prevention bytes (0x03 after two zero bytes)
// left out as the decoder leaves them out.
class PayloadBits
{
public:
    explicit PayloadBits(const QByteArray &unit)
    {
        int zeros = 0;
        for (qsizetype i = 2; i < unit.size(); ++i) {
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
    PayloadBits bits(unit);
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

} // namespace platform::imaging
