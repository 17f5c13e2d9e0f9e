// The window list of wlroots compositors (sway, labwc, Wayfire, Hyprland,
// river, niri, phoc): zwlr_foreign_toplevel_manager_v1, version 3 at most.
// Each handle's events go into the window mirror (platform/shared), keyed by
// app id: a team is an app id, a toplevel without one a team of its own, and
// a team's identity is what its app id's desktop entry says (app_identity.h).
//
// What it does: titles, app ids, minimised and activated from the state, a
// parent (version 3) as a dialog; bring to front (restore if minimised, then
// activate on our seat) and minimise. What it does not: the press's stamp
// (activate takes only the seat, no xdg-activation token), process ids (the
// protocol names none), icons from the client (it carries none), outputs and
// workspaces (every toplevel is listed), maximised and full-screen.
//
// Threads: the handles' events come on the connection's event thread with its
// lock held; actions take that lock; the mirror is read under its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "app_identity.h"
#include "mirrored_source.h"
#include "wlr_states.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace platform::wayland {

class Connection;

class WlrToplevelSource final : public MirroredSource {
public:
    static constexpr const char* kGlobal = "zwlr_foreign_toplevel_manager_v1";
    // Binds the manager (before the connection starts); null when it is not offered.
    static std::unique_ptr<WlrToplevelSource> Bind(Connection& connection);
    ~WlrToplevelSource() override;

    void BringToFront(int32_t token, const ActionCause& cause) override;
    void Minimize(int32_t token, const ActionCause& cause) override;
    std::optional<ArgbImage> IconFor(int32_t team) override;

    // Called from the protocol's listeners.
    struct Handle;
    void OnToplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void OnTitle(int32_t token, const char* title);
    void OnAppId(int32_t token, const char* appId);
    void OnStates(int32_t token, const uint32_t* values, size_t count);
    void OnParent(int32_t token, bool hasParent);
    void OnDone(int32_t token);
    void OnClosed(int32_t token);

private:
    WlrToplevelSource(Connection& connection, zwlr_foreign_toplevel_manager_v1* manager);

    Connection& connection_;
    zwlr_foreign_toplevel_manager_v1* manager_;
    std::map<int32_t, std::unique_ptr<Handle>> handles_;  // by token, under the connection's lock
    IdentityCache identities_;                            // event thread only
};

}  // namespace platform::wayland
