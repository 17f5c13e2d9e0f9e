// Each team's application and icon on X11. The application is the team
// itself: its WM_CLASS class, the desktop entry found for that class, and the
// executable /proc/PID/exe named when the team was made. The icon comes from
// the team's own windows (the activated one first), else from that entry or
// the theme, else the generic icon; never from another team that happens to
// run the same program.
#include <algorithm>

#include "icons.h"
#include "mirror.h"
#include "xdg.h"

namespace platform::x11 {
namespace {

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<xcb_window_t> X11Desktop::IconWindowsOf(int32_t team) {
    const std::vector<xcb_window_t>& order = stacking_.empty() ? clientList_ : stacking_;
    std::vector<xcb_window_t> windows;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = clients_.find(*it);
        if (found != clients_.end() && found->second->team == team)
            windows.push_back(*it);
    }
    if (auto last = lastActiveOfTeam_.find(team); last != lastActiveOfTeam_.end()) {
        auto at = std::find(windows.begin(), windows.end(), last->second);
        if (at != windows.end())
            std::rotate(windows.begin(), at, at + 1);
    }
    return windows;
}

std::optional<AppIdentity> X11Desktop::IdentityOf(int32_t team) {
    std::string className, exe, name;
    {
        std::lock_guard lock(mutex_);
        if (!teams_.Known(team))
            return std::nullopt;
        className = teams_.ClassName(team);
        exe = teams_.ExePath(team);
        name = Leaf(teams_.ExecutableOf(team).value_or(""));
    }
    AppIdentity identity = xdg::IdentifyApp({className, className, exe});
    identity.name = std::move(name);  // the executable's leaf, or the class without one
    return identity;
}

std::optional<ArgbImage> X11Desktop::IconFor(int32_t team) {
    // The window that was activated: its _NET_WM_ICON, else its WM_HINTS
    // pixmap; else another window's _NET_WM_ICON; else the theme.
    xcb_window_t activated = 0;
    std::string className;
    std::string executable;
    std::optional<ArgbImage> other;
    {
        std::lock_guard lock(mutex_);
        if (!teams_.Known(team))
            return std::nullopt;
        className = teams_.ClassName(team);
        executable = teams_.ExecutableOf(team).value_or("");
        for (xcb_window_t window : IconWindowsOf(team)) {
            const Client& c = *clients_.at(window);
            if (!activated)
                activated = window;
            if (!c.values.icon || other)
                continue;
            ArgbImage image;
            image.width = static_cast<int>(c.values.icon->width);
            image.height = static_cast<int>(c.values.icon->height);
            image.pixels = c.values.icon->pixels;
            if (window == activated)
                return image;
            other = std::move(image);
        }
    }
    if (activated) {
        auto hints = Answer(xcb_get_property_reply, AskProperty(activated, XCB_ATOM_WM_HINTS, kSmallUnits));
        if (auto pixmaps = PixmapIconFromHints(hints.get()))
            if (auto drawn = ReadPixmapIcon(conn_, screen_, *pixmaps, {&requests_, &errorsAbsorbed_}))
                return drawn;
    }
    if (other)
        return other;
    if (auto themed = xdg::AppIcon({className, className, executable}))
        return themed;
    return xdg::GenericIcon();
}

}  // namespace platform::x11
