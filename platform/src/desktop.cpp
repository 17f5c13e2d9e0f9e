// The kit's side of the desktop seam: the one desktop in use, the wake-up
// for loops when a manual clock moves, and the end when a desktop is lost.
#include "desktop.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "looper_core.h"

namespace platform {

int64_t Desktop::NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool WindowListSource::ExecutableInto(int32_t team, std::string* path) {
    std::optional<std::string> found = ExecutableOf(team);
    if (found)
        *path = std::move(*found);
    return found.has_value();
}

void WindowListSource::TokensInto(int32_t team, std::vector<int32_t>* tokens) {
    *tokens = TokensOf(team);
}

bool WindowListSource::DescribeInto(int32_t token, WindowDescription* described) {
    std::optional<WindowDescription> found = Describe(token);
    if (found)
        *described = std::move(*found);
    return found.has_value();
}

Desktop& TheDesktop() {
    // Made once, never destroyed: loop threads may use it while statics go.
    static Desktop* desktop = [] {
        std::unique_ptr<Desktop> made = CreateDesktop();
        if (!made)
            DesktopLost("no desktop to run on");
        return made.release();
    }();
    return *desktop;
}

void ClockAdvanced() {
    LooperCore::WakeAll();
}

void DesktopLost(const char* why) {
    // One line, whichever of a desktop's threads sees the loss first (a
    // compositor that dies takes its connection and its bus name at once);
    // any other waits for the end.
    static std::atomic_flag told = ATOMIC_FLAG_INIT;
    if (told.test_and_set()) {
        for (;;)
            pause();
    }
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "trelin: %s\n", why != nullptr ? why : "the desktop went away");
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace platform
