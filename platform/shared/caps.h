// How much of what another program names we keep, the same on every desktop:
// a title cut here on X11 is cut at the same byte on Wayland.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr size_t kTitleMaxBytes = 4096;  // UTF-8 bytes of a window title
inline constexpr size_t kAppIdMaxBytes = 255;   // an app id or WM_CLASS: a desktop id's length at most

}  // namespace platform
