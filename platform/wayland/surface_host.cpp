// The program's surfaces: buffers, damage, sizes and the pointer over them.
#include "surface_host.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <wayland-client.h>

#include "commit_trace.h"
#include "connection.h"
#include "shm_buffer.h"

namespace platform::wayland {

struct WaylandSurfaceHost::Surface final : RoleEvents {
    WaylandSurfaceHost* host = nullptr;
    SurfaceId id = 0;
    SurfaceListener* listener = nullptr;
    wl_surface* surface = nullptr;
    std::unique_ptr<RoleSurface> role;
    int wantWidth = 1;  // the kit's size, in its pixels
    int wantHeight = 1;
    bool shown = false;  // the first commit went out
    bool configured = false;
    uint32_t askedWidth = 0;  // the logical size last asked for
    uint32_t askedHeight = 0;
    uint32_t givenWidth = 0;  // the last configure's logical size; 0: ours to choose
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

    void OnRoleConfigure(uint32_t width, uint32_t height) override {
        host->OnConfigure(*this, width, height);
    }
    void OnRoleClosed() override { host->OnClosed(*this); }
};

namespace {

using Surface = WaylandSurfaceHost::Surface;

// The answer to the sync that follows a size request: every configure the
// compositor made for that request came before it.
void SizeAnswered(void* data, wl_callback* callback, uint32_t) {
    auto* s = static_cast<Surface*>(data);
    s->host->OnSizeAnswered(*s, callback);
}
const wl_callback_listener kSizeAnsweredListener = {SizeAnswered};

uint32_t Logical(int pixels, int scale) {
    return static_cast<uint32_t>((std::max(1, pixels) + scale - 1) / scale);
}

}  // namespace

WaylandSurfaceHost::WaylandSurfaceHost(Connection& connection, std::unique_ptr<SurfaceRole> role)
    : connection_(connection), role_(std::move(role)), scale_(connection.Scale()) {
    std::lock_guard lock(connection_.Lock());
    connection_.TheSeat().SetPointerSink(this);
}

WaylandSurfaceHost::~WaylandSurfaceHost() {
    std::vector<SurfaceId> open;
    {
        std::lock_guard lock(connection_.Lock());
        connection_.TheSeat().SetPointerSink(nullptr);
        for (const auto& entry : surfaces_)
            open.push_back(entry.first);
    }
    for (SurfaceId id : open)
        CloseSurface(id);
    std::lock_guard lock(connection_.Lock());
    role_.reset();
}

WaylandSurfaceHost::Surface* WaylandSurfaceHost::Find(SurfaceId id) {
    auto found = surfaces_.find(id);
    return found == surfaces_.end() ? nullptr : found->second.get();
}

WaylandSurfaceHost::Surface* WaylandSurfaceHost::FindByWlSurface(wl_surface* surface) {
    if (!surface)
        return nullptr;
    for (auto& entry : surfaces_) {
        if (entry.second->surface == surface)
            return entry.second.get();
    }
    return nullptr;
}

FontSpec WaylandSurfaceHost::DefaultFont() {
    FontSpec fontSpec;
    fontSpec.family = "sans-serif";
    fontSpec.sizePoints = 8.0;
    fontSpec.dpi = 96.0 * scale_;
    return fontSpec;
}

// ---- the pointer

void WaylandSurfaceHost::OnPointerEnter(wl_surface* surface, double x, double y) {
    pointerFocus_ = FindByWlSurface(surface);
    pointerX_ = x * scale_;
    pointerY_ = y * scale_;
    if (pointerFocus_ && pointerFocus_->listener)
        pointerFocus_->listener->OnPointerMotion(static_cast<float>(pointerX_), static_cast<float>(pointerY_),
                                                 PointerTransit::Entered);
}

// A null surface: the seat lost its pointer.
void WaylandSurfaceHost::OnPointerLeave(wl_surface* surface) {
    Surface* left = surface ? FindByWlSurface(surface) : pointerFocus_;
    if (left && left == pointerFocus_ && left->listener)
        left->listener->OnPointerMotion(static_cast<float>(pointerX_), static_cast<float>(pointerY_),
                                        PointerTransit::Exited);
    pointerFocus_ = nullptr;
}

void WaylandSurfaceHost::OnPointerMotion(double x, double y) {
    pointerX_ = x * scale_;
    pointerY_ = y * scale_;
    if (pointerFocus_ && pointerFocus_->listener)
        pointerFocus_->listener->OnPointerMotion(static_cast<float>(pointerX_), static_cast<float>(pointerY_),
                                                 PointerTransit::Inside);
}

void WaylandSurfaceHost::OnPointerButton(uint32_t serial, uint32_t button, uint32_t state) {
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

SurfaceId WaylandSurfaceHost::CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) {
    std::lock_guard lock(connection_.Lock());
    auto s = std::make_unique<Surface>();
    s->host = this;
    s->listener = listener;
    s->wantWidth = std::max(1, surfaceSpec.frame.width);
    s->wantHeight = std::max(1, surfaceSpec.frame.height);
    s->askedWidth = Logical(s->wantWidth, scale_);
    s->askedHeight = Logical(s->wantHeight, scale_);
    Surface* raw = s.get();
    for (ShmBuffer& b : s->buffers)
        b.released = [this, raw] { OnBufferRelease(*raw); };
    s->surface = wl_compositor_create_surface(connection_.Compositor());
    wl_surface_set_buffer_scale(s->surface, scale_);
    connection_.Sent(2);
    RoleSpec asked;
    asked.x = std::max(0, surfaceSpec.frame.x) / scale_;
    asked.y = std::max(0, surfaceSpec.frame.y) / scale_;
    asked.width = s->askedWidth;
    asked.height = s->askedHeight;
    asked.title = surfaceSpec.title;
    s->role = role_->Give(s->surface, asked, s.get());
    const SurfaceId id = nextSurface_++;
    s->id = id;
    surfaces_.emplace(id, std::move(s));
    connection_.Flush();
    return id;
}

void WaylandSurfaceHost::ShowSurface(SurfaceId id) {
    std::lock_guard lock(connection_.Lock());
    Surface* s = Find(id);
    if (!s || s->shown || !s->role)
        return;
    // The first commit carries no buffer: the compositor answers with a configure.
    s->shown = true;
    connection_.Sent();
    wl_surface_commit(s->surface);
    AwaitSize(*s);
    connection_.Flush();
}

void WaylandSurfaceHost::ResizeSurface(SurfaceId id, int width, int height) {
    std::lock_guard lock(connection_.Lock());
    Surface* s = Find(id);
    if (!s || !s->role)
        return;
    s->wantWidth = std::max(1, width);
    s->wantHeight = std::max(1, height);
    const uint32_t w = Logical(s->wantWidth, scale_), h = Logical(s->wantHeight, scale_);
    if (w == s->askedWidth && h == s->askedHeight)
        return;
    s->askedWidth = w;
    s->askedHeight = h;
    s->role->SetSize(w, h);
    if (s->shown) {
        // Paints wait for the configure that answers this size.
        connection_.Sent();
        wl_surface_commit(s->surface);
        AwaitSize(*s);
    }
    connection_.Flush();
}

void WaylandSurfaceHost::CloseSurface(SurfaceId id) {
    std::lock_guard lock(connection_.Lock());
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
    s.role.reset();
    wl_surface_destroy(s.surface);
    connection_.Sent(3);
    surfaces_.erase(found);
    connection_.Flush();
}

void WaylandSurfaceHost::Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                                 PixelRect area) {
    if (!pixels || width <= 0 || height <= 0 || stride < width)
        return;
    std::lock_guard lock(connection_.Lock());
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
void WaylandSurfaceHost::Commit(Surface& s) {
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
        if (!MakeBuffer(connection_.Shm(), *free, bufferWidth, bufferHeight))
            return;
        connection_.Sent(3);
    }
    PixelRect damage = s.damage;
    if (s.shadowWidth < bufferWidth || s.shadowHeight < bufferHeight)
        damage = Union(damage, {0, 0, bufferWidth, bufferHeight});  // the padding follows the edges
    if (free->allStale)
        CopyArea(s.shadow, s.shadowWidth, s.shadowHeight, *free, {0, 0, bufferWidth, bufferHeight});
    else
        CopyArea(s.shadow, s.shadowWidth, s.shadowHeight, *free, Union(free->stale, damage));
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
    connection_.Sent(3);
    s.hasDamage = false;
    s.damage = {};
    connection_.Flush();
    if (CommitTraceAsked())  // once the commit is on its way
        TraceCommit(s.shadow.data(), s.shadowWidth, s.shadowWidth, s.shadowHeight);
}

// A size request went out (or the first commit): paints wait until the
// compositor has answered it, which the sync after it tells.
void WaylandSurfaceHost::AwaitSize(Surface& s) {
    if (s.sizeAnswer)
        wl_callback_destroy(s.sizeAnswer);
    connection_.Sent();
    s.sizeAnswer = wl_display_sync(connection_.Display());
    wl_callback_add_listener(s.sizeAnswer, &kSizeAnsweredListener, &s);
    s.awaitingConfigure = true;
}

void WaylandSurfaceHost::OnConfigure(Surface& s, uint32_t width, uint32_t height) {
    s.configured = true;
    s.givenWidth = width;
    s.givenHeight = height;
    if (s.awaitingConfigure)
        return;  // the sync's answer decides; a later configure may follow this one
    TakeGivenSize(s);
    Commit(s);
    connection_.Flush();
}

void WaylandSurfaceHost::OnSizeAnswered(Surface& s, wl_callback* callback) {
    if (callback != s.sizeAnswer)
        return;
    wl_callback_destroy(callback);
    s.sizeAnswer = nullptr;
    s.awaitingConfigure = false;
    if (s.configured)
        TakeGivenSize(s);
    Commit(s);
    connection_.Flush();
}

// The compositor's size, when it is not the one asked for, becomes the
// surface's size and is reported, so the kit draws at it (0: the size is ours
// to choose, and we keep the one we asked for). Afterwards the whole surface
// is shown again.
void WaylandSurfaceHost::TakeGivenSize(Surface& s) {
    const uint32_t width = s.givenWidth ? s.givenWidth : s.askedWidth;
    const uint32_t height = s.givenHeight ? s.givenHeight : s.askedHeight;
    if (width != s.askedWidth || height != s.askedHeight) {
        s.askedWidth = width;
        s.askedHeight = height;
        s.wantWidth = static_cast<int>(width) * scale_;
        s.wantHeight = static_cast<int>(height) * scale_;
        if (s.listener)
            s.listener->OnResized(s.wantWidth, s.wantHeight);
    }
    if (!s.hasDamage && s.shadowWidth > 0) {
        s.damage = {0, 0, s.shadowWidth, s.shadowHeight};
        s.hasDamage = true;
    }
}

void WaylandSurfaceHost::OnClosed(Surface& s) {
    if (s.listener)
        s.listener->OnCloseRequest();
}

void WaylandSurfaceHost::OnBufferRelease(Surface& s) {
    Commit(s);
}

}  // namespace platform::wayland
