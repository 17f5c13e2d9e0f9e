/*
 * Keeps pixels by row across size changes and folds each change into one clipped rectangle, which
 * TakeDirty hands over and clears.
 */
#include "frame_buffer.h"

namespace platform {

void FrameBuffer::Resize(int width, int height, uint32_t fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<uint32_t> next(size_t(width) * size_t(height), fill);
    for (int y = 0; y < std::min(height, height_); ++y) {
        std::copy_n(pixels_.begin() + size_t(y) * width_, std::min(width, width_),
                    next.begin() + size_t(y) * width);
    }
    pixels_.swap(next);
    width_ = width;
    height_ = height;
    // The old region may reach past the new bounds and MarkDirty would merge with it, so it goes
    // first.
    dirty_ = {};
    MarkAllDirty();
}

void FrameBuffer::SetPixel(int x, int y, uint32_t argb) {
    if (!Contains(x, y))
        return;
    pixels_[size_t(y) * width_ + x] = argb;
    MarkDirty({x, y, 1, 1});
}

void FrameBuffer::MarkDirty(PixelRect area) {
    int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    int x1 = std::min(area.x + area.width, width_), y1 = std::min(area.y + area.height, height_);
    // An area that is empty or wholly outside must not stretch the region.
    if (x1 <= x0 || y1 <= y0)
        return;
    if (!HasDirty()) {
        dirty_ = {x0, y0, x1 - x0, y1 - y0};
        return;
    }
    // Far edges are taken before x and y move: x 2, width 3 joined with 0 to 4 gives x 0, width 5.
    int dx1 = dirty_.x + dirty_.width, dy1 = dirty_.y + dirty_.height;
    dirty_.x = std::min(dirty_.x, x0);
    dirty_.y = std::min(dirty_.y, y0);
    dirty_.width = std::max(dx1, x1) - dirty_.x;
    dirty_.height = std::max(dy1, y1) - dirty_.y;
}

PixelRect FrameBuffer::TakeDirty() {
    PixelRect d = dirty_;
    dirty_ = {};
    return d;
}

}  // namespace platform
