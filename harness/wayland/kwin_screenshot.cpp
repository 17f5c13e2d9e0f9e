// Reads a rectangle of KWin's screen through its screenshot D-Bus interface
// and writes it to standard output as a binary PPM, as grim does on the
// wlroots compositors:
//   kwin_screenshot X Y WIDTH HEIGHT
// It runs on KWin's session bus ($DBUS_SESSION_BUS_ADDRESS) as KWin's user,
// and KWin must let it (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1). KWin answers
// the call first and then writes the pixels into the pipe it was handed, so
// a thread of ours reads the pipe while the call waits. Status 1 and one line
// on standard error when there is no picture.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// QImage's formats KWin may answer with: RGB32, ARGB32 and premultiplied
// ARGB32, all one native 0xAARRGGBB word a pixel.
constexpr uint32_t kRgb32 = 4;
constexpr uint32_t kArgb32Premultiplied = 6;

int Fail(const std::string& why) {
    std::fprintf(stderr, "kwin_screenshot: %s\n", why.c_str());
    return 1;
}

uint32_t Number(GVariant* results, const char* key) {
    uint32_t value = 0;
    if (!g_variant_lookup(results, key, "u", &value)) {
        int32_t signedValue = 0;
        if (g_variant_lookup(results, key, "i", &signedValue) && signedValue > 0)
            value = static_cast<uint32_t>(signedValue);
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return Fail("usage: kwin_screenshot X Y WIDTH HEIGHT");
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return Fail("a size of 1 to 8192 pixels");

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        return Fail(std::string("no session bus: ") + (error ? error->message : "?"));
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return Fail("no pipe");
    std::string data;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<size_t>(n));
    });
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipeFds[1], 1);  // takes the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        g_variant_new("(iiuua{sv}h)", x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                      &options, 0),
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 20000, fds, nullptr, nullptr, &error);
    // Our copy of the write end goes, so the reader meets the end once KWin closes its own.
    g_object_unref(fds);
    reader.join();
    if (!reply)
        return Fail(std::string("CaptureArea: ") + (error ? error->message : "?"));
    GVariant* results = g_variant_get_child_value(reply, 0);
    const uint32_t gotWidth = Number(results, "width");
    const uint32_t gotHeight = Number(results, "height");
    const uint32_t stride = Number(results, "stride");
    const uint32_t format = Number(results, "format");
    g_variant_unref(results);
    g_variant_unref(reply);
    g_object_unref(bus);
    if (format < kRgb32 || format > kArgb32Premultiplied)
        return Fail("an unknown pixel format " + std::to_string(format));
    if (gotWidth == 0 || gotHeight == 0 || gotWidth > 8192 || gotHeight > 8192 || stride < gotWidth * 4 ||
        data.size() < static_cast<size_t>(stride) * gotHeight)
        return Fail("a picture of " + std::to_string(gotWidth) + " x " + std::to_string(gotHeight) + ", " +
                    std::to_string(data.size()) + " bytes");

    std::string out = "P6\n" + std::to_string(gotWidth) + " " + std::to_string(gotHeight) + "\n255\n";
    out.reserve(out.size() + static_cast<size_t>(gotWidth) * gotHeight * 3);
    for (uint32_t row = 0; row < gotHeight; ++row) {
        for (uint32_t column = 0; column < gotWidth; ++column) {
            uint32_t pixel;
            std::memcpy(&pixel, data.data() + static_cast<size_t>(row) * stride + column * 4, 4);
            out.push_back(static_cast<char>(pixel >> 16 & 0xFF));
            out.push_back(static_cast<char>(pixel >> 8 & 0xFF));
            out.push_back(static_cast<char>(pixel & 0xFF));
        }
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
