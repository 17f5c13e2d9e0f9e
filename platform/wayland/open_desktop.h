// The Wayland desktop, opened for the program: on $WAYLAND_DISPLAY (else the
// default socket), as the kind named (empty: the first the compositor
// offers), or one line on standard error that says what is missing and
// status 1.
#pragma once

#include <memory>
#include <string>

#include "desktop.h"

namespace platform::wayland {

std::unique_ptr<Desktop> OpenDesktop(const std::string& kind = "");

// Whether `name` is one of the Wayland kinds (desktop_kinds.h), and all of
// their names, "wlroots" or "wlroots, kde", for the chooser's refusal.
bool IsWaylandKind(const std::string& name);
std::string WaylandKindNames();

}  // namespace platform::wayland
