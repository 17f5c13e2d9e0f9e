// BLooper: a thread of its own that takes messages from a FIFO queue one at a
// time and hands each to its handler. PostMessage is safe from any thread,
// also onto the caller's own loop.
#pragma once

#include <memory>

#include "kit/handler.h"
#include "kit/message.h"
#include "kit/types.h"

namespace platform {
class LooperCore;
}

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    status_t PostMessage(uint32 what);
    status_t PostMessage(BMessage* message);  // a copy is queued

    // Start the loop on a new thread. A BWindow calls this from Show.
    virtual thread_id Run();
    // End the loop. Called on the looper's own thread it ends after the
    // current message and destroys the looper there; from another thread it
    // asks the loop to do so and waits until it has.
    virtual void Quit();
    virtual bool QuitRequested();

    // Runs on the looper's thread for every message taken from the queue.
    virtual void DispatchMessage(BMessage* message, BHandler* target);

    bool IsRunning() const;
    uint64 Token() const;  // a name for this looper that is never reused

protected:
    platform::LooperCore& Core() { return *core_; }
    const platform::LooperCore& Core() const { return *core_; }
    // Makes `handler` belong to `looper` (a window adopting its view).
    static void AttachHandler(BHandler* handler, BLooper* looper) { handler->looper_ = looper; }

private:
    friend class platform::LooperCore;
    std::shared_ptr<platform::LooperCore> core_;
};
