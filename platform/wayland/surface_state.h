// The Wayland desktop's surfaces, outputs and seat: the state behind them and
// the listeners that feed it. Used by wayland_desktop.cpp and surfaces.cpp only.
#pragma once

#include <cstdint>
#include <vector>

#include "wayland_desktop.h"

namespace platform::wayland {

// One shared-memory buffer of a surface (XRGB8888, which every compositor takes).
struct ShmBuffer {
    WaylandDesktop::Surface* owner = nullptr;
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;  // mapped, width * height
    size_t bytes = 0;
    int width = 0;  // in buffer pixels
    int height = 0;
    bool busy = false;     // the compositor holds it
    PixelRect stale{};     // what it lacks of the current frame
    bool allStale = true;  // it holds nothing of the current frame
};

struct WaylandDesktop::Surface {
    WaylandDesktop* desktop = nullptr;
    SurfaceId id = 0;
    SurfaceListener* listener = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    PixelRect frame;    // as the kit asked, in its pixels
    int wantWidth = 1;  // the kit's size, in its pixels
    int wantHeight = 1;
    bool shown = false;  // the first commit went out
    bool configured = false;
    uint32_t askedWidth = 0;  // the logical size last asked for
    uint32_t askedHeight = 0;
    uint32_t givenWidth = 0;  // the logical size of the last configure
    uint32_t givenHeight = 0;
    bool awaitingConfigure = false;     // a size was asked for and not yet answered
    wl_callback* sizeAnswer = nullptr;  // the sync after the latest size request
    // The current frame as the kit last presented it (kit pixels).
    std::vector<uint32_t> shadow;
    int shadowWidth = 0;
    int shadowHeight = 0;
    PixelRect damage{};  // presented since the last commit, in kit pixels
    bool hasDamage = false;
    ShmBuffer buffers[2];
};

struct WaylandDesktop::Output {
    WaylandDesktop* desktop = nullptr;
    wl_output* proxy = nullptr;
    int scale = 1;
};

void AddSeatListener(wl_seat* seat, WaylandDesktop* desktop);
void AddOutputListener(WaylandDesktop::Output* output);
// The union of two rectangles (an empty one adds nothing).
PixelRect Union(const PixelRect& a, const PixelRect& b);

}  // namespace platform::wayland
