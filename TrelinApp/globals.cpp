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
