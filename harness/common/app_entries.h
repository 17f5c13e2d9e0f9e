// Desktop entries the Wayland tests' app ids find (or fail to find), written
// into a folder the test owns: XDG_DATA_HOME is ROOT/data, the program an
// entry runs is ROOT/bin/tl, the icon one entry names is a flat green PNG.
#pragma once

#include <sys/stat.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace trelin_test {

// The app ids, and what each stands for.
inline const char* const kNamedAppId = "org.trelin.Named";      // entry: Exec=ROOT/bin/tl, Icon=the green PNG
inline const char* const kNamedProgram = "tl";                  // its Exec program's leaf
inline const char* const kBrokenAppId = "org.trelin.Broken";    // an entry of garbage bytes
inline const char* const kBadExecAppId = "org.trelin.BadExec";  // an entry whose program does not exist
inline const char* const kNoEntryAppId = "org.trelin.NoEntry";  // no entry at all
inline constexpr uint32_t kEntryIconColour = 0x00C000;          // the green PNG's colour (RGB)

// Not a key file: bytes that are not UTF-8, a NUL inside a group name, an
// unclosed quote, an icon that is a device.
inline const std::string kBrokenEntry = [] {
    const char bytes[] = "\xFF\xFE[Desktop Entry\0\nExec=\"unclosed\nIcon=/dev/zero\n\x80\x80";
    return std::string(bytes, sizeof bytes - 1);
}();

inline bool WriteAppEntries(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(root + "/bin", error);
    fs::create_directories(root + "/data/applications", error);
    auto write = [](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    };
    bool ok = write(root + "/bin/tl", "#!/bin/sh\nexit 0\n") && chmod((root + "/bin/tl").c_str(), 0755) == 0;
    ok = ok && write(root + "/data/applications/org.trelin.Named.desktop",
                     "[Desktop Entry]\nType=Application\nName=Named\nExec=" + root +
                         "/bin/tl --option %U\nIcon=" + root + "/green.png\n");
    ok = ok && write(root + "/data/applications/org.trelin.Broken.desktop", kBrokenEntry);
    ok = ok && write(root + "/data/applications/org.trelin.BadExec.desktop",
                     "[Desktop Entry]\nType=Application\nName=Bad\nExec=" + root +
                         "/bin/missing-program\nIcon=" + root + "/green.png\n");
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(png);
    cairo_set_source_rgb(cr, 0, 0xC0 / 255.0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ok = ok && cairo_surface_write_to_png(png, (root + "/green.png").c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(png);
    return ok;
}

}  // namespace trelin_test
