// The kit's windows on Wayland: one layer surface each on the overlay layer
// (namespace "trelin"), anchored top-left with the frame's position as its
// margins, reserving no space and never taking the keyboard. The kit's frame
// buffer is kept in a shadow copy; a commit copies what a shared-memory
// buffer lacks of it and damages only what changed. Sizes take effect after
// the compositor's configure is acknowledged.
//
// Every surface is made the same way: the look, feel and flags the kit passes
// are those of the program's one floating window, and the title is not shown.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

#include "layer_shell.h"
#include "surface_state.h"

namespace platform::wayland {

namespace {

// ---- listeners

void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
    auto* s = static_cast<WaylandDesktop::Surface*>(data);
    s->desktop->OnConfigure(s, serial, width, height);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<WaylandDesktop::Surface*>(data);
    s->desktop->OnLayerClosed(s);
}
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void BufferRelease(void* data, wl_buffer*) {
    auto* b = static_cast<ShmBuffer*>(data);
    b->busy = false;
    b->owner->desktop->OnBufferRelease(b->owner);
}
const wl_buffer_listener kBufferListener = {BufferRelease};

// The answer to the sync that follows a size request: every configure the
// compositor made for that request came before it.
void SizeAnswered(void* data, wl_callback* callback, uint32_t) {
    auto* s = static_cast<WaylandDesktop::Surface*>(data);
    s->desktop->OnSizeAnswered(s, callback);
}
const wl_callback_listener kSizeAnsweredListener = {SizeAnswered};

void SeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
    static_cast<WaylandDesktop*>(data)->OnSeatCapabilities(capabilities);
}
void SeatName(void*, wl_seat*, const char*) {}

void PointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    static_cast<WaylandDesktop*>(data)->OnPointerEnter(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    static_cast<WaylandDesktop*>(data)->OnPointerLeave(surface);
}
void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<WaylandDesktop*>(data)->OnPointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t button, uint32_t state) {
    static_cast<WaylandDesktop*>(data)->OnPointerButton(serial, time, button, state);
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

wl_pointer_listener PointerListener() {
    // Only the events of the version bound (5) are ever sent.
    wl_pointer_listener listener{};
    listener.enter = PointerEnter;
    listener.leave = PointerLeave;
    listener.motion = PointerMotion;
    listener.button = PointerButton;
    listener.axis = PointerAxis;
    listener.frame = PointerFrame;
    listener.axis_source = PointerAxisSource;
    listener.axis_stop = PointerAxisStop;
    listener.axis_discrete = PointerAxisDiscrete;
    return listener;
}
const wl_pointer_listener kPointerListener = PointerListener();

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void* data, wl_output*, int32_t scale) {
    auto* o = static_cast<WaylandDesktop::Output*>(data);
    o->desktop->OnOutputScale(o, scale);
}
wl_output_listener OutputListener() {
    // Only the events of the version bound (2) are ever sent.
    wl_output_listener listener{};
    listener.geometry = OutputGeometry;
    listener.mode = OutputMode;
    listener.done = OutputDone;
    listener.scale = OutputScale;
    return listener;
}
const wl_output_listener kOutputListener = OutputListener();

uint32_t Logical(int pixels, int scale) {
    return static_cast<uint32_t>((std::max(1, pixels) + scale - 1) / scale);
}

// `area` clipped to a width x height frame.
PixelRect Clip(const PixelRect& area, int width, int height) {
    const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    const int x1 = std::min(width, area.x + std::max(0, area.width));
    const int y1 = std::min(height, area.y + std::max(0, area.height));
    if (x0 >= x1 || y0 >= y1)
        return {};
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
    FreeBuffer(b);
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    const int fd = memfd_create("trelin-buffer", MFD_CLOEXEC);
    if (fd < 0)
        return false;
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

// Copies `area` of the shadow into the buffer. Buffer pixels beyond the
// shadow (its size rounded up to the scale) repeat the shadow's last column
// and row.
void CopyArea(const WaylandDesktop::Surface& s, ShmBuffer& b, PixelRect area) {
    if (s.shadowWidth <= 0 || s.shadowHeight <= 0)
        return;
    area = Clip(area, b.width, b.height);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const int sy = std::min(y, s.shadowHeight - 1);
        const uint32_t* src = s.shadow.data() + static_cast<size_t>(sy) * s.shadowWidth;
        uint32_t* dst = b.pixels + static_cast<size_t>(y) * b.width;
        const int inside = std::max(0, std::min(area.x + area.width, s.shadowWidth) - area.x);
        if (inside > 0)
            std::memcpy(dst + area.x, src + area.x, static_cast<size_t>(inside) * 4);
        for (int x = area.x + inside; x < area.x + area.width; ++x)
            dst[x] = src[s.shadowWidth - 1];
    }
}

}  // namespace

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

void AddSeatListener(wl_seat* seat, WaylandDesktop* desktop) {
    static const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};
    wl_seat_add_listener(seat, &kSeatListener, desktop);
}

void AddOutputListener(WaylandDesktop::Output* output) {
    wl_output_add_listener(output->proxy, &kOutputListener, output);
}

void WaylandDesktop::OnOutputScale(Output* output, int32_t scale) {
    // Surfaces keep the scale the font was chosen at; a later change applies to the next start.
    output->scale = std::clamp(scale, 1, 8);
}

void WaylandDesktop::OnSeatCapabilities(uint32_t capabilities) {
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasPointer && !pointer_) {
        ++requests_;
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!hasPointer && pointer_) {
        ++requests_;
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerFocus_ = nullptr;
    }
}

WaylandDesktop::Surface* WaylandDesktop::Find(SurfaceId id) {
    auto found = surfaces_.find(id);
    return found == surfaces_.end() ? nullptr : found->second.get();
}

WaylandDesktop::Surface* WaylandDesktop::FindByWlSurface(wl_surface* surface) {
    if (!surface)
        return nullptr;
    for (auto& entry : surfaces_) {
        if (entry.second->surface == surface)
            return entry.second.get();
    }
    return nullptr;
}

// ---- the pointer

void WaylandDesktop::OnPointerEnter(wl_surface* surface, double x, double y) {
    pointerFocus_ = FindByWlSurface(surface);
    pointerX_ = x * scale_;
    pointerY_ = y * scale_;
    if (pointerFocus_ && pointerFocus_->listener)
        pointerFocus_->listener->OnPointerMotion(static_cast<float>(pointerX_), static_cast<float>(pointerY_),
                                                 PointerTransit::Entered);
}

void WaylandDesktop::OnPointerLeave(wl_surface* surface) {
    Surface* left = FindByWlSurface(surface);
    if (left && left == pointerFocus_ && left->listener)
        left->listener->OnPointerMotion(static_cast<float>(pointerX_), static_cast<float>(pointerY_),
                                        PointerTransit::Exited);
    pointerFocus_ = nullptr;
}

void WaylandDesktop::OnPointerMotion(double x, double y) {
    pointerX_ = x * scale_;
    pointerY_ = y * scale_;
    if (pointerFocus_ && pointerFocus_->listener)
        pointerFocus_->listener->OnPointerMotion(static_cast<float>(pointerX_), static_cast<float>(pointerY_),
                                                 PointerTransit::Inside);
}

void WaylandDesktop::OnPointerButton(uint32_t serial, uint32_t, uint32_t button, uint32_t state) {
    if (state != WL_POINTER_BUTTON_STATE_PRESSED || !pointerFocus_ || !pointerFocus_->listener)
        return;
    int number;
    switch (button) {
        case BTN_LEFT:
            number = 1;
            break;
        case BTN_MIDDLE:
            number = 2;
            break;
        case BTN_RIGHT:
            number = 3;
            break;
        default:
            return;  // side and extra buttons are no presses
    }
    pointerFocus_->listener->OnPointerDown(
        PointerPress{static_cast<float>(pointerX_), static_cast<float>(pointerY_), number, serial});
}

// ---- surfaces

SurfaceId WaylandDesktop::CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) {
    std::lock_guard lock(wlMutex_);
    auto s = std::make_unique<Surface>();
    s->desktop = this;
    s->listener = listener;
    s->frame = surfaceSpec.frame;
    s->wantWidth = std::max(1, surfaceSpec.frame.width);
    s->wantHeight = std::max(1, surfaceSpec.frame.height);
    s->askedWidth = Logical(s->wantWidth, scale_);
    s->askedHeight = Logical(s->wantHeight, scale_);
    for (ShmBuffer& b : s->buffers)
        b.owner = s.get();
    s->surface = wl_compositor_create_surface(compositor_);
    wl_surface_set_buffer_scale(s->surface, scale_);
    s->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell_, s->surface, nullptr,
                                                     ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "trelin");
    zwlr_layer_surface_v1_add_listener(s->layer, &kLayerListener, s.get());
    zwlr_layer_surface_v1_set_size(s->layer, s->askedWidth, s->askedHeight);
    zwlr_layer_surface_v1_set_anchor(s->layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(s->layer, std::max(0, surfaceSpec.frame.y) / scale_, 0, 0,
                                     std::max(0, surfaceSpec.frame.x) / scale_);
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    requests_ += 9;
    const SurfaceId id = nextSurface_++;
    s->id = id;
    surfaces_.emplace(id, std::move(s));
    Flush();
    return id;
}

void WaylandDesktop::ShowSurface(SurfaceId id) {
    std::lock_guard lock(wlMutex_);
    Surface* s = Find(id);
    if (!s || s->shown)
        return;
    // The first commit carries no buffer: the compositor answers with a configure.
    s->shown = true;
    ++requests_;
    wl_surface_commit(s->surface);
    AwaitSize(*s);
    Flush();
}

void WaylandDesktop::ResizeSurface(SurfaceId id, int width, int height) {
    std::lock_guard lock(wlMutex_);
    Surface* s = Find(id);
    if (!s)
        return;
    s->wantWidth = std::max(1, width);
    s->wantHeight = std::max(1, height);
    const uint32_t w = Logical(s->wantWidth, scale_), h = Logical(s->wantHeight, scale_);
    if (w == s->askedWidth && h == s->askedHeight)
        return;
    s->askedWidth = w;
    s->askedHeight = h;
    ++requests_;
    zwlr_layer_surface_v1_set_size(s->layer, w, h);
    if (s->shown) {
        // Paints wait for the configure that answers this size.
        ++requests_;
        wl_surface_commit(s->surface);
        AwaitSize(*s);
    }
    Flush();
}

void WaylandDesktop::CloseSurface(SurfaceId id) {
    std::lock_guard lock(wlMutex_);
    auto found = surfaces_.find(id);
    if (found == surfaces_.end())
        return;
    Surface& s = *found->second;
    if (pointerFocus_ == &s)
        pointerFocus_ = nullptr;
    for (ShmBuffer& b : s.buffers)
        FreeBuffer(b);
    if (s.sizeAnswer)
        wl_callback_destroy(s.sizeAnswer);
    zwlr_layer_surface_v1_destroy(s.layer);
    wl_surface_destroy(s.surface);
    requests_ += 4;
    surfaces_.erase(found);
    Flush();
}

void WaylandDesktop::Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                             PixelRect area) {
    if (!pixels || width <= 0 || height <= 0 || stride < width)
        return;
    std::lock_guard lock(wlMutex_);
    Surface* s = Find(id);
    if (!s)
        return;
    if (s->shadowWidth != width || s->shadowHeight != height) {
        s->shadow.assign(static_cast<size_t>(width) * height, 0);
        s->shadowWidth = width;
        s->shadowHeight = height;
        area = {0, 0, width, height};
        for (ShmBuffer& b : s->buffers)
            b.allStale = true;
    }
    area = Clip(area, width, height);
    if (area.width <= 0)
        return;
    for (int y = area.y; y < area.y + area.height; ++y)
        std::memcpy(s->shadow.data() + static_cast<size_t>(y) * width + area.x,
                    pixels + static_cast<size_t>(y) * stride + area.x, static_cast<size_t>(area.width) * 4);
    s->damage = Union(s->hasDamage ? s->damage : PixelRect{}, area);
    s->hasDamage = true;
    Commit(*s);
}

// Shows the shadow's damage, when the surface is configured for the size the
// kit draws at and a buffer is free; otherwise a configure or a release comes
// back here.
void WaylandDesktop::Commit(Surface& s) {
    if (!s.shown || !s.configured || s.awaitingConfigure || !s.hasDamage)
        return;
    if (Logical(s.shadowWidth, scale_) != s.askedWidth || Logical(s.shadowHeight, scale_) != s.askedHeight)
        return;  // the kit has not drawn at the asked size yet
    const int bufferWidth = static_cast<int>(s.askedWidth) * scale_;
    const int bufferHeight = static_cast<int>(s.askedHeight) * scale_;
    ShmBuffer* free = nullptr;
    for (ShmBuffer& b : s.buffers) {
        if (!b.busy && (!free || (b.width == bufferWidth && b.height == bufferHeight)))
            free = &b;
    }
    if (!free)
        return;
    if (free->width != bufferWidth || free->height != bufferHeight) {
        if (!MakeBuffer(shm_, *free, bufferWidth, bufferHeight))
            return;
        requests_ += 3;
    }
    PixelRect damage = s.damage;
    if (s.shadowWidth < bufferWidth || s.shadowHeight < bufferHeight)
        damage = Union(damage, {0, 0, bufferWidth, bufferHeight});  // the padding follows the edges
    if (free->allStale)
        CopyArea(s, *free, {0, 0, bufferWidth, bufferHeight});
    else
        CopyArea(s, *free, Union(free->stale, damage));
    free->stale = {};
    free->allStale = false;
    for (ShmBuffer& other : s.buffers) {
        if (&other != free && !other.allStale)
            other.stale = Union(other.stale, damage);
    }
    free->busy = true;
    wl_surface_attach(s.surface, free->buffer, 0, 0);
    if (wl_surface_get_version(s.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(s.surface, damage.x, damage.y, damage.width, damage.height);
    } else {
        wl_surface_damage(s.surface, damage.x / scale_, damage.y / scale_, damage.width / scale_ + 2,
                          damage.height / scale_ + 2);
    }
    wl_surface_commit(s.surface);
    requests_ += 3;
    s.hasDamage = false;
    s.damage = {};
    Flush();
}

// A size request went out (or the first commit): paints wait until the
// compositor has answered it, which the sync after it tells.
void WaylandDesktop::AwaitSize(Surface& s) {
    if (s.sizeAnswer)
        wl_callback_destroy(s.sizeAnswer);
    ++requests_;
    s.sizeAnswer = wl_display_sync(display_);
    wl_callback_add_listener(s.sizeAnswer, &kSizeAnsweredListener, &s);
    s.awaitingConfigure = true;
}

void WaylandDesktop::OnConfigure(Surface* s, uint32_t serial, uint32_t width, uint32_t height) {
    ++requests_;
    zwlr_layer_surface_v1_ack_configure(s->layer, serial);
    s->configured = true;
    // 0: the size is ours to choose, and we keep the one we asked for.
    s->givenWidth = width ? width : s->askedWidth;
    s->givenHeight = height ? height : s->askedHeight;
    if (s->awaitingConfigure)
        return;  // the sync's answer decides; a later configure may follow this one
    TakeGivenSize(*s);
    Commit(*s);
    Flush();
}

void WaylandDesktop::OnSizeAnswered(Surface* s, wl_callback* callback) {
    if (callback != s->sizeAnswer)
        return;
    wl_callback_destroy(callback);
    s->sizeAnswer = nullptr;
    s->awaitingConfigure = false;
    if (s->configured)
        TakeGivenSize(*s);
    Commit(*s);
    Flush();
}

// The compositor's size, when it is not the one asked for, becomes the
// surface's size and is reported, so the kit draws at it. Afterwards the
// whole surface is shown again.
void WaylandDesktop::TakeGivenSize(Surface& s) {
    if (s.givenWidth != s.askedWidth || s.givenHeight != s.askedHeight) {
        s.askedWidth = s.givenWidth;
        s.askedHeight = s.givenHeight;
        s.wantWidth = static_cast<int>(s.givenWidth) * scale_;
        s.wantHeight = static_cast<int>(s.givenHeight) * scale_;
        if (s.listener)
            s.listener->OnResized(s.wantWidth, s.wantHeight);
    }
    if (!s.hasDamage && s.shadowWidth > 0) {
        s.damage = {0, 0, s.shadowWidth, s.shadowHeight};
        s.hasDamage = true;
    }
}

void WaylandDesktop::OnLayerClosed(Surface* s) {
    if (s->listener)
        s->listener->OnCloseRequest();
}

void WaylandDesktop::OnBufferRelease(Surface* s) {
    Commit(*s);
}

}  // namespace platform::wayland
