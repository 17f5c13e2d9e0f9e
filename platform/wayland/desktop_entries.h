// What an app id stands for: its desktop entry's program and its icon.
#pragma once

#include <optional>
#include <string>

#include "desktop.h"

namespace platform::wayland {

// The leaf name of the program the app id's desktop entry runs, else the app
// id itself. The app id is untrusted: it only ever names an entry to look up.
std::string ExecutableOfAppId(const std::string& appId);

// The icon of the app id's desktop entry, else a generic application icon.
std::optional<ArgbImage> IconOfApp(const std::string& appId);

}  // namespace platform::wayland
