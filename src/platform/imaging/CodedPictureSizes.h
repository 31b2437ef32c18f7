#pragma once

// What a coded stream states before any of it is decoded: the picture size its sequence headers
// give. libheif hands a HEIF's (HEVC) or an AVIF's (AV1) coded pictures to a decoder, which makes
// its pictures that size, whatever size the file's properties state.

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

// The most an AV1 sequence header (an open bitstream unit, its header first: its type, whether an
// extension byte and a size follow) lets a frame be (max_frame_width_minus_1 + 1 x
// max_frame_height_minus_1 + 1); absent for another unit, or one that ends before it states a
// size. `unit` holds the unit's header and as much of it as is at hand.
std::optional<QSize> av1SequenceSize(const QByteArray &unit);

// The type of the AV1 unit whose header byte is `header`, and the type of a sequence header.
int av1UnitType(char header);
inline constexpr int kAv1SequenceHeader = 1;

} // namespace platform::imaging
