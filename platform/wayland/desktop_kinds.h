// The Wayland desktops trelin can run on, told apart by what the compositor
// offers: each kind is a window-list source and the surface role that suits
// it, and names what it needs. The first kind whose needs are all met runs;
// TRELIN_DESKTOP=<name> asks for one by name.
//
//   wlroots  zwlr_foreign_toplevel_manager_v1 + zwlr_layer_shell_v1 (overlay)
//   plasma   org_kde_plasma_window_management + org_kde_plasma_shell (a panel
//            xdg_toplevel), else zwlr_layer_shell_v1
//   gnome    trelin's GNOME Shell extension on the session bus + xdg_wm_base
//            (a plain toplevel, which the extension places and keeps above)
//
// A new kind is one more entry in the table in desktop_kinds.cpp: a name, what
// it lacks on a given compositor (globals, a D-Bus name), and how to make its
// source and its role on the connection before it starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mirrored_source.h"
#include "surface_role.h"

namespace platform::wayland {

class Connection;

struct WaylandKind {
    const char* name;  // as TRELIN_DESKTOP names it
    const char* what;  // a few words for the refusal: "for wlroots' window list"
    // What the compositor lacks of what this kind needs; empty: it can run.
    std::vector<std::string> (*missing)(const Connection& connection);
    // Its source and its role, bound on the connection before it starts;
    // null when what they need is not there.
    std::unique_ptr<MirroredSource> (*source)(Connection& connection);
    std::unique_ptr<SurfaceRole> (*role)(Connection& connection);
    // When this kind's desktop plainly runs but cannot be used (GNOME Shell
    // without trelin's extension): the one line that says so and what to
    // do, which the refusal gives instead of the list of what is missing;
    // null or "": nothing to say.
    std::string (*refusal)(const Connection& connection) = nullptr;
};

// Every kind, in the order they are tried.
const std::vector<WaylandKind>& WaylandKinds();
const WaylandKind* KindNamed(const std::string& name);

// The kind to run: `forced` when not empty (a name of WaylandKinds), else the
// first whose needs are met. Null when none fits; `error` then says what the
// compositor lacks, kind by kind.
const WaylandKind* ChooseKind(const Connection& connection, const std::string& forced, std::string* error);

}  // namespace platform::wayland
