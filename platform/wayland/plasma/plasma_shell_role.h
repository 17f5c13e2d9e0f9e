// The role of a surface on KWin: an xdg_toplevel that the Plasma shell's
// surface (org_kde_plasma_surface, offered to every client) makes a panel
// that windows go below, at the frame's position, left out of the taskbar and
// the window switcher, and taking no focus. A click on it leaves the active
// window active (a layer surface on KWin takes the keyboard focus from it,
// whatever its keyboard interactivity says), and a shorter buffer collapses
// it in place. Its size is the buffer's: minimum and maximum are the kit's, so
// KWin offers no resize.
//
// Threads: as every role (surface_role.h).
#pragma once

#include <cstdint>
#include <memory>

#include "surface_role.h"

struct xdg_wm_base;
struct org_kde_plasma_shell;

namespace platform::wayland {

class Connection;

class PlasmaShellRole final : public SurfaceRole {
public:
    static constexpr const char* kGlobal = "org_kde_plasma_shell";
    static constexpr const char* kWmBase = "xdg_wm_base";
    // Binds the shell and xdg_wm_base (before Start); null when either is not offered.
    static std::unique_ptr<PlasmaShellRole> Bind(Connection& connection);
    ~PlasmaShellRole() override;

    std::unique_ptr<RoleSurface> Give(wl_surface* surface, const RoleSpec& asked,
                                      RoleEvents* events) override;

private:
    PlasmaShellRole(Connection& connection, xdg_wm_base* wmBase, org_kde_plasma_shell* shell);

    Connection& connection_;
    xdg_wm_base* wmBase_;
    org_kde_plasma_shell* shell_;
};

}  // namespace platform::wayland
