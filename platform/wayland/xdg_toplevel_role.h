// The role of a surface as a plain xdg_toplevel, for compositors that place
// and stack our window through something of their own (GNOME Shell through
// trelin's extension): a toplevel with the app id of trelin's installed
// desktop entry, the kit's title, and its size as both its least and its
// greatest, so that the compositor neither resizes nor maximises it. No
// decorations are asked for. `placed` is told the position the kit wants
// once the toplevel exists, for whoever places it.
#pragma once

#include <functional>
#include <memory>

#include "surface_role.h"

struct xdg_wm_base;

namespace platform::wayland {

class Connection;

class XdgToplevelRole final : public SurfaceRole {
public:
    static constexpr const char* kGlobal = "xdg_wm_base";
    static constexpr const char* kAppId = "trelin";  // data/trelin.desktop
    using Placed = std::function<void(int x, int y)>;
    // Binds the global (before Start); null when it is not offered.
    static std::unique_ptr<XdgToplevelRole> Bind(Connection& connection, Placed placed);
    ~XdgToplevelRole() override;

    std::unique_ptr<RoleSurface> Give(wl_surface* surface, const RoleSpec& asked,
                                      RoleEvents* events) override;

private:
    XdgToplevelRole(Connection& connection, xdg_wm_base* base, Placed placed);

    Connection& connection_;
    xdg_wm_base* base_;
    Placed placed_;
};

}  // namespace platform::wayland
