// xdg toplevels made panels by the Plasma shell.
#include "plasma_shell_role.h"

#include <wayland-client.h>

#include "connection.h"
#include "plasma-shell-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {

namespace {

// Makes a wl_surface an xdg toplevel and has the Plasma shell turn it into a panel. Bind needs
// both globals and gives up unless it gets the two; Give builds the chain of xdg_surface, toplevel
// and Plasma surface inside a PanelSurface, which is the listeners' data for as long as it lives.
// A configure arrives in two parts, the toplevel's size first and the xdg_surface's serial after
// it, and only the second is acknowledged and passed on to RoleEvents.
constexpr uint32_t kShellVersion = 8;
constexpr uint32_t kWmBaseVersion = 1;
constexpr uint32_t kSkipSwitcherSince = 5;
constexpr uint32_t kTakesFocusSince = 4;

class PanelSurface final : public RoleSurface {
public:
    PanelSurface(Connection& connection, RoleEvents* events) : connection_(connection), events_(events) {}
    ~PanelSurface() override {
        connection_.Sent(3);
        if (plasma)
            org_kde_plasma_surface_destroy(plasma);
        // The toplevel goes before its xdg_surface: xdg-shell makes it a protocol error to destroy
        // an xdg_surface whose role object still exists, and such an error ends the whole
        // connection.
        xdg_toplevel_destroy(toplevel);
        xdg_surface_destroy(xdgSurface);
    }
    void SetSize(uint32_t width, uint32_t height) override {
        connection_.Sent(2);
        // Equal limits leave one possible size. Both are double-buffered state, so they take
        // effect with the surface's next commit and not at this call.
        xdg_toplevel_set_min_size(toplevel, static_cast<int32_t>(width), static_cast<int32_t>(height));
        xdg_toplevel_set_max_size(toplevel, static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    // Only stores the size, for OnConfigure to report when the serial ends the sequence. A
    // configure of 300 by -1 is kept as 300 by 0, where 0 leaves that side to the client.
    void OnToplevelConfigure(int32_t width, int32_t height) {
        // Negative sizes are a compositor's error: ours to choose, as 0 is.
        givenWidth_ = width > 0 ? static_cast<uint32_t>(width) : 0;
        givenHeight_ = height > 0 ? static_cast<uint32_t>(height) : 0;
    }
    void OnConfigure(uint32_t serial) {
        connection_.Sent();
        xdg_surface_ack_configure(xdgSurface, serial);
        events_->OnRoleConfigure(givenWidth_, givenHeight_);
    }
    void OnClose() { events_->OnRoleClosed(); }

    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    org_kde_plasma_surface* plasma = nullptr;

private:
    Connection& connection_;
    RoleEvents* events_;
    uint32_t givenWidth_ = 0;
    uint32_t givenHeight_ = 0;
};

void SurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    static_cast<PanelSurface*>(data)->OnConfigure(serial);
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    static_cast<PanelSurface*>(data)->OnToplevelConfigure(width, height);
}
void ToplevelClose(void* data, xdg_toplevel*) {
    static_cast<PanelSurface*>(data)->OnClose();
}
// These two events belong to later versions of xdg_wm_base than the one bound, so they do not
// arrive. They are filled in all the same, since libwayland aborts on an event whose handler is
// null.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
xdg_toplevel_listener MakeToplevelListener() {
    xdg_toplevel_listener l{};
    l.configure = ToplevelConfigure;
    l.close = ToplevelClose;
    l.configure_bounds = ToplevelBounds;
    l.wm_capabilities = ToplevelCapabilities;
    return l;
}
const xdg_toplevel_listener kToplevelListener = MakeToplevelListener();

// The pong has to carry the ping's own serial, or the compositor may take the program for hung.
// The data here is the Connection and not the role, as the listener is added before the role
// exists.
void WmBasePing(void* data, xdg_wm_base* base, uint32_t serial) {
    static_cast<Connection*>(data)->Sent();
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {WmBasePing};

}  // namespace

std::unique_ptr<PlasmaShellRole> PlasmaShellRole::Bind(Connection& connection) {
    // Asked before binding anything, so that a compositor with only one of the two globals leaves
    // nothing to undo.
    if (!connection.Offers(kGlobal) || !connection.Offers(kWmBase))
        return nullptr;
    auto* shell =
        static_cast<org_kde_plasma_shell*>(connection.Bind(&org_kde_plasma_shell_interface, kShellVersion));
    auto* wmBase = static_cast<xdg_wm_base*>(connection.Bind(&xdg_wm_base_interface, kWmBaseVersion));
    if (!shell || !wmBase) {
        // Either bind can still fail by itself; the one that succeeded is released here, since no
        // role will own it.
        if (shell)
            org_kde_plasma_shell_destroy(shell);
        if (wmBase)
            xdg_wm_base_destroy(wmBase);
        return nullptr;
    }
    xdg_wm_base_add_listener(wmBase, &kWmBaseListener, &connection);
    return std::unique_ptr<PlasmaShellRole>(new PlasmaShellRole(connection, wmBase, shell));
}

PlasmaShellRole::PlasmaShellRole(Connection& connection, xdg_wm_base* wmBase, org_kde_plasma_shell* shell)
    : connection_(connection), wmBase_(wmBase), shell_(shell) {}

PlasmaShellRole::~PlasmaShellRole() {
    std::lock_guard lock(connection_.Lock());
    org_kde_plasma_shell_destroy(shell_);
    // xdg_wm_base may be destroyed only when no xdg_surface made from it is left, so every
    // PanelSurface has to be gone before the role is.
    xdg_wm_base_destroy(wmBase_);
}

std::unique_ptr<RoleSurface> PlasmaShellRole::Give(wl_surface* surface, const RoleSpec& asked,
                                                   RoleEvents* events) {
    auto role = std::make_unique<PanelSurface>(connection_, events);
    role->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, surface);
    xdg_surface_add_listener(role->xdgSurface, &kSurfaceListener, role.get());
    role->toplevel = xdg_surface_get_toplevel(role->xdgSurface);
    xdg_toplevel_add_listener(role->toplevel, &kToplevelListener, role.get());
    xdg_toplevel_set_title(role->toplevel, asked.title.c_str());
    xdg_toplevel_set_app_id(role->toplevel, "trelin");
    role->SetSize(asked.width, asked.height);
    // Everything the shell surface says comes before the first commit.
    role->plasma = org_kde_plasma_shell_get_surface(shell_, surface);
    org_kde_plasma_surface_set_role(role->plasma, ORG_KDE_PLASMA_SURFACE_ROLE_PANEL);
    org_kde_plasma_surface_set_panel_behavior(role->plasma,
                                              ORG_KDE_PLASMA_SURFACE_PANEL_BEHAVIOR_WINDOWS_GO_BELOW);
    org_kde_plasma_surface_set_position(role->plasma, asked.x, asked.y);
    org_kde_plasma_surface_set_skip_taskbar(role->plasma, 1);
    connection_.Sent(10);
    // The Plasma surface has the version of the shell it came from, and a request newer than that
    // version is a protocol error. With version 4 the focus request is sent and the switcher one
    // is not; with version 3 neither is.
    const uint32_t version = org_kde_plasma_shell_get_version(shell_);
    if (version >= kSkipSwitcherSince) {
        connection_.Sent();
        org_kde_plasma_surface_set_skip_switcher(role->plasma, 1);
    }
    if (version >= kTakesFocusSince) {
        connection_.Sent();
        org_kde_plasma_surface_set_panel_takes_focus(role->plasma, 0);
    }
    return role;
}

}  // namespace platform::wayland
