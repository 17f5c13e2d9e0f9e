// A process that runs the X11 desktop and nothing else, for tests of how it
// ends: it prints "ready" once connected, then waits; the desktop itself must
// end it (status 1, one line on standard error) when the display is missing
// or the X server goes away.
#include <unistd.h>

#include <cstdio>

#include "desktop.h"

int main() {
    std::unique_ptr<platform::Desktop> desktop = platform::CreateDesktop();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
