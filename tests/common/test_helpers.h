// Small helpers the kit's and the program's tests share: cases that print as
// their labels, pixel sets read back from a frame buffer, solid images, the
// sim desktop's box test face and opaque colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "desktop.h"
#include "src/frame_buffer.h"

namespace trelin_test {

// Test cases print as their labels. GoogleTest finds PrintTo next to the
// case's type, so a test file brings it in with `using trelin_test::PrintTo;`
// in the namespace of its cases.
template <typename Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Pixel positions as {x, y}.
using Pixels = std::set<std::pair<int, int>>;

// A buffer of one colour with nothing marked changed.
inline platform::FrameBuffer FilledBuffer(int width, int height, uint32_t fill) {
    platform::FrameBuffer buffer;
    buffer.Resize(width, height, fill);
    buffer.TakeDirty();
    return buffer;
}

// Every pixel of the buffer that is not `background`.
inline Pixels PixelsOtherThan(const platform::FrameBuffer& buffer, uint32_t background) {
    Pixels other;
    for (int y = 0; y < buffer.Height(); ++y) {
        for (int x = 0; x < buffer.Width(); ++x) {
            if (buffer.Pixel(x, y) != background)
                other.insert({x, y});
        }
    }
    return other;
}

// The pixels of the rectangle from (x0, y0) to (x1, y1), both corners included.
inline Pixels Block(int x0, int y0, int x1, int y1) {
    Pixels block;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            block.insert({x, y});
    }
    return block;
}

inline platform::ArgbImage Solid(int width, int height, uint32_t argb) {
    return {width, height, std::vector<uint32_t>(size_t(width) * height, argb)};
}

// The sim desktop's box face with the given metrics.
inline platform::FontSpec TestFont(float ascent, float descent) {
    platform::FontSpec font;
    font.testFont = true;
    font.testAscent = ascent;
    font.testDescent = descent;
    return font;
}

}  // namespace trelin_test
