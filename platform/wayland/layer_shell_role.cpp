// Layer surfaces on the overlay layer.
#include "layer_shell_role.h"

#include <algorithm>

#include <wayland-client.h>

#include "connection.h"
#include "layer_shell.h"

namespace platform::wayland {

namespace {

// Puts a wl_surface on the overlay layer and reports its configures and its closing to the caller.
// Bind takes the global and makes the role; Give then creates a layer surface, wraps it in a
// LayerSurface and registers that object as the listener's data, through which the C callbacks get
// back to OnConfigure and OnClosed. Give sends the initial state but no commit, which is left to
// its caller.
constexpr uint32_t kLayerShellVersion = 4;

class LayerSurface final : public RoleSurface {
public:
    LayerSurface(Connection& connection, zwlr_layer_surface_v1* layer, RoleEvents* events)
        : connection_(connection), layer_(layer), events_(events) {}
    ~LayerSurface() override {
        connection_.Sent();
        zwlr_layer_surface_v1_destroy(layer_);
    }
    void SetSize(uint32_t width, uint32_t height) override {
        connection_.Sent();
        zwlr_layer_surface_v1_set_size(layer_, width, height);
    }
    void OnConfigure(uint32_t serial, uint32_t width, uint32_t height) {
        connection_.Sent();
        // Acknowledged before the events object hears of it: the protocol wants the ack ahead of
        // the commit that answers the configure, and that commit may come from inside
        // OnRoleConfigure.
        zwlr_layer_surface_v1_ack_configure(layer_, serial);
        events_->OnRoleConfigure(width, height);
    }
    void OnClosed() { events_->OnRoleClosed(); }

private:
    Connection& connection_;
    zwlr_layer_surface_v1* layer_;
    RoleEvents* events_;
};

void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
    static_cast<LayerSurface*>(data)->OnConfigure(serial, width, height);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<LayerSurface*>(data)->OnClosed();
}
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

}  // namespace

std::unique_ptr<LayerShellRole> LayerShellRole::Bind(Connection& connection) {
    auto* shell = static_cast<zwlr_layer_shell_v1*>(
        connection.Bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion));
    if (!shell)
        return nullptr;
    return std::unique_ptr<LayerShellRole>(new LayerShellRole(connection, shell));
}

LayerShellRole::LayerShellRole(Connection& connection, zwlr_layer_shell_v1* shell)
    : connection_(connection), shell_(shell) {}

LayerShellRole::~LayerShellRole() {
    std::lock_guard lock(connection_.Lock());
    zwlr_layer_shell_v1_destroy(shell_);
}

std::unique_ptr<RoleSurface> LayerShellRole::Give(wl_surface* surface, const RoleSpec& asked,
                                                  RoleEvents* events) {
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        shell_, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "trelin");
    auto role = std::make_unique<LayerSurface>(connection_, layer, events);
    // The listener keeps this bare address, which stays the same when the unique_ptr is returned.
    // The object has to live as long as the proxy, so its destructor is what destroys the proxy.
    zwlr_layer_surface_v1_add_listener(layer, &kLayerListener, role.get());
    zwlr_layer_surface_v1_set_size(layer, asked.width, asked.height);
    zwlr_layer_surface_v1_set_anchor(layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // The order is top, right, bottom, left. Only top and left are anchored, so these two margins
    // are the position: asked x 40 and y -5 give left 40 and top 0.
    zwlr_layer_surface_v1_set_margin(layer, std::max(0, asked.y), 0, 0, std::max(0, asked.x));
    zwlr_layer_surface_v1_set_exclusive_zone(layer, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Counts the six requests made above; one added to this method has to raise the number.
    connection_.Sent(6);
    return role;
}

}  // namespace platform::wayland
