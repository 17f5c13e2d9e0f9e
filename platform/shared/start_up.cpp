/*
 * Ends the process with one line on standard error, and reads from the environment whether a soak
 * report is wanted.
 */
#include "start_up.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void RefuseToStart(const std::string& why) {
    std::fprintf(stderr, "trelin: %s\n", why.c_str());
    // _Exit need not flush streams, and it runs no destructors or atexit handlers.
    std::fflush(stderr);
    std::_Exit(1);
}

bool SoakReportAsked() {
    const char* report = std::getenv("TRELIN_SOAK_REPORT");
    return report && std::string(report) == "1";
}

}  // namespace platform
