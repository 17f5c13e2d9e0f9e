// The program's module state put back to its load-time value, so that a
// program the tests or the benchmarks start in-process begins as a fresh
// process would. Free of the test framework, for the benchmarks' sake.
#pragma once

#include <cstdlib>

#include "TrelinView.h"
#include "TrelinWindow.h"
#include "globals.h"

namespace program_test {

inline void ResetProgramState() {
    global::g_WindowWidth = 100;
    global::g_PulseRate = 300000;
    global::g_ButtonPad = 5.0f;
    global::g_LeftRightPad = 0.0f;
    global::g_sigPulse = false;
    global::g_RefreshWhy = GR_DATA_CHANGED;
    global::g_Resync = false;
    global::g_CurrWindow = nullptr;
    global::g_cAppName[0] = '\0';
    global::g_WindowState = GS_SMALL;
    global::g_cIcon = nullptr;
    global::g_RefreshWaiting = true;
    cachedState = 0;
    free(TrelinViewState::wData);
    TrelinViewState::wData = nullptr;
    TrelinViewState::numWindowData = 0;
    TrelinViewState::cDepressed = 0;
    TrelinViewState::newDepressed = 0;
    TrelinViewState::pressWaiting = false;
    TrelinViewState::pressedToken = 0;
    TrelinViewState::usable = 0.0f;
    TrelinViewState::pad = 0.0f;
}

}  // namespace program_test
