// Pixmap icons: GetGeometry says the depth and size, GetImage the pixels, in
// the server's own image format, which xcb-image decodes.
#include "icons.h"

#include <xcb/xcb_icccm.h>
#include <xcb/xcb_image.h>

#include <cstdlib>
#include <memory>

namespace platform::x11 {
namespace {

// Turns the icon pixmap and mask named in a WM_HINTS reply into an ARGB image. PixmapIconFromHints
// picks out the two pixmap ids, and ReadPixmapIcon then fetches the pixmap and, if there is one,
// the mask, each with a geometry request followed by an image request. The geometry has to come
// first, because its depth and size decide the format and extent asked of GetImage. Any failed
// step gives nothing, so no partly read icon reaches the caller.
struct Geometry {
    uint8_t depth = 0;
    uint16_t width = 0, height = 0;
};

struct Image {
    // The image points into the reply's data, so both travel together; moving the struct keeps
    // those pointers valid because the heap blocks stay put.
    std::unique_ptr<xcb_image_t, decltype(&xcb_image_destroy)> image{nullptr, &xcb_image_destroy};
    Reply<xcb_get_image_reply_t> reply{nullptr, &free};  // owns the image's data
};

std::optional<Geometry> GeometryOf(xcb_connection_t* conn, xcb_drawable_t drawable,
                                   RequestCounters counters) {
    ++*counters.requests;
    auto reply = Answer(conn, xcb_get_geometry_reply, xcb_get_geometry(conn, drawable), *counters.errors);
    // The cap also bounds the reply: 512 by 512 at 32 bits per pixel is 1 MiB.
    if (!reply || reply->width < 1 || reply->height < 1 || reply->width > kMaxPixmapIconSide ||
        reply->height > kMaxPixmapIconSide)
        return std::nullopt;
    return Geometry{reply->depth, reply->width, reply->height};
}

std::optional<Image> ImageOf(xcb_connection_t* conn, xcb_drawable_t drawable, const Geometry& g,
                             RequestCounters counters) {
    // A bitmap as one plane; deeper pixmaps as whole pixels.
    const uint8_t format = g.depth == 1 ? XCB_IMAGE_FORMAT_XY_PIXMAP : XCB_IMAGE_FORMAT_Z_PIXMAP;
    const uint32_t planes = g.depth == 1 ? 1u : ~0u;
    ++*counters.requests;
    Image out;
    out.reply =
        Answer(conn, xcb_get_image_reply,
               xcb_get_image(conn, format, drawable, 0, 0, g.width, g.height, planes), *counters.errors);
    // The pixmap can change hands between the two requests, and the format was chosen for the
    // earlier depth.
    if (!out.reply || out.reply->depth != g.depth)
        return std::nullopt;
    const int length = xcb_get_image_data_length(out.reply.get());
    if (length <= 0)
        return std::nullopt;
    // Checks that the data holds the whole image, else gives null.
    out.image.reset(xcb_image_create_native(conn, g.width, g.height, static_cast<xcb_image_format_t>(format),
                                            g.depth, nullptr, static_cast<uint32_t>(length),
                                            xcb_get_image_data(out.reply.get())));
    if (!out.image)
        return std::nullopt;
    return out;
}

const xcb_visualtype_t* RootVisual(const xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
    }
    return nullptr;
}

// One channel of a true-colour pixel, widened or narrowed to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
    // Needed before the shift count, as __builtin_ctz is undefined for 0.
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t max = mask >> shift;
    // Scales by the channel's own maximum, so full intensity becomes 255 at any width: with mask
    // 0xF800 the shift is 11 and max 31, and a field of 16 gives 16 * 255 / 31 = 131.
    return ((pixel & mask) >> shift) * 255u / max;
}

}  // namespace

std::optional<PixmapIcon> PixmapIconFromHints(xcb_get_property_reply_t* reply) {
    if (!reply)
        return std::nullopt;
    xcb_icccm_wm_hints_t hints{};
    if (!xcb_icccm_get_wm_hints_from_reply(&hints, reply))
        return std::nullopt;
    // Without its flag bit the field means nothing, whatever value it holds.
    if (!(hints.flags & XCB_ICCCM_WM_HINT_ICON_PIXMAP) || hints.icon_pixmap == XCB_NONE)
        return std::nullopt;
    PixmapIcon icon;
    icon.pixmap = hints.icon_pixmap;
    if (hints.flags & XCB_ICCCM_WM_HINT_ICON_MASK)
        icon.mask = hints.icon_mask;
    return icon;
}

std::optional<ArgbImage> ReadPixmapIcon(xcb_connection_t* conn, const xcb_screen_t* screen,
                                        const PixmapIcon& icon, RequestCounters counters) {
    const std::optional<Geometry> geometry = GeometryOf(conn, icon.pixmap, counters);
    // A pixmap carries no visual of its own, so deeper pixels can only be decoded with the root
    // visual's masks, which fit the root depth alone.
    if (!geometry || (geometry->depth != 1 && geometry->depth != screen->root_depth))
        return std::nullopt;
    // From here on a null visual means a bitmap.
    const xcb_visualtype_t* visual = geometry->depth == 1 ? nullptr : RootVisual(screen);
    if (geometry->depth != 1 && (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                                             visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)))
        return std::nullopt;
    const std::optional<Image> pixels = ImageOf(conn, icon.pixmap, *geometry, counters);
    if (!pixels)
        return std::nullopt;
    std::optional<Geometry> maskGeometry;
    std::optional<Image> mask;
    // An unreadable mask drops the whole icon rather than showing it unmasked.
    if (icon.mask != XCB_NONE) {
        maskGeometry = GeometryOf(conn, icon.mask, counters);
        if (!maskGeometry || maskGeometry->depth != 1)
            return std::nullopt;
        mask = ImageOf(conn, icon.mask, *maskGeometry, counters);
        if (!mask)
            return std::nullopt;
    }
    ArgbImage image;
    image.width = geometry->width;
    image.height = geometry->height;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // Mask and pixmap share their top left corner, unscaled: a mask 32 wide over a pixmap 48
        // wide leaves columns 32 to 47 transparent. The extent is tested before the mask pixel is
        // fetched, which keeps that read inside the mask.
        for (int x = 0; x < image.width; ++x) {
            const uint32_t value = xcb_image_get_pixel(pixels->image.get(), x, y);
            uint32_t argb;
            if (!visual)
                argb = value ? 0xFF000000u : 0xFFFFFFFFu;
            else
                argb = 0xFF000000u | Channel(value, visual->red_mask) << 16 |
                       Channel(value, visual->green_mask) << 8 | Channel(value, visual->blue_mask);
            // Outside the mask's extent counts as outside the mask.
            if (mask && (x >= maskGeometry->width || y >= maskGeometry->height ||
                         !xcb_image_get_pixel(mask->image.get(), x, y)))
                argb = 0;
            image.pixels[static_cast<size_t>(y) * image.width + x] = argb;
        }
    }
    return image;
}

}  // namespace platform::x11
