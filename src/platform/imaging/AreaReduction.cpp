/*
 * Reduces a picture by area averaging: each target pixel is the mean of the source pixels under
 * its window, weighed by how much of each it covers, in exact integers and rounded to the nearest.
 * spansOf turns an axis into one span per target pixel (first source pixel, count, edge weights,
 * total); the constructor builds both axes, chooses 32- or 64-bit sums and sizes a ring of target
 * rows in progress. Source rows are fed top to bottom: each is reduced across by sumAcross, added
 * weighted into every target row it reaches, and a target row is divided out by emitRow once its
 * last source row is in. reducible and reducibleRow first bring other formats to one of three
 * 8-bit layouts.
 */
#include "platform/imaging/AreaReduction.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::imaging {

namespace {

// Bytes per pixel in the layouts the reduction works in; 0 for any other format, which makes the
// constructor refuse it.
int lanesOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
        return 1;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 4;
    default:
        return 0;
    }
}

// Below this, a sum of 8-bit values weighed to `total` stays below 2^48: ExactDivision takes it.
constexpr quint64 kFastDivisorLimit = quint64(1) << 40;

// A 16-bit sample to 8 bits, rounded to the nearest: 65535 gives 255, 32768 gives 128, 0 gives 0.
inline uint to8(quint16 v)
{
    return (uint(v) * 255u + 32767u) / 65535u;
}

// c times a / 255 rounded to the nearest: c 255 with a 128 gives (32640 + 127) / 255 = 128.
inline uint premultiplied(uint c, uint a)
{
    return (c * a + 127u) / 255u;
}

} // namespace

void AreaReduction::ExactDivision::prepare(quint64 d)
{
    // emitRow calls this for every target column; neighbours with the same total skip the work.
    if (d == divisor)
        return;
    // floor(n / d) as floor(n * m / 2^shift) with m = ceil(2^shift / d), shift = 56 + ceil(log2 d):
    // exact for every n below 2^56 (Granlund and Montgomery, division by invariant integers).
    divisor = d;
    // bits is ceil(log2 d): d 125 gives 7 (128 is the first power not below it), shift 63 and
    // magic ceil(2^63 / 125).
    int bits = 0;
    while (bits < 63 && (quint64(1) << bits) < d)
        ++bits;
    shift = 56 + bits;
    const unsigned __int128 power = static_cast<unsigned __int128>(1) << shift;
    magic = power / d + (power % d != 0 ? 1 : 0);
}

// The same multiply-and-shift in 32 bits for sums below 2^31: shift 31 + ceil(log2 d), multiplier
// ceil(2^shift / d), which stays at most 2^31 times 2 and so fits 32 bits; d 6 gives shift 34 and
// multiplier 2863311531.
void NarrowDivision::prepare(uint32_t d)
{
    divisor = d;
    int bits = 0;
    while ((quint64(1) << bits) < d)
        ++bits;
    shift = 31 + bits;
    multiplier = uint32_t(((quint64(1) << shift) + d - 1) / d);
}

// The last source pixel must begin inside the extent: 10 pixels of unit 8 need an extent above 72;
// an extent short of sourcePixels * unit cuts that last pixel, which spansOf weighs by what is
// left of it.
bool ReductionAxis::isValid() const
{
    return sourcePixels > 0 && unit > 0 && extent > 0 && windowLength > 0 && target > 0
        && qint64(sourcePixels - 1) * unit < extent;
}

std::vector<AreaReduction::Span> AreaReduction::spansOf(const ReductionAxis &axis, quint64 &inner)
{
    // Everything in units of 1 / target of a full pixel, so that every bound is an integer.
    const qint64 t = axis.target;
    // Example: 10 pixels of unit 1, extent 10, window 0 to 10, target 4 give sourceUnit 4; target
    // 0 covers 0..10, pixels 0 to 2 weighing 4, 4, 2 (total 10); target 1 covers 10..20, pixels 2
    // to 4 weighing 2, 4, 4. Each total is the window length.
    const qint64 sourceUnit = qint64(axis.unit) * t;
    inner = quint64(sourceUnit);
    std::vector<Span> spans(size_t(axis.target));
    for (int x = 0; x < axis.target; ++x) {
        const qint64 lo = axis.windowStart * t + qint64(x) * axis.windowLength;
        const qint64 hi = lo + axis.windowLength;
        const auto weightOf = [&](qint64 i) {
            const qint64 sourceLo = i * sourceUnit;
            const qint64 sourceHi = std::min((i + 1) * qint64(axis.unit), axis.extent) * t;
            return std::min(hi, sourceHi) - std::max(lo, sourceLo);
        };
        // The source pixels that begin before the window ends, from the one the window begins in.
        qint64 first = std::max<qint64>(0, lo / sourceUnit);
        // hi is exclusive, hence hi - 1; a window ending at or before 0 gets last -1 and no
        // pixels.
        qint64 last = hi > 0 ? std::min<qint64>(axis.sourcePixels - 1, (hi - 1) / sourceUnit) : -1;
        // Only the axis's last pixel, cut short by the extent, can end before the window begins;
        // every pixel between the first and the last lies wholly inside.
        while (first <= last && weightOf(first) <= 0)
            ++first;
        while (last >= first && weightOf(last) <= 0)
            --last;
        Span &span = spans[size_t(x)];
        // No pixel with positive weight: the one nearest the window's middle is taken alone with
        // weight 1, so the target pixel copies it and no total is 0 to divide by.
        if (first > last) {
            const qint64 middle = (lo + hi) / 2;
            span.first = int(std::clamp<qint64>(middle / sourceUnit, 0, axis.sourcePixels - 1));
            span.count = 1;
            span.firstWeight = span.lastWeight = span.total = 1;
            continue;
        }
        span.first = int(first);
        span.count = uint32_t(last - first + 1);
        span.firstWeight = quint64(weightOf(first));
        span.lastWeight = quint64(weightOf(last));
        // With one pixel its first and last weight are the same; count - 2 would also wrap in 32
        // bits.
        span.total =
            span.count == 1 ? span.firstWeight : span.firstWeight + span.lastWeight + quint64(span.count - 2) * inner;
    }
    // Every weight divided by what they all share: the mean rounded to the nearest is the same, as
    // (W * S + floor(W * T / 2)) / (W * T) equals (S + floor(T / 2)) / T for any W, and the sums are
    // far smaller: a camera's picture 4000 pixels across, decoded at 1/8 on its way to 72, weighs
    // in 125ths of a target pixel, not in 4000ths.
    quint64 shared = inner;
    for (const Span &span : spans)
        shared = std::gcd(shared, std::gcd(span.firstWeight, span.lastWeight));
    if (shared > 1) {
        inner /= shared;
        for (Span &span : spans) {
            span.firstWeight /= shared;
            span.lastWeight /= shared;
            span.total /= shared;
        }
    }
    return spans;
}

AreaReduction::AreaReduction(const ReductionAxis &columns, const ReductionAxis &rows, QImage::Format format, Road road)
    : vectors_(road == Road::Fastest)
    , lanes_(lanesOf(format))
    , rowAxis_(rows)
{
    // Any refused input leaves valid_ false and result_ null; addRow, addRows and result() then do
    // nothing useful.
    if (lanes_ == 0 || !columns.isValid() || !rows.isValid())
        return;
    result_ = QImage(columns.target, rows.target, format);
    if (result_.isNull())
        return;
    columnPixels_ = columns.sourcePixels;
    columnSpans_ = spansOf(columns, columnInner_);
    rowSpans_ = spansOf(rows, rowInner_);
    // A column's sum of 8-bit values taken in 32 bits where it fits.
    narrowColumns_ = std::all_of(columnSpans_.begin(), columnSpans_.end(),
                                 [](const Span &span) { return span.total <= 0xffffffffu / 255u; });
    // The target rows in progress at once: while row t is the oldest, those that begin before it ends.
    const size_t targetRows = rowSpans_.size();
    // Example: the spans above as rows, 0..2, 2..4, 5..7, 7..9: row 0 overlaps row 1, row 2
    // overlaps row 3, so mostPending_ is 2. Rows are stored at t % mostPending_, which works
    // because no more than this many are open at once.
    for (size_t t = 0, u = 0; t < targetRows; ++t) {
        const qint64 end = qint64(rowSpans_[t].first) + rowSpans_[t].count - 1;
        u = std::max(u, t);
        while (u + 1 < targetRows && rowSpans_[u + 1].first <= end)
            ++u;
        mostPending_ = std::max(mostPending_, int(u - t + 1));
    }
    const auto largestTotal = [](const std::vector<Span> &spans) {
        quint64 largest = 0;
        for (const Span &span : spans)
            largest = std::max(largest, span.total);
        return largest;
    };
    const quint64 largestRow = largestTotal(rowSpans_);
    const quint64 largestColumn = largestTotal(columnSpans_);
    constexpr quint64 kNarrowTotal = quint64(1) << 23; // 256 times it is 2^31 (NarrowDivision)
    // Dividing by largestRow keeps the test itself from overflowing; it means row total times
    // column total is at most 2^23, so a pending sum, at most 255 times that, stays below 2^31.
    narrowSums_ = largestRow <= kNarrowTotal && largestColumn <= kNarrowTotal / largestRow;
#if defined(__SSE2__)
    // _mm_madd_epi16 multiplies signed 16-bit values, so every weight must be below 2^15 and a
    // span at most four pixels (two pairs); inner only counts where a span has middle pixels.
    const bool pairable = std::all_of(columnSpans_.begin(), columnSpans_.end(), [this](const Span &span) {
        return span.count <= 4 && span.firstWeight < 0x8000 && span.lastWeight < 0x8000
            && (span.count <= 2 || columnInner_ < 0x8000);
    });
    if (vectors_ && narrowSums_ && lanes_ == 4 && pairable) {
        pairedWeights_.reserve(columnSpans_.size() * 2);
        for (const Span &span : columnSpans_) {
            // Two weights per 32 bits, the earlier pixel's in the low half, as sideBySide lines up
            // the bytes; unused places weigh 0 and add nothing.
            uint32_t weights[4] = {0, 0, 0, 0};
            for (uint32_t i = 0; i < span.count; ++i)
                weights[i] = uint32_t(span.weightAt(i, columnInner_));
            pairedWeights_.push_back(weights[0] | weights[1] << 16);
            pairedWeights_.push_back(weights[2] | weights[3] << 16);
        }
    }
#endif
    // One row of sums per target column and lane, and mostPending_ rows of them in the ring; only
    // the 32- or the 64-bit set is allocated.
    const size_t rowLength = size_t(columns.target) * size_t(lanes_);
    if (narrowSums_) {
        columnSums32_.assign(rowLength, 0);
        pending32_.assign(rowLength * size_t(mostPending_), 0);
    } else {
        columnSums_.assign(rowLength, 0);
        pending_.assign(rowLength * size_t(mostPending_), 0);
    }
    valid_ = true;
}

qint64 AreaReduction::workingBytes() const
{
    // The column sums of one source row, the sums of the target rows in progress, and the spans.
    const qint64 row = qint64(columnSpans_.size()) * lanes_ * qint64(sizeof(quint64));
    // Counted with 8-byte sums in every case, so the figure is never below what the 32-bit sums
    // take.
    return row * (1 + mostPending_) + qint64(columnSpans_.size() + rowSpans_.size()) * qint64(sizeof(Span));
}

void AreaReduction::addRow(const uchar *row)
{
    // Rows must come top to bottom, each once, columnPixels_ wide and in result_'s layout; rows
    // past the axis's pixels are dropped.
    if (!valid_ || nextSourceRow_ >= rowAxis_.sourcePixels)
        return;
    const int y = nextSourceRow_++;
    const int targetRows = int(rowSpans_.size());
    // A row outside the window (a part of a picture) reaches no target row.
    bool reaches = false;
    // Stops at the first target row that begins after y, relying on target rows beginning in
    // order.
    for (int t = firstPending_; t < targetRows && rowSpans_[size_t(t)].first <= y && !reaches; ++t)
        reaches = uint32_t(y - rowSpans_[size_t(t)].first) < rowSpans_[size_t(t)].count;
    if (!reaches)
        return;
    if (narrowSums_)
        addRowAs(row, y, columnSums32_, pending32_);
    else
        addRowAs(row, y, columnSums_, pending_);
}

template <typename Sum>
void AreaReduction::sumAcross(const uchar *row, Sum *sums) const
{
#if defined(__SSE2__)
    if constexpr (sizeof(Sum) == 4) {
        if (!pairedWeights_.empty()) {
            // Each span's up to four pixels as two pairs, their bytes side by side in 16 bits, each
            // pair weighed and added up lane by lane in one multiply-add. No byte past the span is read.
            const __m128i zero = _mm_setzero_si128();
            // Widens two pixels' bytes to 16 bits and interleaves them, so each 32-bit slot holds
            // one lane of both pixels; the multiply-add then gives w0 * p0 + w1 * p1 per lane.
            const auto sideBySide = [&zero](__m128i pair) {
                pair = _mm_unpacklo_epi8(pair, zero);
                return _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
            };
            // memcpy reads exactly four bytes without needing alignment, so a single or third
            // pixel loads no more than itself.
            const auto pixel = [](const uchar *at) {
                int value;
                std::memcpy(&value, at, sizeof value);
                return _mm_cvtsi32_si128(value);
            };
            for (size_t x = 0; x < columnSpans_.size(); ++x) {
                const Span &span = columnSpans_[x];
                const uchar *in = row + size_t(span.first) * 4;
                __m128i front = zero;
                __m128i back = zero;
                switch (span.count) {
                case 1:
                    front = pixel(in);
                    break;
                case 2:
                    front = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
                    break;
                case 3:
                    front = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
                    back = pixel(in + 8);
                    break;
                default:
                    front = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
                    back = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + 8));
                    break;
                }
                const __m128i sum =
                    _mm_add_epi32(_mm_madd_epi16(sideBySide(front), _mm_set1_epi32(int(pairedWeights_[2 * x]))),
                                  _mm_madd_epi16(sideBySide(back), _mm_set1_epi32(int(pairedWeights_[2 * x + 1]))));
                // One target column's four lane sums; sums holds 32-bit values here, which the if
                // constexpr guarantees.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + x * 4), sum);
            }
            return;
        }
    }
#endif
    // The row reduced across: one sum per target column and lane; in a long span the pixels between
    // its two edges are added up first and weighed once.
    const size_t lanes = size_t(lanes_);
    if (narrowColumns_) {
        const uint32_t inner = uint32_t(columnInner_); // below 2^32 / 255 wherever a span has inner pixels
        for (size_t x = 0; x < columnSpans_.size(); ++x) {
            const Span &span = columnSpans_[x];
            const uchar *in = row + size_t(span.first) * lanes;
            const uint32_t firstWeight = uint32_t(span.firstWeight);
            const uint32_t lastWeight = uint32_t(span.lastWeight);
            Sum *out = sums + x * lanes;
            if (span.count <= 4) {
                // A few pixels (a reduction by a small factor): one weight after the other.
                const uint32_t weights[4] = {firstWeight, span.count == 2 ? lastWeight : inner,
                                             span.count == 3 ? lastWeight : inner, lastWeight};
                if (lanes == 4) {
                    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                    for (uint32_t i = 0; i < span.count; ++i, in += 4) {
                        s0 += weights[i] * in[0];
                        s1 += weights[i] * in[1];
                        s2 += weights[i] * in[2];
                        s3 += weights[i] * in[3];
                    }
                    out[0] = s0;
                    out[1] = s1;
                    out[2] = s2;
                    out[3] = s3;
                } else {
                    uint32_t sum = 0;
                    for (uint32_t i = 0; i < span.count; ++i)
                        sum += weights[i] * in[i];
                    out[0] = sum;
                }
            } else if (lanes == 4) {
                uint32_t s0 = firstWeight * in[0], s1 = firstWeight * in[1], s2 = firstWeight * in[2],
                         s3 = firstWeight * in[3];
                // end is the last pixel, so the loop adds the count - 2 middle pixels unweighted
                // and inner multiplies them once.
                const uchar *end = in + size_t(span.count - 1) * 4;
                uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
                for (const uchar *p = in + 4; p != end; p += 4) {
                    a0 += p[0];
                    a1 += p[1];
                    a2 += p[2];
                    a3 += p[3];
                }
                s0 += inner * a0 + lastWeight * end[0];
                s1 += inner * a1 + lastWeight * end[1];
                s2 += inner * a2 + lastWeight * end[2];
                s3 += inner * a3 + lastWeight * end[3];
                out[0] = s0;
                out[1] = s1;
                out[2] = s2;
                out[3] = s3;
            } else {
                const uchar *end = in + span.count - 1;
                uint32_t between = 0;
                for (const uchar *p = in + 1; p != end; ++p)
                    between += *p;
                out[0] = firstWeight * in[0] + inner * between + lastWeight * *end;
            }
        }
        return;
    }
    // Only with 64-bit sums: a column's sum passes 32 bits.
    for (size_t x = 0; x < columnSpans_.size(); ++x) {
        const Span &span = columnSpans_[x];
        const uchar *in = row + size_t(span.first) * lanes;
        Sum *out = sums + x * lanes;
        for (size_t c = 0; c < lanes; ++c)
            out[c] = Sum(span.firstWeight * in[c]);
        // A one-pixel span keeps its first weight alone; the middle pixels are summed in 64 bits
        // before inner is applied.
        if (span.count > 1) {
            const uchar *end = in + size_t(span.count - 1) * lanes;
            quint64 between[4] = {0, 0, 0, 0};
            for (const uchar *p = in + lanes; p != end; p += lanes)
                for (size_t c = 0; c < lanes; ++c)
                    between[c] += p[c];
            for (size_t c = 0; c < lanes; ++c)
                out[c] += Sum(columnInner_ * between[c] + span.lastWeight * end[c]);
        }
    }
}

template <typename Sum>
void AreaReduction::addRowAs(const uchar *row, int y, std::vector<Sum> &columnSums, std::vector<Sum> &pending)
{
    sumAcross(row, columnSums.data());
    const size_t length = columnSums.size();
    const int targetRows = int(rowSpans_.size());
    // Added to every target row it reaches, with the part of it that falls into that row.
    for (int t = firstPending_; t < targetRows && rowSpans_[size_t(t)].first <= y; ++t) {
        const Span &span = rowSpans_[size_t(t)];
        const uint32_t index = uint32_t(y - span.first);
        if (index >= span.count)
            continue;
        Sum *sums = pending.data() + size_t(t % mostPending_) * length;
        const Sum *across = columnSums.data();
        const Sum w = Sum(span.weightAt(index, rowInner_));
        for (size_t i = 0; i < length; ++i)
            sums[i] += w * across[i];
    }
    // Target rows whose last source row this was are complete.
    while (firstPending_ < targetRows) {
        const Span &span = rowSpans_[size_t(firstPending_)];
        if (span.first + int(span.count) - 1 > y)
            break;
        Sum *sums = pending.data() + size_t(firstPending_ % mostPending_) * length;
        emitRow(firstPending_, sums);
        // Zeroed because the slot is reused by target row firstPending_ + mostPending_.
        std::fill(sums, sums + length, Sum(0));
        ++firstPending_;
    }
}

// Each value is (sum + total / 2) / total, the mean rounded to the nearest: with totals 5 by 5,
// total is 25, and a flat value 200 gives (5000 + 12) / 25 = 200.
void AreaReduction::emitRow(int targetRow, const quint64 *sums)
{
    const quint64 rowTotal = rowSpans_[size_t(targetRow)].total;
    uchar *out = result_.scanLine(targetRow);
    const size_t lanes = size_t(lanes_);
    for (size_t x = 0; x < columnSpans_.size(); ++x) {
        const quint64 total = rowTotal * columnSpans_[x].total;
        // Below 2^40 the rounded sum, at most 255 times the total plus half of it, stays under the
        // 2^56 that ExactDivision is exact for; larger totals are divided directly.
        if (total < kFastDivisorLimit) {
            division_.prepare(total);
            for (size_t c = 0; c < lanes; ++c)
                out[x * lanes + c] = uchar(division_.of(sums[x * lanes + c] + total / 2));
        } else {
            for (size_t c = 0; c < lanes; ++c)
                out[x * lanes + c] = uchar((sums[x * lanes + c] + total / 2) / total);
        }
    }
}

void AreaReduction::emitRow(int targetRow, const uint32_t *sums)
{
    const uint32_t rowTotal = uint32_t(rowSpans_[size_t(targetRow)].total);
    uchar *out = result_.scanLine(targetRow);
    const size_t lanes = size_t(lanes_);
    NarrowDivision division;
#if defined(__SSE2__)
    if (lanes == 4 && vectors_) {
        __m128i halves = _mm_setzero_si128();
        __m128i multipliers = _mm_setzero_si128();
        __m128i shifts = _mm_setzero_si128();
        for (size_t x = 0; x < columnSpans_.size(); ++x) {
            const uint32_t total = rowTotal * uint32_t(columnSpans_[x].total);
            // Recomputed only when the total changes between columns.
            if (total != division.divisor) {
                division.prepare(total);
                halves = _mm_set1_epi32(int(total / 2));
                multipliers = _mm_set1_epi32(int(division.multiplier));
                shifts = _mm_cvtsi32_si128(division.shift);
            }
            // The four lanes' quotients, two at a time (lanes 0 and 2, then 1 and 3), packed to bytes.
            const __m128i n = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + x * 4)), halves);
            // _mm_mul_epu32 multiplies lanes 0 and 2 into 64-bit products and the shift leaves the
            // quotients; lanes 1 and 3 are first moved down by 32 bits. Each quotient is at most
            // 255, so both packs keep it, and the low four bytes are lanes 0 to 3.
            const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, multipliers), shifts);
            const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), multipliers), shifts);
            const __m128i quotients = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
            const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(quotients, quotients), quotients));
            std::memcpy(out + x * 4, &bytes, sizeof bytes);
        }
        return;
    }
#endif
    for (size_t x = 0; x < columnSpans_.size(); ++x) {
        const uint32_t total = rowTotal * uint32_t(columnSpans_[x].total);
        if (total != division.divisor)
            division.prepare(total);
        for (size_t c = 0; c < lanes; ++c)
            out[x * lanes + c] = uchar(division.of(sums[x * lanes + c] + total / 2));
    }
}

// 16-bit grey becomes 8-bit grey, the 64-bit formats 32-bit with or without alpha, anything else
// by whether it has alpha; Format_Invalid stays so callers can refuse it.
QImage::Format AreaReduction::reducibleFormat(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return QImage::Format_Invalid;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_RGB32:
    case QImage::Format_RGBX64:
        return QImage::Format_RGB32;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    default:
        return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    }
}

// Row y in the layout reducibleFormat names: the scan line itself when already there, else
// converted into row or band. The caller keeps row, band and bandStart across calls, so a band
// converted once serves the rows after it; the pointer holds until the next call.
const uchar *AreaReduction::reducibleRow(const QImage &image, int y, std::vector<uchar> &row, QImage &band,
                                         int &bandStart)
{
    const int width = image.width();
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image.constScanLine(y);
    case QImage::Format_Grayscale16: {
        row.resize(size_t(width));
        const auto *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = uchar(to8(in[x]));
        return row.data();
    }
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: {
        const bool opaque = image.format() == QImage::Format_RGBX64;
        const bool alreadyPremultiplied = image.format() == QImage::Format_RGBA64_Premultiplied;
        row.resize(size_t(width) * 4);
        // Four 16-bit samples a pixel, red first, in the machine's byte order.
        const auto *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        // qRgba packs a pixel the way Format_RGB32 and Format_ARGB32_Premultiplied store it in
        // memory.
        auto *line = reinterpret_cast<QRgb *>(row.data());
        for (int x = 0; x < width; ++x, in += 4) {
            const uint a = opaque ? 255u : to8(in[3]);
            uint r = to8(in[0]), g = to8(in[1]), b = to8(in[2]);
            if (!opaque && !alreadyPremultiplied) {
                r = premultiplied(r, a);
                g = premultiplied(g, a);
                b = premultiplied(b, a);
            }
            line[x] = qRgba(int(r), int(g), int(b), int(a));
        }
        return row.data();
    }
    default:
        break;
    }
    // Any other layout: its 8-bit colours as Qt reads them (palette and 1-bit pictures through
    // their colour table), a band of rows of about a mebibyte at a time, premultiplied here.
    if (band.isNull() || y < bandStart || y >= bandStart + band.height()) {
        constexpr qint64 kBandBytes = 1 << 20;
        // About a mebibyte of 32-bit rows, at least one and no more than the rows left: a width of
        // 4000 gives 65 rows.
        const int rows = int(std::clamp<qint64>(kBandBytes / (qint64(width) * 4), 1, image.height() - y));
        band = image.copy(0, y, width, rows)
                   .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        bandStart = y;
        if (band.isNull())
            return nullptr;
    }
    const auto *in = reinterpret_cast<const QRgb *>(band.constScanLine(y - bandStart));
    // An opaque band is returned as it is; an alpha band is not premultiplied, so it is
    // premultiplied into row.
    if (band.format() == QImage::Format_RGB32)
        return reinterpret_cast<const uchar *>(in);
    row.resize(size_t(width) * 4);
    auto *line = reinterpret_cast<QRgb *>(row.data());
    for (int x = 0; x < width; ++x) {
        const uint a = uint(qAlpha(in[x]));
        line[x] = qRgba(int(premultiplied(uint(qRed(in[x])), a)), int(premultiplied(uint(qGreen(in[x])), a)),
                        int(premultiplied(uint(qBlue(in[x])), a)), int(a));
    }
    return row.data();
}

QImage AreaReduction::reducible(const QImage &image)
{
    const QImage::Format format = reducibleFormat(image);
    // Already reducible, or invalid: the image is returned unchanged; an allocation failure below
    // gives a null image.
    if (format == QImage::Format_Invalid || image.format() == format)
        return image;
    QImage out(image.width(), image.height(), format);
    if (out.isNull())
        return {};
    const size_t rowBytes = size_t(image.width()) * size_t(lanesOf(format));
    std::vector<uchar> row;
    QImage band;
    int bandStart = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = reducibleRow(image, y, row, band, bandStart);
        if (!line)
            return {};
        std::memcpy(out.scanLine(y), line, rowBytes);
    }
    return out;
}

void AreaReduction::addRows(const QImage &image)
{
    // A picture of another width or reducing to another layout is ignored, leaving the rows fed so
    // far.
    if (!valid_ || image.width() != columnPixels_ || reducibleFormat(image) != result_.format())
        return;
    std::vector<uchar> row;
    QImage band;
    int bandStart = 0;
    for (int y = 0; y < image.height() && nextSourceRow_ < rowAxis_.sourcePixels; ++y) {
        const uchar *line = reducibleRow(image, y, row, band, bandStart);
        if (!line)
            return; // out of memory: the result stays null
        addRow(line);
    }
}

QImage AreaReduction::reduced(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // The same size needs no averaging, only the conversion to a reducible layout.
    if (image.size() == size)
        return reducible(image);
    AreaReduction reduction(ReductionAxis::plain(image.width(), size.width()),
                            ReductionAxis::plain(image.height(), size.height()), reducibleFormat(image));
    if (!reduction.isValid())
        return {};
    reduction.addRows(image);
    return reduction.result();
}

} // namespace platform::imaging
