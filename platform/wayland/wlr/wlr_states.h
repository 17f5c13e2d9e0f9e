// zwlr_foreign_toplevel_handle_v1's state array as the window mirror's flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "window_mirror.h"

namespace platform::wayland {

// The values of the state enum that matter here.
inline constexpr uint32_t kWlrStateMinimized = 1;
inline constexpr uint32_t kWlrStateActivated = 2;

// A state array as a compositor sends it: any values, any count.
inline WindowFlags FlagsOfWlrStates(const uint32_t* values, size_t count, bool hasParent) {
    WindowFlags flags;
    flags.hasParent = hasParent;
    for (size_t i = 0; i < count; ++i) {
        flags.minimized = flags.minimized || values[i] == kWlrStateMinimized;
        flags.activated = flags.activated || values[i] == kWlrStateActivated;
    }
    return flags;
}

}  // namespace platform::wayland
