// The Wayland desktop as the one the program runs on.
#include "open_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop_kinds.h"
#include "start_up.h"
#include "wayland_desktop.h"

namespace platform::wayland {

namespace {

const WaylandDesktop* reported = nullptr;

// For the soak (TRELIN_SOAK_REPORT=1): the requests sent over the run.
void ReportAtExit() {
    if (reported)
        std::fprintf(stderr, "trelin: soak report: wayland-requests %llu round-trips %llu\n",
                     static_cast<unsigned long long>(reported->RequestCount()),
                     static_cast<unsigned long long>(reported->RoundTripCount()));
}

}  // namespace

std::unique_ptr<Desktop> OpenDesktop(const std::string& kind) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const std::string name = display && *display ? display : "wayland-0";
    std::string error;
    std::unique_ptr<WaylandDesktop> desktop =
        WaylandDesktop::Connect(display && *display ? display : nullptr, &error, kind);
    if (!desktop) {
        // Say what is missing rather than fall back to Xwayland.
        RefuseToStart("cannot run on Wayland display " + name + " (" + error + ")");
    }
    if (SoakReportAsked()) {
        reported = desktop.get();
        std::atexit(ReportAtExit);
    }
    return desktop;
}

bool IsWaylandKind(const std::string& name) {
    return KindNamed(name) != nullptr;
}

std::string WaylandKindNames() {
    std::string names;
    for (const WaylandKind& kind : WaylandKinds())
        names += (names.empty() ? "" : ", ") + std::string(kind.name);
    return names;
}

}  // namespace platform::wayland
