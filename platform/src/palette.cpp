// The kit's 8-bit palette: a 6 x 6 x 6 colour cube (indices 0..215), a ramp
// of 39 greys that the cube lacks (216..254), and index 255, transparent.
#include "palette.h"

#include <array>

#include "kit/bitmap.h"

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;  // 216
constexpr int kGreys = 255 - kCubeSize;                             // 39

constexpr uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) {
    return 0xff000000u | r << 16 | g << 8 | b;
}

constexpr std::array<uint32_t, 256> MakePalette() {
    std::array<uint32_t, 256> colours{};
    int i = 0;
    for (int r = 0; r < kCubeLevels; ++r) {
        for (int g = 0; g < kCubeLevels; ++g) {
            for (int b = 0; b < kCubeLevels; ++b)
                colours[i++] = Opaque(r * 51, g * 51, b * 51);
        }
    }
    // Evenly spaced strictly between black and white, which the cube has.
    for (int k = 1; k <= kGreys; ++k) {
        uint32_t v = uint32_t(k * 255 / (kGreys + 1));
        colours[i++] = Opaque(v, v, v);
    }
    colours[B_TRANSPARENT_MAGIC_CMAP8] = 0x00ffffffu;
    return colours;
}

constexpr std::array<uint32_t, 256> kPalette = MakePalette();

}  // namespace

namespace platform {

const uint32_t* Palette() {
    return kPalette.data();
}

uint8 NearestPaletteIndex(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        if (i == B_TRANSPARENT_MAGIC_CMAP8)
            continue;
        const uint32_t c = kPalette[i];
        const int dr = int((c >> 16) & 0xff) - r, dg = int((c >> 8) & 0xff) - g, db = int(c & 0xff) - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return uint8(best);
}

}  // namespace platform
