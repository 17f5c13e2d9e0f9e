// Plain xdg_toplevels.
#include "xdg_toplevel_role.h"

#include <wayland-client.h>

#include "connection.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {

namespace {

// Turns a wl_surface into a fixed-size xdg_toplevel and answers the pings of the global it came
// from. XdgToplevelRole holds the global; Give makes the two protocol objects and hands them to a
// Toplevel, which destroys them when it goes. The listeners get that Toplevel as their data
// pointer and pass configure and close on to the caller's RoleEvents.
constexpr uint32_t kWmBaseVersion = 1;

class Toplevel final : public RoleSurface {
public:
    Toplevel(Connection& connection, xdg_surface* surface, xdg_toplevel* toplevel, RoleEvents* events)
        : connection_(connection), surface_(surface), toplevel_(toplevel), events_(events) {}
    // xdg-shell wants the role object gone before its xdg_surface, hence the order.
    ~Toplevel() override {
        connection_.Sent(2);
        xdg_toplevel_destroy(toplevel_);
        xdg_surface_destroy(surface_);
    }
    // To xdg-shell a least or greatest size of 0 means no limit, so a side is fixed only when it
    // is above 0.
    void SetSize(uint32_t width, uint32_t height) override {
        const auto w = static_cast<int32_t>(width);
        const auto h = static_cast<int32_t>(height);
        connection_.Sent(2);
        xdg_toplevel_set_min_size(toplevel_, w, h);
        xdg_toplevel_set_max_size(toplevel_, w, h);
    }
    // A floating toplevel's configured size is only a suggestion (mutter
    // repeats the window's current one), and ours is fixed, least and
    // greatest: the size stays ours to choose.
    void OnSurfaceConfigure(uint32_t serial) {
        connection_.Sent();
        // The ack names the serial of this configure and must precede the commit that answers it,
        // so it goes out before the events object is told.
        xdg_surface_ack_configure(surface_, serial);
        events_->OnRoleConfigure(0, 0);
    }
    void OnClose() { events_->OnRoleClosed(); }

private:
    Connection& connection_;
    xdg_surface* surface_;
    xdg_toplevel* toplevel_;
    RoleEvents* events_;
};

void SurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    static_cast<Toplevel*>(data)->OnSurfaceConfigure(serial);
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

// Size and states are dropped here; the xdg_surface configure that closes the same sequence is the
// one acknowledged.
void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) {
    static_cast<Toplevel*>(data)->OnClose();
}
// Bound at version 1: the later events never come.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void Ping(void* data, xdg_wm_base* base, uint32_t serial) {
    static_cast<Connection*>(data)->Sent();
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kBaseListener = {Ping};

}  // namespace

std::unique_ptr<XdgToplevelRole> XdgToplevelRole::Bind(Connection& connection, Placed placed) {
    auto* base = static_cast<xdg_wm_base*>(connection.Bind(&xdg_wm_base_interface, kWmBaseVersion));
    if (!base)
        return nullptr;
    // The connection is the listener's data, so that Ping can count its pong there.
    xdg_wm_base_add_listener(base, &kBaseListener, &connection);
    return std::unique_ptr<XdgToplevelRole>(new XdgToplevelRole(connection, base, std::move(placed)));
}

XdgToplevelRole::XdgToplevelRole(Connection& connection, xdg_wm_base* base, Placed placed)
    : connection_(connection), base_(base), placed_(std::move(placed)) {}

XdgToplevelRole::~XdgToplevelRole() {
    std::lock_guard lock(connection_.Lock());
    xdg_wm_base_destroy(base_);
}

std::unique_ptr<RoleSurface> XdgToplevelRole::Give(wl_surface* surface, const RoleSpec& asked,
                                                   RoleEvents* events) {
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(base_, surface);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    connection_.Sent(2);
    auto role = std::make_unique<Toplevel>(connection_, xdgSurface, toplevel, events);
    // Both listeners keep the role's raw address. Returning the unique_ptr moves only the pointer,
    // so the address holds until the role destroys both proxies.
    xdg_surface_add_listener(xdgSurface, &kSurfaceListener, role.get());
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, role.get());
    connection_.Sent(2);
    xdg_toplevel_set_app_id(toplevel, kAppId);
    // Titles reach the compositor as they are; the kit's is ours, valid UTF-8.
    xdg_toplevel_set_title(toplevel, asked.title.c_str());
    // Counts its own two requests, so the Sent(2) above covers just app id and title.
    role->SetSize(asked.width, asked.height);
    // Calling an empty std::function would throw, so a caller may pass none.
    if (placed_)
        placed_(asked.x, asked.y);
    return role;
}

}  // namespace platform::wayland
