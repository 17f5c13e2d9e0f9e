// The freedesktop icon-theme lookup: the user's theme, its Inherits, then
// hicolor, then the base folders themselves. index.theme and settings.ini are
// read with GLib's key-file parser after a size check; a theme's folder names
// come from its index.theme and are refused when they could leave the theme.
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "xdg.h"

namespace platform::xdg {
namespace {

constexpr off_t kMaxKeyFileBytes = 1 << 20;
constexpr size_t kMaxThemeDirectories = 4096;
constexpr int kMaxInheritDepth = 16;
constexpr size_t kMaxNameBytes = 255;
constexpr int kMaxCandidatesTried = 8;

bool IsFile(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One name of a file or folder: nothing that could climb out of a folder.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A relative path of plain names ("48x48/apps").
bool IsRelativePath(const std::string& path) {
    if (path.empty() || path.size() > 4 * kMaxNameBytes || path.front() == '/')
        return false;
    size_t begin = 0;
    // The `<=` lets a trailing slash produce one more, empty part, which IsPlainName refuses: for
    // "48x48/" the second round starts at 6, the length, and fails.
    while (begin <= path.size()) {
        const size_t end = std::min(path.find('/', begin), path.size());
        if (!IsPlainName(path.substr(begin, end - begin)))
            return false;
        begin = end + 1;
    }
    return true;
}

// A key file, when it is a regular file of bounded size that parses.
GKeyFile* LoadKeyFile(const std::string& path) {
    struct stat st;
    // The size is checked first because GLib reads the file whole; exactly 1 MiB still passes.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxKeyFileBytes)
        return nullptr;
    GKeyFile* file = g_key_file_new();
    // GLib's default separator is a semicolon, so this has to be set before ListKey reads from the
    // file.
    g_key_file_set_list_separator(file, ',');  // index.theme's lists
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        g_key_file_free(file);
        return nullptr;
    }
    return file;
}

// Tells an absent key (nullopt) from one with an empty value (an empty string).
std::optional<std::string> StringKey(GKeyFile* file, const char* group, const char* key) {
    gchar* value = g_key_file_get_string(file, group, key, nullptr);
    if (!value)
        return std::nullopt;
    std::string out(value);
    g_free(value);
    return out;
}

std::vector<std::string> ListKey(GKeyFile* file, const char* group, const char* key) {
    std::vector<std::string> out;
    gsize length = 0;
    gchar** items = g_key_file_get_string_list(file, group, key, &length, nullptr);
    // A missing key gives null items, which the loop skips and g_strfreev accepts. The cap applies
    // to each list read, Inherits included.
    for (gsize i = 0; items && i < length && out.size() < kMaxThemeDirectories; ++i) {
        std::string item(items[i]);
        // Lists are written "a,b" and sometimes "a, b".
        const size_t first = item.find_first_not_of(' ');
        // Only leading spaces go; an item of nothing but spaces becomes empty and is dropped.
        item = first == std::string::npos ? std::string() : item.substr(first);
        if (!item.empty())
            out.push_back(item);
    }
    g_strfreev(items);
    return out;
}

int IntKey(GKeyFile* file, const char* group, const char* key, int fallback) {
    GError* error = nullptr;
    // A return of 0 could be a real value, so the error tells a missing or malformed number apart.
    const gint value = g_key_file_get_integer(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return fallback;
    }
    return value;
}

enum class DirType { Fixed, Scalable, Threshold };

struct ThemeDirectory {
    std::string path;  // relative to the theme folder
    int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
    DirType type = DirType::Threshold;

    // The scale must be equal, however near the size is. A Threshold folder of size 48 and
    // threshold 2 takes 46 to 50.
    bool Matches(int wanted, int wantedScale) const {
        if (scale != wantedScale)
            return false;
        switch (type) {
            case DirType::Fixed:
                return size == wanted;
            case DirType::Scalable:
                return minSize <= wanted && wanted <= maxSize;
            case DirType::Threshold:
                return size - threshold <= wanted && wanted <= size + threshold;
        }
        return false;
    }
    // How far this folder's icons are from the size wanted, in device pixels.
    long Distance(int wanted, int wantedScale) const {
        // Widened to long before multiplying, as are the products below. A Fixed folder of size 32
        // at scale 2 is 64 pixels, so it lies 16 from a wanted 48 at scale 1.
        const long want = long(wanted) * wantedScale;
        switch (type) {
            case DirType::Fixed:
                return std::labs(long(size) * scale - want);
            case DirType::Scalable:
                if (want < long(minSize) * scale)
                    return long(minSize) * scale - want;
                if (want > long(maxSize) * scale)
                    return want - long(maxSize) * scale;
                return 0;
            case DirType::Threshold:
                // Outside the range the distance is taken from the nominal size, not from the
                // edge: with size 48 and threshold 2, a wanted 52 is 4 away, not 2.
                if (want < long(size - threshold) * scale || want > long(size + threshold) * scale)
                    return std::labs(long(size) * scale - want);
                return 0;
        }
        return LONG_MAX;
    }
};

struct Theme {
    std::vector<std::string> inherits;
    std::vector<ThemeDirectory> directories;
};

// The theme's index.theme from the first base folder that has one.
std::optional<Theme> ReadTheme(const std::string& name, const ThemePlaces& places) {
    // The name becomes part of a path below, so it must not hold a slash or be "..".
    if (!IsPlainName(name))
        return std::nullopt;
    // Only the first index that loads counts, but LookupInTheme looks for its folders under all
    // the base folders. A user can therefore add icons to a system theme without copying its
    // index.
    for (const std::string& base : places.baseDirs) {
        GKeyFile* file = LoadKeyFile(base + "/" + name + "/index.theme");
        if (!file)
            continue;
        Theme theme;
        const char* group = "Icon Theme";
        for (const std::string& parent : ListKey(file, group, "Inherits"))
            if (IsPlainName(parent))
                theme.inherits.push_back(parent);
        std::vector<std::string> paths = ListKey(file, group, "Directories");
        for (const std::string& scaled : ListKey(file, group, "ScaledDirectories"))
            paths.push_back(scaled);
        std::set<std::string> seen;
        for (const std::string& path : paths) {
            // A path listed twice, perhaps in both lists, is taken once, so its files are not
            // candidates twice. A folder without a group of its own has no size to rank it by and
            // is left out.
            if (!IsRelativePath(path) || !seen.insert(path).second ||
                !g_key_file_has_group(file, path.c_str()))
                continue;
            ThemeDirectory d;
            d.path = path;
            d.size = IntKey(file, path.c_str(), "Size", 0);
            // A missing Size reads as 0 and drops the folder. The upper bound, with the one on the
            // threshold, keeps size + threshold at 131072 or less, well within an int.
            if (d.size < 1 || d.size > 1 << 16)
                continue;
            d.scale = std::max(1, IntKey(file, path.c_str(), "Scale", 1));
            // Both limits default to Size, so a Scalable folder without them matches that one size
            // only.
            d.minSize = IntKey(file, path.c_str(), "MinSize", d.size);
            d.maxSize = IntKey(file, path.c_str(), "MaxSize", d.size);
            d.threshold = std::clamp(IntKey(file, path.c_str(), "Threshold", 2), 0, 1 << 16);
            // An absent or unknown Type counts as Threshold.
            const std::string type = StringKey(file, path.c_str(), "Type").value_or("Threshold");
            d.type = type == "Fixed"      ? DirType::Fixed
                     : type == "Scalable" ? DirType::Scalable
                                          : DirType::Threshold;
            theme.directories.push_back(d);
        }
        g_key_file_free(file);
        return theme;
    }
    return std::nullopt;
}

constexpr const char* kExtensions[] = {".png", ".svg"};

// The icon's files in one theme: those in folders that match the size
// first, then the rest from the nearest size outwards.
void LookupInTheme(const Theme& theme, const std::string& themeName, const std::string& icon, int size,
                   const ThemePlaces& places, std::vector<std::string>* found) {
    std::vector<std::pair<long, std::string>> candidates;
    for (const ThemeDirectory& d : theme.directories) {
        for (const std::string& base : places.baseDirs) {
            const std::string folder = base + "/" + themeName + "/" + d.path;
            if (!IsDirectory(folder))
                continue;
            for (const char* extension : kExtensions) {
                const std::string file = folder + "/" + icon + extension;
                // The -1 puts true matches ahead of folders at distance 0. For a wanted 48, a
                // folder of size 24 at scale 2 has distance 0 but does not match, since its scale
                // is not 1.
                if (IsFile(file))
                    candidates.emplace_back(d.Matches(size, 1) ? -1 : d.Distance(size, 1), file);
            }
        }
    }
    // The sort must be stable: equal ranks keep the theme's folder order, then the base folder
    // order, then PNG before SVG.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& candidate : candidates)
        found->push_back(std::move(candidate.second));
}

// Goes depth first, so a parent's own parents come before the next parent. `visited` is shared by
// the whole lookup: it ends cycles, as when A inherits B and B inherits A, and keeps a theme
// reached by two ways from being listed twice.
void LookupWithParents(const std::string& themeName, const std::string& icon, int size,
                       const ThemePlaces& places, std::set<std::string>* visited, int depth,
                       std::vector<std::string>* found) {
    if (depth > kMaxInheritDepth || !visited->insert(themeName).second)
        return;
    const std::optional<Theme> theme = ReadTheme(themeName, places);
    if (!theme)
        return;
    LookupInTheme(*theme, themeName, icon, size, places, found);
    for (const std::string& parent : theme->inherits)
        LookupWithParents(parent, icon, size, places, visited, depth + 1, found);
}

// Every file the lookup would take for `icon`, best first.
std::vector<std::string> IconCandidates(const std::string& icon, int size, const ThemePlaces& places) {
    std::vector<std::string> found;
    if (!IsPlainName(icon))
        return found;
    std::set<std::string> visited;
    if (!places.theme.empty())
        LookupWithParents(places.theme, icon, size, places, &visited, 0, &found);
    // Does nothing when the user's theme has already led to hicolor, as `visited` then holds it.
    LookupWithParents("hicolor", icon, size, places, &visited, 0, &found);
    // Files lying directly in a base folder have no size to rank by, so they come last.
    for (const std::string& base : places.baseDirs)
        for (const char* extension : kExtensions)
            if (IsFile(base + "/" + icon + extension))
                found.push_back(base + "/" + icon + extension);
    return found;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The length is compared first, because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<ArgbImage> LoadFile(const std::string& path, int size) {
    // SVGs are drawn larger than asked by the oversampling factor, but capped, as RenderSvgFile
    // gives nothing above kMaxIconFileSide. A PNG keeps its own size, so callers must not expect
    // `size` back.
    const int svgSide = std::min(kSvgOversampling * size, kMaxIconFileSide);
    if (EndsWith(path, ".svg"))
        return RenderSvgFile(path, svgSide);
    if (EndsWith(path, ".png"))
        return ReadPngFile(path);
    // A path with another ending: whichever decodes.
    if (auto png = ReadPngFile(path))
        return png;
    return RenderSvgFile(path, svgSide);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the callers, which use their defaults
    // for both.
    return value ? value : "";
}

// Absolute folders of a colon-separated list; relative ones are ignored.
std::vector<std::string> FolderList(const std::string& list) {
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin <= list.size()) {
        const size_t end = std::min(list.find(':', begin), list.size());
        std::string folder = list.substr(begin, end - begin);
        // Stops at one character, so "/" itself survives. The list "/a/::b:/c" gives "/a" and
        // "/c": the empty part and the relative "b" are dropped.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (!folder.empty() && folder.front() == '/')
            out.push_back(folder);
        begin = end + 1;
    }
    return out;
}

// The first settings.ini with a usable theme name wins; one that lacks the key does not stop the
// search. An empty result makes IconCandidates start at hicolor.
std::string UserTheme() {
    const std::string home = Environment("HOME");
    std::string configHome = Environment("XDG_CONFIG_HOME");
    // A relative value is ignored like an unset one, as the XDG base directory rules ask.
    if (configHome.empty() || configHome.front() != '/')
        configHome = home.empty() ? "" : home + "/.config";
    std::vector<std::string> configs;
    if (!configHome.empty())
        configs.push_back(configHome);
    const std::string configDirs = Environment("XDG_CONFIG_DIRS");
    for (const std::string& folder : FolderList(configDirs.empty() ? "/etc/xdg" : configDirs))
        configs.push_back(folder);
    configs.push_back("/etc");  // GTK's own system settings
    for (const std::string& folder : configs) {
        GKeyFile* file = LoadKeyFile(folder + "/gtk-3.0/settings.ini");
        if (!file)
            continue;
        const std::optional<std::string> theme = StringKey(file, "Settings", "gtk-icon-theme-name");
        g_key_file_free(file);
        if (theme && IsPlainName(*theme))
            return *theme;
    }
    return "";
}

}  // namespace

// The order of baseDirs is a priority: ReadTheme takes the first index.theme along it, and equal
// candidates within a theme folder keep it. The user's folders therefore go before the system's.
ThemePlaces ThemePlaces::FromEnvironment() {
    ThemePlaces places;
    const std::string home = Environment("HOME");
    if (!home.empty() && home.front() == '/')
        places.baseDirs.push_back(home + "/.icons");
    std::string dataHome = Environment("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/')
        dataHome = home.empty() || home.front() != '/' ? "" : home + "/.local/share";
    if (!dataHome.empty())
        places.baseDirs.push_back(dataHome + "/icons");
    const std::string dataDirs = Environment("XDG_DATA_DIRS");
    for (const std::string& folder : FolderList(dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs))
        places.baseDirs.push_back(folder + "/icons");
    // This folder holds icons directly, so it gets no "/icons".
    places.baseDirs.push_back("/usr/share/pixmaps");
    places.theme = UserTheme();
    return places;
}

// The file exists but has not been decoded, so it may still turn out to be broken; LoadIcon is the
// one that moves on to the next.
std::optional<std::string> FindIconFile(const std::string& name, int size, const ThemePlaces& places) {
    std::vector<std::string> found = IconCandidates(name, size, places);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<ArgbImage> LoadIcon(const std::string& icon, int size) {
    // A NUL would cut the path short once it is passed on as a C string.
    if (icon.empty() || icon.size() > 4096 || icon.find('\0') != std::string::npos || size < 1 ||
        size > kMaxIconFileSide)
        return std::nullopt;
    // An entry's Icon may be an absolute path, which is loaded as it is, with no theme fallback if
    // it fails.
    if (icon.front() == '/')
        return LoadFile(icon, size);
    std::string name = icon;
    // Theme lookup adds the extension itself, so "viewer.png" must become "viewer". Other dots
    // stay, as in "org.example.Viewer". A name ending in ".xpm" can still find a PNG or SVG.
    for (const char* extension : {".png", ".svg", ".xpm"})
        if (EndsWith(name, extension))
            name.resize(name.size() - std::string(extension).size());
    // A broken file in one theme does not hide a good one further down.
    int tried = 0;
    for (const std::string& path : IconCandidates(name, size, ThemePlaces::FromEnvironment())) {
        // Eight files are tried and the ninth ends the loop, which bounds the work when many
        // candidates are broken.
        if (++tried > kMaxCandidatesTried)
            break;
        if (auto image = LoadFile(path, size))
            return image;
    }
    return std::nullopt;
}

}  // namespace platform::xdg
