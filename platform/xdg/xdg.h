// Programs as the freedesktop desktop describes them: desktop entries and the
// icon theme. Any desktop may link it (library target trelin_xdg); it knows
// nothing of X11 or Wayland and uses no kit type.
//
// API:
//   FindAppEntry(query)    -> AppEntry (desktop id, the program it runs, Icon=)
//                             through GIO's GDesktopAppInfo, in this order:
//                              1. the app id (or WM_CLASS class) as a desktop id
//                              2. the same in lower case
//                              3. an entry whose StartupWMClass is query.wmClass
//                              4. an entry whose program (seen through
//                                 launchers, ProgramOfExec) is the app id,
//                                 compared case-insensitively
//                              5. the app id's last reverse-DNS component as a
//                                 desktop id, then in lower case
//                              6. where the executable is known (X11): its leaf
//                                 as a desktop id, then as an entry's program
//                             (steps 3 and 4 take the first match in GIO's
//                             order of the entries)
//   IdentifyApp(query)     -> AppIdentity: the app id, the entry found, and the
//                             name to show: the executable's leaf where one is
//                             known, else the entry's program, else the app id
//   IdentityIcon(identity) -> the entry's Icon=, else the app id (then in lower
//                             case, then the executable's leaf) as a theme
//                             name; ARGB pixels (of any size, to be reduced to
//                             `size` by the caller), or nothing
//   IconOfApp(identity)    -> the same, else the generic icon
//   ProgramOfExec(exec, id)-> the leaf of the program an Exec line runs,
//                             through launchers:
//                               flatpak run ... --command=NAME ...  -> NAME
//                               flatpak run ... APP_ID (no --command)
//                                                 -> APP_ID's last component
//                               env [OPTION | VAR=value ...] PROGRAM -> PROGRAM
//                               sh -c ..., bash -c ... -> the entry id's last
//                                                 component ("org.x.Tool" -> Tool)
//                               anything else -> the first word's leaf
//   LoadIcon(icon, size)   -> one Icon= value (a theme name or an absolute file
//                             path) as ARGB pixels, or nothing
//   FindIconFile(name, size, places) -> the file the theme lookup picks
//   ThemePlaces::FromEnvironment()   -> where that lookup looks by default
//   GenericIcon()          -> a 16 x 16 generic application icon
// On X11: {id = WM_CLASS class, wmClass = WM_CLASS class, executable = path}.
// On Wayland: {id = app id, wmClass = app id}; no executable is known, so the
// name shown is the entry's program (a shared launcher shows the program it
// starts, not itself).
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
    std::string id;  // the desktop id, "debian-xterm.desktop"
    // The leaf of the program Exec runs, seen through launchers
    // (ProgramOfExec); "" when there is none or Exec does not parse.
    std::string executable;
    std::string icon;  // Icon= as written: a theme name or an absolute path, "" when none
};

// Ids, WM_CLASS classes and program names longer than this are no name; an
// Exec line longer than kMaxExecBytes runs no known program.
inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxExecBytes = 8192;

std::optional<AppEntry> FindAppEntry(const AppQuery& query);

// What the app id (or WM_CLASS class) of `query` stands for.
AppIdentity IdentifyApp(const AppQuery& query);

// The program of an Exec line (unparsable, huge or not valid UTF-8: ""), and
// the same for words already split; `entryId` names the entry, for a shell
// command line.
std::string ProgramOfExec(const std::string& exec, const std::string& entryId);
std::string ProgramOfCommand(const std::vector<std::string>& argv, const std::string& entryId);

// The entry's icon, else the app id, its lower case, the executable's leaf as
// a theme name. `size` is the side the icon is shown at (16 for the mini icon); the image
// may be larger and is reduced by whoever shows it. PNGs come at their own
// size, the nearest the theme has; SVGs are rendered at kSvgOversampling x
// `size`, since a stroke that is thinner than a pixel at `size` would come
// out as faint coverage that no reduction can tell from a shadow.
inline constexpr int kSvgOversampling = 3;
std::optional<ArgbImage> IdentityIcon(const AppIdentity& identity, int size = 16);
std::optional<ArgbImage> AppIcon(const AppQuery& query, int size = 16);  // IdentityIcon(IdentifyApp(query))
// IdentityIcon, else GenericIcon(): always an icon.
ArgbImage IconOfApp(const AppIdentity& identity, int size = 16);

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
