#pragma once

// What an HEVC stream states before any of it is decoded: the picture size its sequence parameter
// sets give. libheif hands a HEIF's coded pictures to its HEVC decoder, which makes its pictures
// that size, whatever size the file's properties state.

#include <QByteArray>
#include <QSize>

#include <optional>

namespace platform::imaging {

// The NAL unit type of a sequence parameter set.
inline constexpr int kHevcSequenceParameterSet = 33;

// The type of the NAL unit whose two-byte header is `header`.
int hevcUnitType(const char *header);

// The picture size (pic_width_in_luma_samples x pic_height_in_luma_samples) the sequence parameter
// set `unit` states (the NAL unit, its header first, as stored: with its emulation prevention
// bytes); absent for another unit, or one that ends before it states a size.
std::optional<QSize> hevcSequenceSize(const QByteArray &unit);

} // namespace platform::imaging
