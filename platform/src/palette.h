// The kit's 8-bit palette: a 6 x 6 x 6 colour cube and greys, with one index
// kept for transparency.
#pragma once

#include <cstdint>

#include "kit/types.h"

namespace platform {
// The 256 colours, as 0xAARRGGBB; the transparent index has alpha 0.
const uint32_t* Palette();
// Index of the palette colour nearest to an opaque 0xRRGGBB.
uint8 NearestPaletteIndex(uint32_t rgb);
}  // namespace platform
