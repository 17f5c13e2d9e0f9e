// A window's pixels read back with GetImage, for the benchmarks that watch a
// window repaint: the bytes compare equal exactly when the picture is the same.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace trelin_bench {

// The raw Z-pixmap bytes of a region of `window`, or nothing when the window
// is gone or the region lies outside it.
inline std::optional<std::string> WindowPixels(xcb_connection_t* conn, xcb_window_t window, int16_t x,
                                               int16_t y, uint16_t width, uint16_t height) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height, ~0u), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    std::string data(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                     static_cast<size_t>(xcb_get_image_data_length(reply)));
    std::free(reply);
    return data;
}

}  // namespace trelin_bench
