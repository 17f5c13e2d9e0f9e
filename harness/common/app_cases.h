// Desktop entries for applications as distributions and sandboxes install
// them, written into a folder the test owns (its data folder is ROOT/data,
// for XDG_DATA_HOME; the programs are ROOT/bin/*, which PATH must list first):
//  - two sandboxed applications whose entries run one launcher
//    (`flatpak run --command=NAME APP_ID`), each with an icon of its own;
//  - an app id that is the program's name while its entry is named by
//    reverse DNS and has no StartupWMClass;
//  - one program under two app ids, each with an entry and an icon.
// Each icon is a flat 16 x 16 PNG of one colour, in the data folder's icons/
// (a base folder of the theme lookup), named by the entry's Icon=.
#pragma once

#include <sys/stat.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trelin_test {

// One application: the app id (or WM_CLASS class) it sets, the name shown
// for it where no executable is known, and its icon's colour (RGB).
struct AppCase {
    std::string appId;
    std::string name;
    uint32_t rgb;
};

inline const AppCase kSandboxedCalc{"org.trelin.Calc", "calc", 0xC00000};
inline const AppCase kSandboxedBrowser{"org.trelin.Browser", "browser", 0x0000C0};
inline const AppCase kProgramNamedApp{"trelinpad", "trelinpad", 0x00C000};  // entry org.trelin.trelinpad
inline const AppCase kTwinFirst{"org.trelin.TwinA", "trelintwin", 0xC0C000};
inline const AppCase kTwinSecond{"org.trelin.TwinB", "trelintwin", 0xC000C0};

inline bool WriteAppCaseEntries(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string apps = root + "/data/applications/";
    const std::string icons = root + "/data/icons/";
    fs::create_directories(root + "/bin", error);
    fs::create_directories(apps, error);
    fs::create_directories(icons, error);
    auto write = [](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    };
    bool ok = true;
    // The launcher and the programs need only be there: nothing runs them.
    for (const char* program : {"flatpak", "trelinpad", "trelintwin"}) {
        const std::string path = root + "/bin/" + program;
        ok = ok && write(path, "#!/bin/sh\nexit 0\n") && chmod(path.c_str(), 0755) == 0;
    }
    auto entry = [&](const std::string& id, const std::string& exec, const std::string& icon) {
        return write(apps + id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + id +
                                                 "\nExec=" + exec + "\nIcon=" + icon + "\n");
    };
    ok = ok &&
         entry("org.trelin.Calc", "flatpak run --branch=stable --arch=x86_64 --command=calc org.trelin.Calc",
               "org.trelin.Calc");
    ok = ok && entry("org.trelin.Browser",
                     "flatpak run --command=browser --file-forwarding org.trelin.Browser @@u %U @@",
                     "org.trelin.Browser");
    ok = ok && entry("org.trelin.trelinpad", "trelinpad %F", "org.trelin.trelinpad");
    ok = ok && entry("org.trelin.TwinA", "trelintwin --first", "org.trelin.TwinA");
    ok = ok && entry("org.trelin.TwinB", "trelintwin --second", "org.trelin.TwinB");
    for (const auto& [icon, rgb] :
         std::vector<std::pair<std::string, uint32_t>>{{"org.trelin.Calc", kSandboxedCalc.rgb},
                                                       {"org.trelin.Browser", kSandboxedBrowser.rgb},
                                                       {"org.trelin.trelinpad", kProgramNamedApp.rgb},
                                                       {"org.trelin.TwinA", kTwinFirst.rgb},
                                                       {"org.trelin.TwinB", kTwinSecond.rgb}}) {
        cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
        cairo_t* cr = cairo_create(png);
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                             (rgb & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        ok = ok && cairo_surface_write_to_png(png, (icons + icon + ".png").c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(png);
    }
    return ok;
}

// The entries above in a new folder made from `pattern` (mkdtemp's), for the
// whole process: its programs first in PATH, its data folder XDG_DATA_HOME.
// The entries' folders are read once per process, so this comes before
// anything reads them. The folder, or "" when it could not be written.
inline std::string InstallAppCaseEntries(std::string pattern) {
    if (!mkdtemp(pattern.data()))
        return {};
    if (!WriteAppCaseEntries(pattern)) {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        return {};
    }
    const char* path = getenv("PATH");
    setenv("PATH", (pattern + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    return pattern;
}

}  // namespace trelin_test
