// Icons that X clients draw into pixmaps: WM_HINTS' icon pixmap and mask, as
// older X programs (xlogo, xterm) set them instead of _NET_WM_ICON. Icons
// from files (the theme) and the generic icon come from the xdg module.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "desktop.h"
#include "replies.h"

namespace platform::x11 {

// The largest pixmap side read; bigger pixmaps are no icon.
inline constexpr int kMaxPixmapIconSide = 512;

struct PixmapIcon {
    xcb_pixmap_t pixmap = 0;
    xcb_pixmap_t mask = 0;  // 0: none
};

// The icon pixmap and mask that a WM_HINTS reply names, or nothing (no
// pixmap flag, wrong type, format or length).
std::optional<PixmapIcon> PixmapIconFromHints(xcb_get_property_reply_t* reply);

// The pixmap's pixels with GetImage: depth 1 (set bits black, clear bits
// white) or the screen's depth (a true-colour visual), the mask's clear bits
// transparent. Nothing on any error, another depth, a side over the cap or a
// mask that is not a bitmap: the pixmaps belong to another client and may be
// freed or lie about anything.
std::optional<ArgbImage> ReadPixmapIcon(xcb_connection_t* conn, const xcb_screen_t* screen,
                                        const PixmapIcon& icon, RequestCounters counters);

}  // namespace platform::x11
