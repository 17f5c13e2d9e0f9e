// The program's own icon as its window's _NET_WM_ICON: 16, 32 and 48 pixels
// a side, rendered from data/trelin.svg when the program is built.
#pragma once

#include <cstdint>
#include <span>

namespace platform::x11 {

std::span<const uint32_t> OwnIconProperty();

}  // namespace platform::x11
