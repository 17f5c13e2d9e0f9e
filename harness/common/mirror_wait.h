// Waits on a desktop's mirror (the X11 or the Wayland one: anything with
// MirrorGeneration and WaitForMirror), woken by each change instead of a
// fixed pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "process.h"

namespace trelin_test {

// Until `check` holds or `seconds` have passed; `check` runs again after each
// change of the mirror, and at least every 100 ms.
template <typename Desktop>
bool UntilMirror(Desktop& desktop, const std::function<bool()>& check, double seconds) {
    uint64_t seen = desktop.MirrorGeneration();
    return WaitUntil(check, seconds,
                     [&] { seen = desktop.WaitForMirror(seen, std::chrono::milliseconds(100)); });
}

// Until the mirror has not changed for `quiet`, at most `seconds`.
template <typename Desktop>
void SettleMirror(Desktop& desktop, std::chrono::milliseconds quiet, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t seen = desktop.MirrorGeneration();
    while (std::chrono::steady_clock::now() < deadline) {
        const uint64_t now = desktop.WaitForMirror(seen, quiet);
        if (now == seen)
            return;
        seen = now;
    }
}

}  // namespace trelin_test
