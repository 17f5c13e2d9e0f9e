// The program's module state put back to its load-time value, so that a
// program the tests or the benchmarks start in-process begins as a fresh
// process would. The values are the program's own: every variable listed
// here is constant-initialised where the program defines it, so it holds
// that value before any code runs, when this header's copy is taken, and is
// put back byte for byte. Free of the test framework, for the benchmarks'
// sake.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "TrelinView.h"
#include "TrelinWindow.h"
#include "globals.h"

namespace program_test {

// One module variable and its value when the program was loaded.
class LoadTimeValue {
public:
    template <typename T>
    explicit LoadTimeValue(T& variable)
        : address_(&variable),
          value_(reinterpret_cast<const unsigned char*>(&variable),
                 reinterpret_cast<const unsigned char*>(&variable) + sizeof(T)) {
        static_assert(std::is_trivially_copyable_v<T>, "put back byte for byte");
    }
    void Restore() const { std::memcpy(address_, value_.data(), value_.size()); }

private:
    void* address_;
    std::vector<unsigned char> value_;
};

// Taken while the process loads, before any test or benchmark runs.
inline const std::vector<LoadTimeValue> kLoadTimeState{
    LoadTimeValue(global::g_WindowWidth),
    LoadTimeValue(global::g_PulseRate),
    LoadTimeValue(global::g_ButtonPad),
    LoadTimeValue(global::g_LeftRightPad),
    LoadTimeValue(global::g_sigPulse),
    LoadTimeValue(global::g_RefreshWhy),
    LoadTimeValue(global::g_Resync),
    LoadTimeValue(global::g_CurrWindow),
    LoadTimeValue(global::g_cAppName),
    LoadTimeValue(global::g_WindowState),
    LoadTimeValue(global::g_cIcon),
    LoadTimeValue(global::g_RefreshWaiting),
    LoadTimeValue(cachedState),
    LoadTimeValue(TrelinViewState::wData),
    LoadTimeValue(TrelinViewState::numWindowData),
    LoadTimeValue(TrelinViewState::cDepressed),
    LoadTimeValue(TrelinViewState::newDepressed),
    LoadTimeValue(TrelinViewState::pressWaiting),
    LoadTimeValue(TrelinViewState::pressedToken),
    LoadTimeValue(TrelinViewState::usable),
    LoadTimeValue(TrelinViewState::pad),
};

inline void ResetProgramState() {
    free(TrelinViewState::wData);  // the one variable that owns memory
    for (const LoadTimeValue& value : kLoadTimeState)
        value.Restore();
}

}  // namespace program_test
