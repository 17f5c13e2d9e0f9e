// Icons that do not come from a window: the freedesktop icon theme's PNG for
// an executable, and the generic application icon drawn by us.
#pragma once

#include <optional>
#include <string>

#include "desktop.h"

namespace platform::x11 {

// The hicolor app icon (16 to 48 pixels) or /usr/share/pixmaps PNG named like
// the executable's leaf. Nothing for names that could escape those folders.
// `roots` replaces the system folders (for tests).
std::optional<ArgbImage> ThemeIcon(const std::string& executable,
                                   const std::string& iconRoot = "/usr/share/icons",
                                   const std::string& pixmapRoot = "/usr/share/pixmaps");

// A 16 x 16 picture of a small window: frame, title bar and body.
ArgbImage GenericIcon();

}  // namespace platform::x11
