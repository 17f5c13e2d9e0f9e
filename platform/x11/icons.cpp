// Theme and generic icons. PNGs are read with cairo, whose ARGB32 surfaces are
// premultiplied, so pixels are divided back out for ArgbImage.
#include "icons.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform::x11 {
namespace {

constexpr int kThemeSideMax = 1024;

std::optional<ArgbImage> ReadPng(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    std::optional<ArgbImage> out;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface);
        const int h = cairo_image_surface_get_height(surface);
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        if (w > 0 && h > 0 && w <= kThemeSideMax && h <= kThemeSideMax &&
            (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
            const int stride = cairo_image_surface_get_stride(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            ArgbImage image;
            image.width = w;
            image.height = h;
            image.pixels.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const uint32_t* row =
                    reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = 0; x < w; ++x) {
                    uint32_t px = row[x];
                    uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : px >> 24;
                    uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
                    if (a > 0 && a < 255) {
                        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
                    }
                    image.pixels[static_cast<size_t>(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
                }
            }
            out = std::move(image);
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace

std::optional<ArgbImage> ThemeIcon(const std::string& executable, const std::string& iconRoot,
                                   const std::string& pixmapRoot) {
    const size_t slash = executable.rfind('/');
    const std::string name = slash == std::string::npos ? executable : executable.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48"}) {
        if (auto icon = ReadPng(iconRoot + "/hicolor/" + size + "/apps/" + name + ".png"))
            return icon;
    }
    return ReadPng(pixmapRoot + "/" + name + ".png");
}

ArgbImage GenericIcon() {
    constexpr uint32_t kClear = 0x00000000, kFrame = 0xFF404040, kBar = 0xFF3060C0, kBody = 0xFFF0F0F0;
    ArgbImage image;
    image.width = 16;
    image.height = 16;
    image.pixels.assign(256, kClear);
    for (int y = 1; y <= 14; ++y) {
        for (int x = 1; x <= 14; ++x) {
            uint32_t c = kBody;
            if (x == 1 || x == 14 || y == 1 || y == 14)
                c = kFrame;
            else if (y <= 4)
                c = kBar;
            image.pixels[static_cast<size_t>(y) * 16 + x] = c;
        }
    }
    return image;
}

}  // namespace platform::x11
