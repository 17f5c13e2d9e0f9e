// App ids to programs and icons. For now an app id stands for itself and has
// no icon of its own; the kit then shows no icon.
#include "desktop_entries.h"

namespace platform::wayland {

std::string ExecutableOfAppId(const std::string& appId) {
    return appId;
}

std::optional<ArgbImage> IconOfApp(const std::string&) {
    return std::nullopt;
}

}  // namespace platform::wayland
