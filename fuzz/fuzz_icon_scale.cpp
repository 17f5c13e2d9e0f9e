// Icon scaling over images whose claimed size need not match their pixels.
// Input: width and height (little-endian int32 each, so negative and huge
// sides come up), the target side (one byte), then the pixels. Side bytes
// below 248 give the sides in use (0 to 39); the last eight give the edges
// (-1, 0, 48, 64, 128, 255, 257 past the cap, 256 the cap), which are kept
// rare because large sides are slow.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "kit/bitmap.h"
#include "src/icon_scale.h"

using platform::ArgbImage;

namespace {

uint32_t Channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xff;
}

// Every output channel is a weighted average of the source's, so it lies
// within the source's range (colour over the pixels that show at all;
// an area with no alpha at all gets colour 0).
void CheckWithinSourceRange(const ArgbImage& source, size_t count, const ArgbImage& scaled) {
    uint32_t low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = source.pixels[i];
        for (int c = 0; c < 4; ++c) {
            if (c < 3 && Channel(pixel, 24) == 0)
                continue;
            low[c] = std::min(low[c], Channel(pixel, 8 * c));
            high[c] = std::max(high[c], Channel(pixel, 8 * c));
        }
    }
    for (uint32_t pixel : scaled.pixels) {
        const uint32_t alpha = Channel(pixel, 24);
        FUZZ_CHECK(alpha >= low[3] && alpha <= high[3]);
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = Channel(pixel, 8 * c);
            FUZZ_CHECK(v == 0 || (v >= low[c] && v <= high[c]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    ArgbImage image;
    image.width = in.I32();
    image.height = in.I32();
    const uint8_t sideByte = in.Byte();
    static constexpr int kEdgeSides[] = {-1, 0, 48, 64, 128, 255, 257, 256};
    const int side = sideByte < 248 ? sideByte % 40 : kEdgeSides[sideByte - 248];
    image.pixels.resize(in.RestSize() / 4);
    if (!image.pixels.empty())
        std::memcpy(image.pixels.data(), in.Rest(), image.pixels.size() * 4);
    // Keep the vector exactly as long as its data, so ASan sees a read past it.
    image.pixels.shrink_to_fit();

    const bool sane = side >= 1 && side <= platform::kMaxIconTargetSide && image.width >= 1 &&
                      image.height >= 1 && image.width <= platform::kMaxIconSourceSide &&
                      image.height <= platform::kMaxIconSourceSide &&
                      uint64_t(image.width) * uint64_t(image.height) <= image.pixels.size();

    const std::optional<ArgbImage> scaled = platform::ScaleIcon(image, side);
    FUZZ_CHECK(scaled.has_value() == sane);
    if (scaled) {
        FUZZ_CHECK(scaled->width == side && scaled->height == side);
        FUZZ_CHECK(scaled->pixels.size() == size_t(side) * size_t(side));
        CheckWithinSourceRange(image, size_t(image.width) * size_t(image.height), *scaled);

        // A solid image of the same size scales to the same solid colour.
        const uint32_t solid = image.pixels[0] | 0x01000000u;
        ArgbImage flat{image.width, image.height,
                       std::vector<uint32_t>(size_t(image.width) * size_t(image.height), solid)};
        const std::optional<ArgbImage> flatScaled = platform::ScaleIcon(flat, side);
        FUZZ_CHECK(flatScaled.has_value());
        for (uint32_t pixel : flatScaled->pixels)
            FUZZ_CHECK(pixel == solid);
    }

    // The palette lookup scans all 256 colours per pixel, so it is tried at
    // small sides only (and wherever the image is refused).
    if (sane && side > 48)
        return 0;
    const std::optional<std::vector<uint8_t>> indices = platform::IconToPalette(image, side);
    FUZZ_CHECK(indices.has_value() == sane);
    if (!indices)
        return 0;
    FUZZ_CHECK(indices->size() == size_t(side) * size_t(side));
    // Opaque wherever the scaled alpha is at least one half; below that,
    // opaque only for a thin stroke, which needs some ink in its area.
    for (size_t i = 0; i < indices->size(); ++i) {
        const uint32_t alpha = scaled->pixels[i] >> 24;
        const bool clear = (*indices)[i] == B_TRANSPARENT_MAGIC_CMAP8;
        if (alpha >= 128)
            FUZZ_CHECK(!clear);
        if (alpha == 0)
            FUZZ_CHECK(clear);
    }
    return 0;
}
