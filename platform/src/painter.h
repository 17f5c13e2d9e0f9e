// Pixel primitives on a FrameBuffer: lines, filled rectangles and 8-bit
// bitmaps, clipped to the buffer, with what they change marked dirty.
//
// The coordinate rule: a float coordinate names the pixel it rounds to,
// halves up (PixelOf). Rectangles include their edges and lines both end
// points. Work is bounded by the buffer's size, whatever the coordinates.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frame_buffer.h"
#include "kit/bitmap.h"
#include "kit/types.h"

namespace platform {

inline constexpr int kFarPixel = 1 << 24;

// The pixel a coordinate names: floor(c + 0.5), held within +-2^24 so that
// absurd or non-finite input stays far outside any buffer without overflow.
// Inline: a paint asks it a few times for every call.
inline int PixelOf(float c) {
    const float shifted = c + 0.5f;
    if (!(shifted > -float(kFarPixel)))  // NaN too
        return -kFarPixel;
    if (shifted >= float(kFarPixel))
        return kFarPixel;
    const int truncated = int(shifted);
    return truncated - (float(truncated) > shifted ? 1 : 0);
}

// 0xFFRRGGBB: solid drawing treats every colour as opaque.
constexpr uint32_t OpaqueArgb(rgb_color c) {
    return 0xff000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | uint32_t(c.blue);
}

// The pixels of a bitmap as a painter reads them.
struct BitsView {
    const uint8* bits = nullptr;
    int32 bytesPerRow = 0;
    int32 width = 0;
    int32 height = 0;
    color_space space = B_CMAP8;
};

// Draws in a buffer with an integer origin (a view's frame corner), so that
// callers pass their own coordinates.
class Painter {
public:
    explicit Painter(FrameBuffer& buffer, int originX = 0, int originY = 0)
        : buffer_(buffer), originX_(originX), originY_(originY), clipBottom_(buffer.Height() - 1) {}

    // Draws only rows `top` to `bottom` (buffer rows, both included) from now
    // on: within them every pixel is what drawing unclipped gives.
    void ClipRows(int top, int bottom) {
        clipTop_ = std::max(clipTop_, top);
        clipBottom_ = std::min(clipBottom_, bottom);
    }

    // A one-pixel line covering both end points: exact when horizontal or
    // vertical, Bresenham's pixels otherwise.
    void StrokeLine(BPoint start, BPoint end, uint32_t argb);
    // Every pixel from the rounded left-top to the rounded right-bottom,
    // both included; an inverted rect draws nothing.
    void FillRect(BRect rect, uint32_t argb);
    // A B_CMAP8 (through the palette) or B_RGB32 bitmap, unscaled, its
    // top-left pixel at `leftTop`; transparent pixels are left untouched.
    void DrawBitmap(const BBitmap& bitmap, BPoint leftTop);
    void DrawBits(const BitsView& bits, BPoint leftTop);

private:
    void Span(int x0, int x1, int y, uint32_t argb);  // x0 <= x1, buffer coordinates
    void Plot(int x, int y, uint32_t argb) {
        if (y >= clipTop_ && y <= clipBottom_)
            buffer_.SetPixel(x, y, argb);
    }
    FrameBuffer& buffer_;
    int originX_;
    int originY_;
    int clipTop_ = 0;
    int clipBottom_;
};

}  // namespace platform
