// Initial values of the program-wide settings and state.
#include "globals.h"

#include "TrelinWindow.h"

window_designation& window_designation::operator=(const window_data* entry) {
    designated = entry != nullptr;
    token = entry ? entry->windowToken : 0;
    return *this;
}

uint32 global::g_WindowWidth = 100;
bigtime_t global::g_PulseRate = 300000;
float global::g_ButtonPad = 5.0f;
float global::g_LeftRightPad = 0.0f;
bool global::g_sigPulse = false;
int32 global::g_RefreshWhy = GR_DATA_CHANGED;
bool global::g_Resync = false;
window_designation global::g_CurrWindow;
char global::g_cAppName[255] = {};
uint32 global::g_WindowState = GS_SMALL;
BBitmap* global::g_cIcon = nullptr;
// The first paint builds the view's list, whatever is stored before it.
bool global::g_RefreshWaiting = true;

namespace {

int Strength(int32 why) {
    switch (why) {
        case GR_DATA_CHANGED:
            return 3;
        case GR_BUTTON_PRESSED:
            return 1;
        default:  // GR_REFRESH, and anything else, which is painted as it
            return 2;
    }
}

}  // namespace

void StoreRefreshWhy(int32 why) {
    if (!global::g_RefreshWaiting || Strength(why) > Strength(global::g_RefreshWhy))
        global::g_RefreshWhy = why;
    global::g_RefreshWaiting = true;
}

void RestRefreshWhy() {
    global::g_RefreshWhy = GR_REFRESH;
    global::g_RefreshWaiting = false;
}
