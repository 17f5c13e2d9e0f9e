// The X11 desktop as the one the program runs on: claim the screen and connect
// to $DISPLAY, or say in one line why not and end with status 1. The chooser
// (platform/choose/) calls it.
#include "open_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen_claim.h"
#include "start_up.h"
#include "x11_desktop.h"

namespace platform::x11 {

namespace {

// For the soak (TRELIN_SOAK_REPORT=1): what the desktop absorbed and sent over
// the run, one line on standard error at exit. The desktop is never destroyed,
// so it is still there when this runs.
const X11Desktop* reported = nullptr;

void ReportAtExit() {
    if (reported)
        std::fprintf(stderr, "trelin: soak report: x-errors-absorbed %llu x-requests %llu\n",
                     static_cast<unsigned long long>(reported->ErrorsAbsorbed()),
                     static_cast<unsigned long long>(reported->RequestCount()));
}

}  // namespace

std::unique_ptr<Desktop> OpenDesktop() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        RefuseToStart("cannot open display (DISPLAY is not set)");
    }
    // One trelin per screen; the first one is left alone. A failure to talk
    // to the server is reported by the connection below.
    std::string selection;
    if (ClaimScreen(display, &selection) == ClaimResult::kAlreadyClaimed) {
        RefuseToStart("already running on display " + std::string(display) + " (" + selection + " is owned)");
    }
    std::string error;
    std::unique_ptr<X11Desktop> desktop = X11Desktop::Connect(display, &error);
    if (!desktop) {
        RefuseToStart("cannot open display " + std::string(display) + " (" + error + ")");
    }
    if (SoakReportAsked()) {
        reported = desktop.get();
        std::atexit(ReportAtExit);
    }
    return desktop;
}

}  // namespace platform::x11
