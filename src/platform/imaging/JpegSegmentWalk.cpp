#include "platform/imaging/JpegSegmentWalk.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The window where the walk hops from segment to segment (a segment's body is never read), and the
// one where it searches stray bytes, fill bytes or compressed data.
constexpr qint64 kHopWindow = 4096;
constexpr qint64 kSearchWindow = 256 * 1024;

constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;

bool isMetadata(int code)
{
    return (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
}

bool hasNoLength(int code)
{
    return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

// A frame header coded with Huffman tables (SOF0-3, SOF5-7); the arithmetic ones are SOF9-11, 13-15.
bool isHuffmanFrame(int code)
{
    return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7);
}

bool isFrame(int code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

} // namespace

QString JpegMarkerCount::refusal() const
{
    if (segments > kMaxJpegSegments)
        return QStringLiteral("more than %1 marker segments").arg(kMaxJpegSegments);
    if (metadataBytes > kMaxJpegMetadataBytes)
        return QStringLiteral("more than %1 MB of comment and application segments")
            .arg(kMaxJpegMetadataBytes / (1024 * 1024));
    if (headBytes > kMaxJpegHeadBytes)
        return QStringLiteral("more than %1 MB before its first scan").arg(kMaxJpegHeadBytes / (1024 * 1024));
    return {};
}

QString JpegMarkerCount::shortfall() const
{
    if (!throughScans)
        return {};
    if (arithmetic) {
        const qint64 walked = std::max(componentBlocks, scannedBlocks);
        if (walked > kMaxJpegFreeArithmeticBlocks && scanBytes < walked / kMinJpegBlocksPerByte)
            return QStringLiteral("%1 bytes of arithmetic-coded data for the %2 blocks its scans walk")
                .arg(scanBytes)
                .arg(walked);
        return {};
    }
    if (scanBytes < frameBlocks / kMinJpegBlocksPerByte)
        return QStringLiteral("%1 bytes of compressed data for the %2 blocks its frame states")
            .arg(scanBytes)
            .arg(frameBlocks);
    return {};
}

QString JpegMarkerCount::excess() const
{
    if (throughScans && scannedBlocks > std::max(kMaxJpegScanPasses * componentBlocks, kMaxJpegFreeScanBlocks))
        return QStringLiteral("%1 scans that walk its %2 blocks %3 times over: too complex to decode")
            .arg(scans)
            .arg(componentBlocks)
            .arg(scannedBlocks / std::max<qint64>(1, componentBlocks));
    return {};
}

qint64 JpegMarkerCount::trialWork() const
{
    return kJpegTrialFreeWork + kJpegTrialWorkPerByte * scanBytes;
}

bool JpegMarkerCount::needsTrial() const
{
    const qint64 walked = std::max(componentBlocks, scannedBlocks);
    return arithmetic && throughScans && walked > kMaxJpegUntriedArithmeticBlocks
        && walked / kJpegTrialBlocksPerByte > scanBytes;
}

JpegSegmentWalk::JpegSegmentWalk(JpegMoreBytes bytesAt, qint64 size, JpegExtent extent)
    : bytesAt_(std::move(bytesAt))
    , size_(std::max<qint64>(0, size))
    , extent_(extent)
{
    if (!bytesAt_ || at(0) != 0xFF || at(1) != kSoi) {
        end_ = End::NotJpeg;
        return;
    }
    position_ = 2;
    count_.headBytes = 2;
}

bool JpegSegmentWalk::pastBound() const
{
    return count_.segments > kMaxJpegSegments || count_.metadataBytes > kMaxJpegMetadataBytes
        || count_.headBytes > kMaxJpegHeadBytes;
}

bool JpegSegmentWalk::next(JpegSegment &segment)
{
    if (end_ != End::Walking)
        return false;
    const qint64 start = position_;
    bool stray = false;
    for (;;) {
        if (pastBound()) {
            end_ = End::PastBound;
            return false;
        }
        // Before the first scan no search goes further than the head may reach.
        const qint64 limit = inScan_ ? size_ : std::min(size_, kMaxJpegHeadBytes + 1);
        // Stray bytes (or compressed data) up to the next FF, then any FF fill bytes.
        const qint64 ff = find(position_, limit, true);
        const qint64 codeAt = ff < 0 || ff >= limit ? ff : find(ff + 1, limit, false);
        if (codeAt < 0 || codeAt >= limit) {
            if (!inScan_ && codeAt >= limit)
                count_.headBytes = limit;
            if (inScan_)
                count_.scanBytes += std::max<qint64>(0, std::min(size_, limit) - position_);
            end_ = codeAt >= 0 && limit < size_ ? End::PastBound : End::EndOfData;
            count_.throughScans = inScan_ && extent_ == JpegExtent::ThroughEnd && end_ == End::EndOfData;
            return false;
        }
        // The compressed data up to the marker (the fill bytes before it left out).
        if (inScan_)
            count_.scanBytes += ff - position_;
        stray = stray || ff > position_;
        const int code = at(codeAt);
        position_ = codeAt + 1;
        if (!inScan_)
            count_.headBytes = position_;
        // FF 00 is a stuffed data byte (a stray one before the first scan).
        if (code == 0x00) {
            if (inScan_)
                count_.scanBytes += codeAt + 1 - ff;
            stray = true;
            continue;
        }
        segment = JpegSegment{code, position_, 0, codeAt - 1 - start, stray};
        if (hasNoLength(code)) {
            // Restart markers belong to a scan's data.
            if (inScan_)
                continue;
            ++count_.segments;
            return true;
        }
        if (code == kEoi || code == kSoi) {
            end_ = code == kEoi ? End::EndOfImage : End::SecondImage;
            count_.throughScans = inScan_ && extent_ == JpegExtent::ThroughEnd;
            return false;
        }
        const bool lastOne = code == kSos && extent_ == JpegExtent::BeforeScan;
        if (!lastOne)
            ++count_.segments;
        const int high = at(position_);
        const int low = at(position_ + 1);
        if (high < 0 || low < 0) {
            // The data ends inside the length field: after a scan, as at any other end of the data,
            // the walk has been through every scan there is.
            segment.length = -1;
            end_ = End::EndOfData;
            count_.throughScans = inScan_ && extent_ == JpegExtent::ThroughEnd;
            return true;
        }
        segment.length = (high << 8) | low;
        if (isFrame(code) && !sawFrame_) {
            // The first frame header states the size the decoder allocates for.
            sawFrame_ = true;
            readFrame(position_, code);
        } else if (code == kSos) {
            countScan(position_);
        }
        if (isMetadata(code))
            count_.metadataBytes += std::min(segment.length, size_ - position_);
        // The library reads the two length bytes whatever they say.
        position_ += std::max<qint64>(segment.length, 2);
        if (code == kSos) {
            inScan_ = true;
            if (lastOne)
                end_ = End::FirstScan;
        } else if (!inScan_) {
            count_.headBytes = std::min(position_, size_);
        }
        return true;
    }
}

void JpegSegmentWalk::readFrame(qint64 at, int code)
{
    // Length, precision, height, width, the component count, then three bytes a component.
    const QByteArray head = bytes(at, 8);
    if (head.size() < 8)
        return;
    const auto byte = [](const QByteArray &data, int i) { return int(quint8(data[i])); };
    const qint64 height = byte(head, 3) << 8 | byte(head, 4);
    const qint64 width = byte(head, 5) << 8 | byte(head, 6);
    count_.frameBlocks = ((width + 7) / 8) * ((height + 7) / 8);
    count_.arithmetic = !isHuffmanFrame(code);
    const int count = byte(head, 7);
    const QByteArray fields = bytes(at + 8, 3 * count);
    if (fields.size() < 3 * count)
        return;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < count; ++c) {
        const int sampling = byte(fields, 3 * c + 1);
        Component component{byte(fields, 3 * c), std::max(1, sampling >> 4), std::max(1, sampling & 0x0F), 0};
        maxH = std::max(maxH, component.h);
        maxV = std::max(maxV, component.v);
        components_.push_back(component);
    }
    // As the decoder sizes them: each component's blocks from its share of the picture, and the
    // minimum coded units of a scan that interleaves components.
    for (Component &component : components_) {
        const qint64 across = (width * component.h + 8 * maxH - 1) / (8 * maxH);
        const qint64 down = (height * component.v + 8 * maxV - 1) / (8 * maxV);
        component.blocks = across * down;
        count_.componentBlocks += component.blocks;
    }
    mcus_ = ((width + 8 * maxH - 1) / (8 * maxH)) * ((height + 8 * maxV - 1) / (8 * maxV));
}

void JpegSegmentWalk::countScan(qint64 at)
{
    // Length, the component count, then two bytes a component.
    const QByteArray head = bytes(at, 3);
    if (head.size() < 3)
        return;
    ++count_.scans;
    const int count = quint8(head[2]);
    const QByteArray selectors = bytes(at + 3, 2 * count);
    if (selectors.size() < 2 * count)
        return;
    qint64 unitBlocks = 0;
    for (int i = 0; i < count; ++i) {
        const auto component = std::find_if(components_.begin(), components_.end(),
                                            [&](const Component &c) { return c.id == quint8(selectors[2 * i]); });
        if (component == components_.end())
            continue;
        // One component alone is walked block by block; several, a whole unit at a time.
        if (count == 1)
            count_.scannedBlocks += component->blocks;
        else
            unitBlocks += component->h * component->v;
    }
    count_.scannedBlocks += unitBlocks * mcus_;
}

QByteArray JpegSegmentWalk::bytes(qint64 offset, qint64 length) const
{
    length = std::min(length, size_ - offset);
    if (offset < 0 || length <= 0)
        return {};
    QByteArray out = bytesAt_(offset, length);
    while (out.size() < length) {
        const QByteArray more = bytesAt_(offset + out.size(), length - out.size());
        if (more.isEmpty())
            break;
        out += more;
    }
    return out;
}

int JpegSegmentWalk::at(qint64 offset)
{
    const bool held = offset >= windowStart_ && offset < windowStart_ + window_.size();
    if (!held && !load(offset, kHopWindow))
        return -1;
    return int(quint8(window_[qsizetype(offset - windowStart_)]));
}

qint64 JpegSegmentWalk::find(qint64 offset, qint64 limit, bool ff)
{
    while (offset < limit) {
        const bool held = offset >= windowStart_ && offset < windowStart_ + window_.size();
        if (!held && !load(offset, kSearchWindow))
            return -1;
        const char *window = window_.constData();
        const qint64 from = offset - windowStart_;
        const qint64 to = std::min<qint64>(window_.size(), limit - windowStart_);
        if (ff) {
            const void *found = std::memchr(window + from, 0xFF, size_t(to - from));
            if (found)
                return windowStart_ + (static_cast<const char *>(found) - window);
        } else {
            for (qint64 i = from; i < to; ++i)
                if (quint8(window[i]) != 0xFF)
                    return windowStart_ + i;
        }
        offset = windowStart_ + to;
    }
    return limit;
}

bool JpegSegmentWalk::load(qint64 offset, qint64 length)
{
    if (offset < 0 || offset >= size_)
        return false;
    window_ = bytesAt_(offset, std::min(length, size_ - offset));
    windowStart_ = offset;
    return !window_.isEmpty();
}

} // namespace platform
