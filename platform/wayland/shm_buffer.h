// Shared-memory buffers for our surfaces: XRGB8888, which every compositor
// takes, each in a memfd of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "desktop.h"

struct wl_shm;
struct wl_buffer;

namespace platform::wayland {

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;  // mapped, width * height
    size_t bytes = 0;
    int width = 0;  // in buffer pixels
    int height = 0;
    bool busy = false;               // the compositor holds it
    PixelRect stale{};               // what it lacks of the current frame
    bool allStale = true;            // it holds nothing of the current frame
    std::function<void()> released;  // told when the compositor lets it go
};

// A new buffer of width x height in place of whatever `b` held (3 requests);
// false when no memory could be had.
bool MakeBuffer(wl_shm* shm, ShmBuffer& b, int width, int height);
void FreeBuffer(ShmBuffer& b);

// Copies `area` of a frame (shadowWidth x shadowHeight pixels) into the
// buffer. Buffer pixels beyond the frame (its size rounded up to the scale)
// repeat the frame's last column and row.
void CopyArea(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight, ShmBuffer& b,
              PixelRect area);

// `area` clipped to a width x height frame.
PixelRect Clip(const PixelRect& area, int width, int height);
// The union of two rectangles (an empty one adds nothing).
PixelRect Union(const PixelRect& a, const PixelRect& b);

}  // namespace platform::wayland
