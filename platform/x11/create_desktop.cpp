// The X11 desktop as the one the program runs on: connect to $DISPLAY, or say
// in one line why not and end with status 1.
#include <cstdio>
#include <cstdlib>

#include "x11_desktop.h"

namespace platform {

std::unique_ptr<Desktop> CreateDesktop() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "trelin: cannot open display (DISPLAY is not set)\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::string error;
    std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::Connect(display, &error);
    if (!desktop) {
        std::fprintf(stderr, "trelin: cannot open display %s (%s)\n", display, error.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    return desktop;
}

}  // namespace platform
