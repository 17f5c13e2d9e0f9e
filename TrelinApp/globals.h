// The program-wide settings and state through which the window and the view
// co-operate, and the codes for refresh reasons and window states.
#pragma once

#include "kit/types.h"

class BBitmap;
struct window_data;

// Refresh reasons: why the view paints next.
const int GR_DATA_CHANGED = 'grdc';
const int GR_REFRESH = 'grrf';
const int GR_BUTTON_PRESSED = 'grbp';
// Window states: expanded or collapsed.
const int GS_BIG = 'gsbg';
const int GS_SMALL = 'gsml';

// Designates the list entry that stands for the current application's front
// window. It keeps the entry's token rather than its address: both lists it
// may point into (the window's and the view's sorted copy) are released and
// replaced while the program runs, and only the token is ever read.
class window_designation {
public:
    window_designation& operator=(const window_data* entry);
    explicit operator bool() const { return designated; }
    int32 Token() const { return token; }

private:
    bool designated = false;
    int32 token = 0;
};

struct global {
    static uint32 g_WindowWidth;
    static bigtime_t g_PulseRate;
    static float g_ButtonPad;
    static float g_LeftRightPad;  // nothing reads it
    static bool g_sigPulse;
    static int32 g_RefreshWhy;
    static bool g_Resync;
    static window_designation g_CurrWindow;
    static char g_cAppName[255];
    static uint32 g_WindowState;
    static BBitmap* g_cIcon;
    // Whether a reason stored in g_RefreshWhy still waits for its paint.
    static bool g_RefreshWaiting;
};

// Stores a reason for the next paint without weakening one that still waits:
// list changed > full refresh > button pressed. A paint does the strongest
// one asked for since the last paint.
void StoreRefreshWhy(int32 why);
// What every paint leaves behind: nothing waits, the resting reason.
void RestRefreshWhy();
