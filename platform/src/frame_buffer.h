// The pixels a window draws into: 0xAARRGGBB, row by row, with the region
// changed since the desktop was last shown it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "desktop.h"

namespace platform {

class FrameBuffer {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Data() { return pixels_.data(); }
    const uint32_t* Data() const { return pixels_.data(); }
    int Stride() const { return width_; }  // pixels per row

    // New size; what fits of the old content stays, new pixels get `fill`.
    void Resize(int width, int height, uint32_t fill);

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    uint32_t Pixel(int x, int y) const { return Contains(x, y) ? pixels_[size_t(y) * width_ + x] : 0; }
    // Sets one pixel if it lies inside; marks it changed.
    void SetPixel(int x, int y, uint32_t argb);

    // The changed region, as one bounding rectangle.
    void MarkDirty(PixelRect area);
    void MarkAllDirty() { MarkDirty({0, 0, width_, height_}); }
    bool HasDirty() const { return dirty_.width > 0 && dirty_.height > 0; }
    PixelRect TakeDirty();

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
    PixelRect dirty_;
};

}  // namespace platform
