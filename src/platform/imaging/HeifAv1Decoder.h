#pragma once

// libheif's decoder of AV1 (AVIF, and HEIF files whose pictures are AV1), in place of the one it
// brings: that one asks dav1d for a thread per processor, and a reader starts no thread, so dav1d
// could not open. This one decodes on the calling thread. Internal to platform/imaging.

namespace platform::imaging {

// Hands libheif the decoder, ahead of its own; called once, after heif_init.
void registerHeifAv1Decoder();

} // namespace platform::imaging
