// --help and --version: answered before any display is opened.
#include "command_line.h"

#include <cstring>
#include <iostream>

#ifndef TRELIN_VERSION
// Must be a string literal, also when the build defines it: the --version reply joins it to the
// text around it at compile time. With this fallback the reply is "trelin unknown".
#define TRELIN_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: trelin [--help | --version]\n"
    "A floating list of the current application's windows; other arguments are ignored.\n"
    "Environment: WAYLAND_DISPLAY, DISPLAY, TRELIN_DESKTOP (x11, wayland, wlroots, plasma or gnome),\n"
    "DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_STATE_HOME, HOME, XDG_DATA_HOME, XDG_DATA_DIRS,\n"
    "XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XCURSOR_THEME, XCURSOR_SIZE, TRELIN_SOAK_REPORT,\n"
    "TRELIN_TRACE_COMMITS.\n"
    "See trelin(1).\n";

}  // namespace

// The first recognised argument from the left decides: "foo --version --help" skips foo and prints
// only the version.
bool AnswerCommandLine(int argc, char** argv, int* status) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        // The whole argument must match, so "--help=1" is passed over.
        if (strcmp(argv[i], "--help") == 0) {
            std::cout << kUsage << std::flush;
            *status = 0;
            return true;
        }
        if (strcmp(argv[i], "--version") == 0) {
            std::cout << "trelin " TRELIN_VERSION "\n" << std::flush;
            *status = 0;
            return true;
        }
    }
    // *status is left unwritten here, so it has meaning only after a true return.
    return false;
}
