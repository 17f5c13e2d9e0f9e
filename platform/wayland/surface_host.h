// The program's own surfaces on any Wayland compositor: the surface half of
// the seam over one connection, with a role (surface_role.h) that the desktop
// chose to suit the compositor. The host knows nothing of which window-list
// source runs beside it.
//
// The kit's frame buffer is kept in a shadow copy; a commit copies what a
// shared-memory buffer lacks of it and damages only what changed. A size
// takes effect once the compositor has answered it: the configure the role
// reports, and a sync after the request, which tells that no later configure
// for it is coming. A size the compositor gives that is not the one asked
// for is the kit's (OnResized).
//
// Every surface is made the same way: the look, feel and flags the kit passes
// are those of the program's one floating window, and the title is the role's
// to show or not.
//
// Threads: every call takes the connection's lock; the pointer's and the
// role's events come on the event thread with it held.
#pragma once

#include <map>
#include <memory>

#include "desktop.h"
#include "seat.h"
#include "surface_role.h"

struct wl_callback;

namespace platform::wayland {

class Connection;

class WaylandSurfaceHost final : public SurfaceHost, public PointerSink {
public:
    WaylandSurfaceHost(Connection& connection, std::unique_ptr<SurfaceRole> role);
    ~WaylandSurfaceHost() override;

    SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) override;
    void ShowSurface(SurfaceId id) override;
    void ResizeSurface(SurfaceId id, int width, int height) override;
    void CloseSurface(SurfaceId id) override;
    void Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                 PixelRect area) override;
    FontSpec DefaultFont() override;

    int Scale() const { return scale_; }

    void OnPointerEnter(wl_surface* surface, double x, double y) override;
    void OnPointerLeave(wl_surface* surface) override;
    void OnPointerMotion(double x, double y) override;
    void OnPointerButton(uint32_t serial, uint32_t button, uint32_t state) override;

    // Called from the role's and the callbacks' listeners.
    struct Surface;
    void OnConfigure(Surface& surface, uint32_t width, uint32_t height);
    void OnSizeAnswered(Surface& surface, wl_callback* callback);
    void OnClosed(Surface& surface);
    void OnBufferRelease(Surface& surface);

private:
    void Commit(Surface& surface);
    void AwaitSize(Surface& surface);
    void TakeGivenSize(Surface& surface);
    Surface* Find(SurfaceId id);
    Surface* FindByWlSurface(wl_surface* surface);

    Connection& connection_;
    std::unique_ptr<SurfaceRole> role_;
    const int scale_;
    std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;
    SurfaceId nextSurface_ = 1;
    Surface* pointerFocus_ = nullptr;
    double pointerX_ = 0, pointerY_ = 0;  // in the kit's pixels
};

}  // namespace platform::wayland
