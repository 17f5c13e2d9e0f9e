// The role of a surface on compositors with zwlr_layer_shell_v1 (the wlroots
// ones, phoc): a layer surface on the overlay layer (namespace "trelin"),
// above every window on every workspace, anchored top-left with the frame's
// position as its margins, reserving no space and never taking the keyboard.
#pragma once

#include <memory>

#include "surface_role.h"

struct zwlr_layer_shell_v1;

namespace platform::wayland {

class Connection;

class LayerShellRole final : public SurfaceRole {
public:
    static constexpr const char* kGlobal = "zwlr_layer_shell_v1";
    // Binds the global (before Start); null when it is not offered.
    static std::unique_ptr<LayerShellRole> Bind(Connection& connection);
    ~LayerShellRole() override;

    std::unique_ptr<RoleSurface> Give(wl_surface* surface, const RoleSpec& asked,
                                      RoleEvents* events) override;

private:
    LayerShellRole(Connection& connection, zwlr_layer_shell_v1* shell);

    Connection& connection_;
    zwlr_layer_shell_v1* shell_;
};

}  // namespace platform::wayland
