// BApplication: the process's main loop, run on the thread that calls Run.
// It registers the process under its signature, pulses at a set rate, and
// ends Run once a quit request has been agreed to by every window.
#pragma once

#include <string>

#include "kit/looper.h"
#include "kit/types.h"

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    thread_id Run() override;  // returns when the application has quit
    void Quit() override;
    void SetPulseRate(bigtime_t rate);  // microseconds; 0 stops the pulse
    bigtime_t PulseRate() const;
    virtual void Pulse();

    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* target) override;

    const char* Signature() const;

private:
    std::string signature_;
};

extern BApplication* be_app;
