// Which desktop the program runs on. TRELIN_DESKTOP=x11 or wayland forces
// one, and the name of a Wayland kind (wlroots, ...) forces Wayland with that
// kind's window list; otherwise a Wayland session ($WAYLAND_DISPLAY) is served by the
// Wayland desktop, and only an X11 one ($DISPLAY alone) by the X11 desktop.
// A Wayland compositor without the protocols we need is an error, never a
// silent fall-back to Xwayland, which would list X11 programs only.
#include <cstdlib>
#include <string>

#include "desktop.h"
#include "start_up.h"
#include "wayland/open_desktop.h"
#include "x11/open_desktop.h"

namespace platform {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::unique_ptr<Desktop> CreateDesktop() {
    if (Set("TRELIN_DESKTOP")) {
        const std::string forced = std::getenv("TRELIN_DESKTOP");
        if (forced == "x11")
            return x11::OpenDesktop();
        if (forced == "wayland")
            return wayland::OpenDesktop();
        if (wayland::IsWaylandKind(forced))
            return wayland::OpenDesktop(forced);
        RefuseToStart("TRELIN_DESKTOP must be x11, wayland or one of its kinds (" +
                      wayland::WaylandKindNames() + ")");
    }
    if (Set("WAYLAND_DISPLAY"))
        return wayland::OpenDesktop();
    if (Set("DISPLAY"))
        return x11::OpenDesktop();
    RefuseToStart("cannot open display (neither WAYLAND_DISPLAY nor DISPLAY is set)");
}

}  // namespace platform
