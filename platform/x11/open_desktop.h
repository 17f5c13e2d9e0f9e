// The X11 desktop, opened for the program: on $DISPLAY, or one line on
// standard error and status 1.
#pragma once

#include <memory>

#include "desktop.h"

namespace platform::x11 {

std::unique_ptr<Desktop> OpenDesktop();

}  // namespace platform::x11
