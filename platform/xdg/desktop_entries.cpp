// Desktop entries through GIO's GDesktopAppInfo, which finds and parses them
// in $XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/applications (and
// skips hidden ones and those whose TryExec is missing), then the program's
// icon from the theme.
#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>

#include "xdg.h"

namespace platform::xdg {
namespace {

constexpr size_t kMaxIdBytes = 255;

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A desktop id names a file: nothing that is a path or could not be one.
bool IsIdName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxIdBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

std::string OrEmpty(const char* text) {
    return text ? text : "";
}

// The leaf of Exec's program, with the entry's quoting undone ("" when the
// line does not parse).
std::string ExecProgram(GDesktopAppInfo* info) {
    gchar* exec = g_desktop_app_info_get_string(info, "Exec");
    std::string program;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr) && argv && argv[0])
        program = Leaf(argv[0]);
    g_strfreev(argv);
    g_free(exec);
    return program;
}

AppEntry EntryOf(GDesktopAppInfo* info) {
    AppEntry entry;
    GAppInfo* app = G_APP_INFO(info);
    entry.id = OrEmpty(g_app_info_get_id(app));
    entry.executable = ExecProgram(info);
    gchar* icon = g_desktop_app_info_get_string(info, "Icon");
    entry.icon = OrEmpty(icon);
    g_free(icon);
    return entry;
}

std::optional<AppEntry> ById(const std::string& name) {
    for (const std::string& id : {name, Lower(name)}) {
        if (!IsIdName(id))
            continue;
        GDesktopAppInfo* info = g_desktop_app_info_new((id + ".desktop").c_str());
        if (!info)
            continue;
        AppEntry entry = EntryOf(info);
        g_object_unref(info);
        return entry;
    }
    return std::nullopt;
}

// The first entry of every installed one that `matches`.
template <typename Match>
std::optional<AppEntry> FirstOfAll(Match matches) {
    std::optional<AppEntry> found;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item && !found; item = item->next) {
        if (!G_IS_DESKTOP_APP_INFO(item->data))
            continue;
        auto* info = G_DESKTOP_APP_INFO(item->data);
        if (matches(info))
            found = EntryOf(info);
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

}  // namespace

std::optional<AppEntry> FindAppEntry(const AppQuery& query) {
    if (auto entry = ById(query.id))
        return entry;
    if (!query.wmClass.empty()) {
        auto entry = FirstOfAll([&](GDesktopAppInfo* info) {
            const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
            return wmClass && query.wmClass == wmClass;
        });
        if (entry)
            return entry;
    }
    const std::string leaf = Leaf(query.executable);
    if (!IsIdName(leaf))
        return std::nullopt;
    if (auto entry = ById(leaf))
        return entry;
    return FirstOfAll([&](GDesktopAppInfo* info) { return ExecProgram(info) == leaf; });
}

std::optional<ArgbImage> AppIcon(const AppQuery& query, int size) {
    if (auto entry = FindAppEntry(query); entry && !entry->icon.empty())
        if (auto icon = LoadIcon(entry->icon, size))
            return icon;
    for (const std::string& name : {Leaf(query.executable), query.id, Lower(query.id)})
        if (IsIdName(name))
            if (auto icon = LoadIcon(name, size))
                return icon;
    return std::nullopt;
}

}  // namespace platform::xdg
