// Desktop entries through GIO's GDesktopAppInfo, which finds and parses them
// in $XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/applications (and
// skips hidden ones and those whose TryExec or program is missing); then what
// an app id stands for and its icon. The order of the search is in xdg.h.
#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>

#include "xdg.h"

namespace platform::xdg {
namespace {

// Matches what is known of an application, namely an id, a window class and an executable path, to
// an installed desktop entry, and from that gets a name and an icon. FindAppEntry goes from exact
// to loose: ById opens one entry by its file name, while FirstOfAll walks the installed ones and
// tests them. IdentifyApp stores the hit beside the raw query in an AppIdentity, so IdentityIcon
// needs no second search. Nothing is kept between calls, so a scan asks GIO for the whole list
// again.
std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values
    // that a plain char can have for a non-ASCII byte.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A desktop id names a file: nothing that is a path or could not be one.
bool IsIdName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

// GIO returns null for an absent key or id, and building a std::string from null is undefined.
std::string OrEmpty(const char* text) {
    return text ? text : "";
}

std::string ProgramOf(GDesktopAppInfo* info) {
    // The string is ours to free. Without an Exec the program is empty, which matches nothing in
    // FindAppEntry, as IsIdName refuses empty names there.
    gchar* exec = g_desktop_app_info_get_string(info, "Exec");
    std::string program = exec ? ProgramOfExec(exec, OrEmpty(g_app_info_get_id(G_APP_INFO(info)))) : "";
    g_free(exec);
    return program;
}

// Copies the strings out, so the entry outlives `info`, which the callers release afterwards.
AppEntry EntryOf(GDesktopAppInfo* info) {
    AppEntry entry;
    entry.id = OrEmpty(g_app_info_get_id(G_APP_INFO(info)));
    entry.executable = ProgramOf(info);
    gchar* icon = g_desktop_app_info_get_string(info, "Icon");
    entry.icon = OrEmpty(icon);
    g_free(icon);
    return entry;
}

std::optional<AppEntry> ById(const std::string& id) {
    if (!IsIdName(id))
        return std::nullopt;
    GDesktopAppInfo* info = g_desktop_app_info_new((id + ".desktop").c_str());
    if (!info)
        return std::nullopt;
    AppEntry entry = EntryOf(info);
    g_object_unref(info);
    return entry;
}

// The first entry of every installed one that `matches`, in GIO's order.
template <typename Match>
std::optional<AppEntry> FirstOfAll(Match matches) {
    std::optional<AppEntry> found;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item && !found; item = item->next) {
        // The list holds GAppInfo objects of whatever kind, so the type is checked before the
        // cast.
        if (!G_IS_DESKTOP_APP_INFO(item->data))
            continue;
        auto* info = G_DESKTOP_APP_INFO(item->data);
        if (matches(info))
            found = EntryOf(info);
    }
    // Drops the list and the reference it holds on each item; `found` has its own copies.
    g_list_free_full(all, g_object_unref);
    return found;
}

}  // namespace

// For the id "org.example.Viewer" this tries that name, its lower case, the window class, an entry
// whose program is the whole id, then "Viewer" and "viewer", and last the executable.
std::optional<AppEntry> FindAppEntry(const AppQuery& query) {
    const std::string& id = query.id;
    if (auto entry = ById(id))
        return entry;
    if (auto entry = ById(Lower(id)))
        return entry;
    if (IsIdName(query.wmClass)) {
        auto entry = FirstOfAll([&](GDesktopAppInfo* info) {
            const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
            return wmClass && query.wmClass == wmClass;
        });
        if (entry)
            return entry;
    }
    if (IsIdName(id)) {
        const std::string lower = Lower(id);
        if (auto entry = FirstOfAll([&](GDesktopAppInfo* info) { return Lower(ProgramOf(info)) == lower; }))
            return entry;
        // An id that ends in a dot has no last part to try.
        if (const size_t dot = id.rfind('.'); dot != std::string::npos && dot + 1 < id.size()) {
            const std::string last = id.substr(dot + 1);
            if (auto entry = ById(last))
                return entry;
            if (auto entry = ById(Lower(last)))
                return entry;
        }
    }
    // The executable, where the desktop knows one (X11): its leaf as an id,
    // then as an entry's program.
    const std::string leaf = Leaf(query.executable);
    // An empty executable, or one ending in a slash, has an empty leaf and ends the search here.
    if (!IsIdName(leaf))
        return std::nullopt;
    if (auto entry = ById(leaf))
        return entry;
    return FirstOfAll([&](GDesktopAppInfo* info) { return ProgramOf(info) == leaf; });
}

AppIdentity IdentifyApp(const AppQuery& query) {
    AppIdentity identity;
    identity.appId = query.id;
    identity.executable = query.executable;
    std::optional<AppEntry> entry = FindAppEntry(query);
    if (entry) {
        identity.entryId = entry->id;
        identity.entryIcon = entry->icon;
        identity.entryProgram = entry->executable;
    }
    // The executable actually running names the app before the entry's program does;
    // "/opt/viewer/bin/view" gives "view".
    if (!query.executable.empty())
        identity.name = Leaf(query.executable);
    else if (!identity.entryProgram.empty())
        identity.name = identity.entryProgram;
    else
        identity.name = query.id;
    return identity;
}

std::optional<ArgbImage> IdentityIcon(const AppIdentity& identity, int size) {
    if (!identity.entryIcon.empty())
        if (auto icon = LoadIcon(identity.entryIcon, size))
            return icon;
    // These are guesses, not icon names from an entry. IsIdName keeps out an app id that starts
    // with a slash, which LoadIcon would open as a file.
    for (const std::string& name : {identity.appId, Lower(identity.appId), Leaf(identity.executable)})
        if (IsIdName(name))
            if (auto icon = LoadIcon(name, size))
                return icon;
    return std::nullopt;
}

std::optional<ArgbImage> AppIcon(const AppQuery& query, int size) {
    return IdentityIcon(IdentifyApp(query), size);
}

// Gives an image in every case, but the generic one is 16 by 16 whatever `size` is.
ArgbImage IconOfApp(const AppIdentity& identity, int size) {
    if (std::optional<ArgbImage> icon = IdentityIcon(identity, size))
        return *icon;
    return GenericIcon();
}

}  // namespace platform::xdg
