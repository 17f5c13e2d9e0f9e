// App ids to applications, through the desktop entries and the icon theme.
#include "app_identity.h"

#include "xdg.h"

namespace platform::wayland {

namespace {

constexpr size_t kMaxRemembered = 1024;

}  // namespace

AppIdentity IdentityOfAppId(const std::string& appId) {
    if (appId.empty())
        return {};
    return xdg::IdentifyApp({appId, appId, ""});
}

std::optional<ArgbImage> IconOfIdentity(const AppIdentity& identity) {
    return xdg::IconOfApp(identity);
}

const AppIdentity& IdentityCache::Of(const std::string& appId) {
    if (auto known = known_.find(appId); known != known_.end())
        return known->second;
    if (known_.size() >= kMaxRemembered)
        known_.clear();
    return known_.emplace(appId, IdentityOfAppId(appId)).first->second;
}

}  // namespace platform::wayland
