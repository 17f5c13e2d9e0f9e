// The role a surface of ours plays on the compositor: how it is placed and
// stacked. The surface host does the same for every role (buffers, damage,
// sizes, the pointer); a role only makes the role's objects, passes sizes on
// and reports the compositor's answers. Today's role is the overlay layer of
// zwlr_layer_shell_v1 (layer_shell_role.h); a compositor without it gets
// another role that suits its window list (xdg_toplevel, with KDE's
// org_kde_plasma_surface where KWin offers it).
//
// Threads: every call, and every call back into RoleEvents, runs with the
// connection's lock held (the event thread, or a kit thread in the host).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_surface;

namespace platform::wayland {

// Where and how large the kit wants the surface, in logical pixels.
struct RoleSpec {
    int x = 0;
    int y = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    std::string title;
};

// What a role reports back; the host implements it.
class RoleEvents {
public:
    virtual ~RoleEvents() = default;
    // The compositor's configure, already acknowledged: the logical size it
    // gives, 0 for a side that is ours to choose.
    virtual void OnRoleConfigure(uint32_t width, uint32_t height) = 0;
    // The compositor asks us to close the surface.
    virtual void OnRoleClosed() = 0;
};

// One surface's role objects; destroying it destroys them (before the surface).
class RoleSurface {
public:
    virtual ~RoleSurface() = default;
    // The logical size wanted from the next commit on.
    virtual void SetSize(uint32_t width, uint32_t height) = 0;
};

class SurfaceRole {
public:
    virtual ~SurfaceRole() = default;
    // Gives `surface` (new, nothing committed yet) the role. Null when the
    // role cannot be given (the host then has no surface to show).
    virtual std::unique_ptr<RoleSurface> Give(wl_surface* surface, const RoleSpec& asked,
                                              RoleEvents* events) = 0;
};

}  // namespace platform::wayland
