// Icons arrive from a desktop as ARGB pixels of any size and are shown as
// N x N palette indices: scaled by area averaging, then mapped to the
// palette (alpha below one half becomes the transparent index, except where
// a line thinner than a target pixel runs, so line art stays lines).
//
// The image is untrusted: bad sizes, a pixel vector shorter than it claims
// or a size past the cap give std::nullopt, never an out-of-bounds read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "desktop.h"

namespace platform {

// The largest source side we scale; bigger images are refused, so the work
// per icon stays bounded (at most 4096 x 4096 pixels are read).
inline constexpr int kMaxIconSourceSide = 4096;
// The largest target side.
inline constexpr int kMaxIconTargetSide = 256;

// Each target pixel averages the source area it covers, weighted by how
// much of each source pixel it covers; colour is averaged by alpha.
std::optional<ArgbImage> ScaleIcon(const ArgbImage& image, int size);

// ScaleIcon, then each pixel to a palette index: size * size bytes, row by
// row. Opaque where the scaled alpha is at least one half; where it is less,
// transparent unless the source area holds a stroke (ink, opaque source
// pixels, over at least 1/(2s) of it when reduced by s, that is not the
// fringe of a solid neighbour), which takes the area's colour.
std::optional<std::vector<uint8_t>> IconToPalette(const ArgbImage& image, int size);

}  // namespace platform
