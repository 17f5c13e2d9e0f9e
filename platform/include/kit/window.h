// BWindow: a top-level window on the desktop with a loop thread of its own.
// Show starts the thread. Input and exposure reach the child view's hooks
// through this window's queue, one at a time, never through MessageReceived.
// A window that quits is destroyed on its own thread, with its child view.
#pragma once

#include <memory>
#include <string>

#include "kit/looper.h"
#include "kit/types.h"

class BView;

namespace platform {
class WindowCore;
}

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    void Show();
    void AddChild(BView* view, BView* before = nullptr);
    void ResizeTo(float width, float height);
    BRect Bounds() const;  // (0, 0, width, height), edges included
    BRect Frame() const;   // on screen
    const char* Title() const;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void Quit() override;
    void DispatchMessage(BMessage* message, BHandler* target) override;

private:
    friend class platform::WindowCore;
    std::unique_ptr<platform::WindowCore> window_;
};
