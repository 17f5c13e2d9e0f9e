// App ids to applications, through the desktop entries and the icon theme.
#include "app_identity.h"

#include <algorithm>
#include <cctype>

#include "xdg.h"

namespace platform::wayland {

namespace {

constexpr size_t kMaxRemembered = 1024;

// A theme icon's name: nothing that is or could be a path.
bool IsIconName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

AppIdentity IdentityOfAppId(const std::string& appId) {
    AppIdentity identity;
    identity.appId = appId;
    identity.name = appId;
    if (appId.empty())
        return identity;
    if (std::optional<xdg::AppEntry> entry = xdg::FindAppEntry({appId, appId, ""});
        entry && !entry->executable.empty()) {
        identity.entryId = entry->id;
        identity.entryIcon = entry->icon;
        identity.entryProgram = entry->executable;
        identity.name = entry->executable;
    }
    return identity;
}

std::optional<ArgbImage> IconOfIdentity(const AppIdentity& identity) {
    if (!identity.entryIcon.empty()) {
        if (std::optional<ArgbImage> icon = xdg::LoadIcon(identity.entryIcon))
            return icon;
    }
    for (const std::string& name : {identity.appId, Lower(identity.appId)}) {
        if (IsIconName(name)) {
            if (std::optional<ArgbImage> icon = xdg::LoadIcon(name))
                return icon;
        }
    }
    return xdg::GenericIcon();
}

const AppIdentity& IdentityCache::Of(const std::string& appId) {
    if (auto known = known_.find(appId); known != known_.end())
        return known->second;
    if (known_.size() >= kMaxRemembered)
        known_.clear();
    return known_.emplace(appId, IdentityOfAppId(appId)).first->second;
}

}  // namespace platform::wayland
