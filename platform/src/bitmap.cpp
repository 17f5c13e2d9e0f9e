// BBitmap: the pixels of an off-screen image, sized from an inclusive rect.
// A rect that is negative, not a number or absurdly large gives an empty,
// invalid bitmap instead of a huge allocation.
#include "kit/bitmap.h"

#include <atomic>
#include <cmath>

#include "live_bitmaps.h"

namespace {

// Largest side we allocate: far above any icon, far below a memory problem
// (4096 x 4096 x 4 bytes is 64 MiB).
constexpr float kMaxSide = 4096.0f;

std::atomic<int64_t> liveBitmaps{0};

// Pixels along one side of an inclusive span, or 0 when it is unusable.
int32 SideOf(float low, float high) {
    float side = high - low + 1.0f;
    if (!std::isfinite(side) || !(side >= 1.0f) || side > kMaxSide)
        return 0;
    return static_cast<int32>(side);
}

}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool, bool) : bounds_(bounds), space_(space) {
    liveBitmaps.fetch_add(1, std::memory_order_relaxed);
    int32 width = SideOf(bounds.left, bounds.right);
    int32 height = SideOf(bounds.top, bounds.bottom);
    if (width == 0 || height == 0)
        return;
    switch (space) {
        case B_CMAP8:
            // Rows padded to whole 32-bit words, as drawing code expects.
            bytesPerRow_ = (width + 3) / 4 * 4;
            bits_.assign(size_t(bytesPerRow_) * size_t(height), B_TRANSPARENT_MAGIC_CMAP8);
            break;
        case B_RGB32:
            bytesPerRow_ = width * 4;
            bits_.assign(size_t(bytesPerRow_) * size_t(height), 0);
            break;
        default:
            return;
    }
    width_ = width;
    height_ = height;
}

BBitmap::BBitmap(const BBitmap& other)
    : bounds_(other.bounds_),
      space_(other.space_),
      width_(other.width_),
      height_(other.height_),
      bytesPerRow_(other.bytesPerRow_),
      bits_(other.bits_) {
    liveBitmaps.fetch_add(1, std::memory_order_relaxed);
}

BBitmap::~BBitmap() {
    liveBitmaps.fetch_sub(1, std::memory_order_relaxed);
}

namespace platform {

int64_t CountLiveBitmaps() {
    return liveBitmaps.load(std::memory_order_relaxed);
}

}  // namespace platform
