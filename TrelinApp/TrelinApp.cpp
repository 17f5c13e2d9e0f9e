// The application object.
#include "TrelinApp.h"

#include "TrelinWindow.h"
#include "globals.h"

TrelinApp::TrelinApp(const char* signature) : BApplication(signature) {
    // Cleared before the window exists, so the store cannot overlap the
    // window thread's paints, which read the name.
    global::g_cAppName[0] = 0;
    w = new TrelinWindow();
    wMessenger = BMessenger(w);
    SetPulseRate(global::g_PulseRate);
}

TrelinApp::~TrelinApp() {}

void TrelinApp::Pulse() {
    wMessenger.SendMessage(TA_PULSE);
}
