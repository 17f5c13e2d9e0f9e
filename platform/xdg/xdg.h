// Programs as the freedesktop desktop describes them: desktop entries and the
// icon theme. Any desktop may link it (library target trelin_xdg); it knows
// nothing of X11 or Wayland and uses no kit type.
//
// API:
//   FindAppEntry(query)    -> AppEntry (desktop id, Exec program's leaf, Icon=)
//                             through GIO's GDesktopAppInfo: the exact id, then
//                             StartupWMClass, then the executable's name
//   AppIcon(query, size)   -> the entry's Icon=, else the executable's name,
//                             from the theme; ARGB pixels (of any size, to be
//                             reduced to `size` by the caller), or nothing
//   LoadIcon(icon, size)   -> one Icon= value (a theme name or an absolute file
//                             path) as ARGB pixels, or nothing
//   FindIconFile(name, size, places) -> the file the theme lookup picks
//   ThemePlaces::FromEnvironment()   -> where that lookup looks by default
//   GenericIcon()          -> a 16 x 16 generic application icon
// On X11: {id = WM_CLASS class, wmClass = WM_CLASS class, executable = path}.
// On Wayland: {id = app id, wmClass = app id}; the entry's `executable` is the
// program to show and AppIcon the icon.
//
// The theme lookup: the user's theme (gtk-icon-theme-name in
// $XDG_CONFIG_HOME/gtk-3.0/settings.ini, then each $XDG_CONFIG_DIRS), its
// Inherits, then hicolor; in each, the index.theme directories by size and
// scale with the size nearest the one asked for; then the base folders
// themselves (which include /usr/share/pixmaps). PNG is read with cairo, SVG
// rendered with librsvg (at three times the size asked for); XPM is not read.
//
// Everything here is untrusted input (desktop entries, index.theme, settings,
// icon files): a broken entry, an Icon= naming a folder, a device or a path
// that climbs out, a huge or broken PNG or SVG, a cycle of Inherits all give
// "nothing" or a safe result, never a crash, a hang or an unbounded read.
//
// Threads: every call may come from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop.h"

namespace platform::xdg {

// A program as a desktop knows it. Any field may be empty.
struct AppQuery {
    std::string id;          // tried as the desktop id "<id>.desktop", then lower-cased
    std::string wmClass;     // compared with each entry's StartupWMClass
    std::string executable;  // a path or a leaf: its leaf is tried as an id, then against Exec
};

struct AppEntry {
    std::string id;          // the desktop id, "debian-xterm.desktop"
    std::string executable;  // the leaf name of the Exec program, "" when there is none
    std::string icon;        // Icon= as written: a theme name or an absolute path, "" when none
};

std::optional<AppEntry> FindAppEntry(const AppQuery& query);

// The entry's icon, else the executable's leaf (then the id) as a theme name.
// `size` is the side the icon is shown at (16 for the mini icon); the image
// may be larger and is reduced by whoever shows it. PNGs come at their own
// size, the nearest the theme has; SVGs are rendered at kSvgOversampling x
// `size`, since a stroke that is thinner than a pixel at `size` would come
// out as faint coverage that no reduction can tell from a shadow.
inline constexpr int kSvgOversampling = 3;
std::optional<ArgbImage> AppIcon(const AppQuery& query, int size = 16);

// An Icon= value: an absolute path to a PNG or SVG file, or a theme name (a
// trailing .png, .svg or .xpm is dropped, as many entries write one).
std::optional<ArgbImage> LoadIcon(const std::string& icon, int size = 16);

// Where the theme lookup looks.
struct ThemePlaces {
    // Base folders in order of preference: $HOME/.icons, $XDG_DATA_HOME/icons,
    // each $XDG_DATA_DIRS/icons, then /usr/share/pixmaps.
    std::vector<std::string> baseDirs;
    std::string theme;  // the user's theme; "" or "hicolor" when none is set

    static ThemePlaces FromEnvironment();
};

// The icon file for a theme name (no path, no extension) at the size nearest
// `size`, or nothing.
std::optional<std::string> FindIconFile(const std::string& name, int size, const ThemePlaces& places);

// Image files, bounded: nothing for a file that is not a regular file, is
// larger than kMaxIconFileBytes, claims a side over kMaxIconFileSide, or does
// not decode.
inline constexpr size_t kMaxIconFileBytes = 4u << 20;
inline constexpr int kMaxIconFileSide = 1024;
std::optional<ArgbImage> ReadPngFile(const std::string& path);
std::optional<ArgbImage> RenderSvgFile(const std::string& path, int size);

// A 16 x 16 picture of a small window: frame, title bar and body.
ArgbImage GenericIcon();

}  // namespace platform::xdg
