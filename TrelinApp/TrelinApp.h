// The application object: registers the program, creates its window and
// turns the application's pulse into a message to that window.
#pragma once

#include "kit/application.h"
#include "kit/messenger.h"

// Messages between the program's loops.
const int TA_PULSE = 'apls';
const int TA_RESIZE = 'arsz';

class TrelinWindow;

class TrelinApp : public BApplication {
public:
    TrelinApp(const char* signature);
    ~TrelinApp() override;
    void Pulse() override;

private:
    friend class TrelinWindowTestAccess;  // lets the tests find the window
    TrelinWindow* w;
    // Pulses go through a messenger: once the window has quit and been
    // destroyed, a late pulse fails harmlessly instead of touching it.
    BMessenger wMessenger;
};
