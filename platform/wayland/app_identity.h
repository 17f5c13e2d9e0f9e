// A Wayland application's identity from its app id, for any window-list
// source that names applications by app id: the desktop entry found for it
// (platform/xdg), the name to show and the icon. The app id is untrusted: it
// only ever names an entry or a theme icon to look up, never a path.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "desktop.h"

namespace platform::wayland {

// The entry found for the app id in platform/xdg's order (the desktop id, its
// lower case, StartupWMClass, an entry whose program seen through launchers
// is the app id, the app id's last reverse-DNS component) and the name shown:
// the entry's program, else the app id itself. An app id without a usable
// entry (none, one that does not parse, one whose program is missing) stands
// for itself.
AppIdentity IdentityOfAppId(const std::string& appId);

// The entry's icon, else the app id (then its lower case) as a theme icon,
// else the generic application icon.
std::optional<ArgbImage> IconOfIdentity(const AppIdentity& identity);

// Identities looked up once per app id (bounded: a client that invents app ids
// only makes the memory start over). Not thread-safe.
class IdentityCache {
public:
    const AppIdentity& Of(const std::string& appId);

private:
    std::map<std::string, AppIdentity> known_;
};

}  // namespace platform::wayland
