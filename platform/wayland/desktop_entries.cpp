// App ids to programs and icons, through the desktop entries and the icon
// theme (platform/xdg). An app id is looked up as a desktop id and as a
// StartupWMClass; an app id that names no entry, or one that does not parse,
// stands for itself and gets the theme's icon of that name or the generic one.
#include "desktop_entries.h"

#include "xdg.h"

namespace platform::wayland {

std::string ExecutableOfAppId(const std::string& appId) {
    if (appId.empty())
        return appId;
    if (std::optional<xdg::AppEntry> entry = xdg::FindAppEntry({appId, appId, ""});
        entry && !entry->executable.empty())
        return entry->executable;
    return appId;
}

std::optional<ArgbImage> IconOfApp(const std::string& appId) {
    if (!appId.empty()) {
        if (std::optional<ArgbImage> icon = xdg::AppIcon({appId, appId, ""}))
            return icon;
    }
    return xdg::GenericIcon();
}

}  // namespace platform::wayland
