// Shared-memory buffers and the copies into them.
#include "shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

namespace platform::wayland {

namespace {

// Makes, fills and frees the memory that surfaces share with the compositor, and does the
// rectangle arithmetic for their damage. MakeBuffer gives the release listener the address of the
// ShmBuffer itself, so the struct must not move while its buffer lives. A release clears busy
// before it calls released, because the host's callback looks for a free buffer at once.
void BufferRelease(void* data, wl_buffer*) {
    auto* b = static_cast<ShmBuffer*>(data);
    b->busy = false;
    if (b->released)
        b->released();
}
const wl_buffer_listener kBufferListener = {BufferRelease};

}  // namespace

PixelRect Clip(const PixelRect& area, int width, int height) {
    const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    const int x1 = std::min(width, area.x + std::max(0, area.width));
    const int y1 = std::min(height, area.y + std::max(0, area.height));
    // An empty result has width 0, which is all that Present tests. {-5, 10, 20, 8} in a 12 x 100
    // frame gives {0, 10, 12, 8}.
    if (x0 >= x1 || y0 >= y1)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    // The bounding box, which may cover pixels neither has: {0, 0, 10, 10} and {20, 5, 10, 10}
    // give {0, 0, 30, 15}.
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

void FreeBuffer(ShmBuffer& b) {
    if (b.buffer)
        wl_buffer_destroy(b.buffer);
    if (b.pixels)
        munmap(b.pixels, b.bytes);
    b.buffer = nullptr;
    b.pixels = nullptr;
    b.busy = false;
    b.width = b.height = 0;
    b.allStale = true;
}

bool MakeBuffer(wl_shm* shm, ShmBuffer& b, int width, int height) {
    // The old buffer goes first, so a failure leaves b empty at size 0 and the next commit tries
    // again.
    FreeBuffer(b);
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    const int fd = memfd_create("trelin-buffer", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // A new memfd has length 0, and touching a mapping past the file's end raises SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer and the mapping keep the memory alive without the pool or the descriptor.
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = static_cast<uint32_t*>(map);
    b.bytes = bytes;
    b.width = width;
    b.height = height;
    b.allStale = true;
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    return true;
}

void CopyArea(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight, ShmBuffer& b,
              PixelRect area) {
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    area = Clip(area, b.width, b.height);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const int sy = std::min(y, frameHeight - 1);
        const uint32_t* src = frame.data() + static_cast<size_t>(sy) * frameWidth;
        uint32_t* dst = b.pixels + static_cast<size_t>(y) * b.width;
        // With a 101-pixel frame in a 102-pixel buffer, an area at x 100 of width 2 copies one
        // pixel, then repeats column 100 in column 101.
        const int inside = std::max(0, std::min(area.x + area.width, frameWidth) - area.x);
        if (inside > 0)
            std::memcpy(dst + area.x, src + area.x, static_cast<size_t>(inside) * 4);
        for (int x = area.x + inside; x < area.x + area.width; ++x)
            dst[x] = src[frameWidth - 1];
    }
}

}  // namespace platform::wayland
