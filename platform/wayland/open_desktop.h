// The Wayland desktop, opened for the program: on $WAYLAND_DISPLAY (else the
// default socket), or one line on standard error that says what is missing
// and status 1.
#pragma once

#include <memory>

#include "desktop.h"

namespace platform::wayland {

std::unique_ptr<Desktop> OpenDesktop();

}  // namespace platform::wayland
