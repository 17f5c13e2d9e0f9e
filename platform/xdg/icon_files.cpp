// Reading icon files: PNG through cairo, SVG through librsvg. Files are read
// into memory first, within a cap, from a descriptor opened without blocking
// (a FIFO named by an entry must not hang us) and checked to be a regular
// file; a PNG's claimed size is checked before cairo allocates for it.
//
// librsvg is loaded the first time an SVG is drawn, not at start: with what
// it brings (libxml2, ICU, gdk-pixbuf) it is about 3 MiB of the resident set,
// and most sessions find every icon they draw as a window's own or a PNG.
#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "xdg.h"

namespace platform::xdg {
namespace {

std::optional<std::vector<unsigned char>> ReadBounded(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<unsigned char>> out;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= kMaxIconFileBytes) {
        std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);  // a file that shrank meanwhile is read as it is now
        if (!bytes.empty())
            out = std::move(bytes);
    }
    close(fd);
    return out;
}

// cairo's ARGB32 is premultiplied; ArgbImage is not.
std::optional<ArgbImage> FromSurface(cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (w < 1 || h < 1 || w > kMaxIconFileSide || h > kMaxIconFileSide ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
        return std::nullopt;
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data)
        return std::nullopt;
    ArgbImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t px = row[x];
            const uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : px >> 24;
            uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            if (a > 0 && a < 255) {
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            }
            image.pixels[static_cast<size_t>(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct PngSource {
    const std::vector<unsigned char>* bytes;
    size_t at = 0;
};

cairo_status_t ReadFromMemory(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<PngSource*>(closure);
    if (source->bytes->size() - source->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, source->bytes->data() + source->at, length);
    source->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<ArgbImage> ReadPngFile(const std::string& path) {
    const auto bytes = ReadBounded(path);
    // The signature, then IHDR (length 13, "IHDR", width, height) first.
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!bytes || bytes->size() < 33 || std::memcmp(bytes->data(), kSignature, 8) != 0 ||
        std::memcmp(bytes->data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const uint32_t w = BigEndian32(bytes->data() + 16), h = BigEndian32(bytes->data() + 20);
    if (w < 1 || h < 1 || w > static_cast<uint32_t>(kMaxIconFileSide) ||
        h > static_cast<uint32_t>(kMaxIconFileSide))
        return std::nullopt;
    PngSource source{&*bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadFromMemory, &source);
    auto image = FromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

namespace {

// The two calls of librsvg's that drawing an SVG needs, once it is loaded;
// null when it could not be (then no SVG is drawn).
struct Rsvg {
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
};

const Rsvg* LoadedRsvg() {
    static const Rsvg rsvg = [] {
        Rsvg r;
        // Never closed: its types stay registered with GObject for the
        // life of the process.
        void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return r;
        r.newFromData =
            reinterpret_cast<decltype(r.newFromData)>(dlsym(library, "rsvg_handle_new_from_data"));
        r.renderDocument =
            reinterpret_cast<decltype(r.renderDocument)>(dlsym(library, "rsvg_handle_render_document"));
        if (r.newFromData == nullptr || r.renderDocument == nullptr)
            r = Rsvg{};
        return r;
    }();
    return rsvg.newFromData != nullptr ? &rsvg : nullptr;
}

}  // namespace

std::optional<ArgbImage> RenderSvgFile(const std::string& path, int size) {
    if (size < 1 || size > kMaxIconFileSide)
        return std::nullopt;
    const auto bytes = ReadBounded(path);
    if (!bytes)
        return std::nullopt;
    const Rsvg* rsvg = LoadedRsvg();
    if (rsvg == nullptr)
        return std::nullopt;
    // From memory, with no base file: references to other files are not followed.
    GError* error = nullptr;
    RsvgHandle* handle = rsvg->newFromData(bytes->data(), bytes->size(), &error);
    if (!handle) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<ArgbImage> image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
    if (rsvg->renderDocument(handle, cr, &viewport, &error))
        image = FromSurface(surface);
    g_clear_error(&error);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return image;
}

}  // namespace platform::xdg
