// The machinery under every BLooper: its FIFO queue, its thread, its pulse,
// and the registry of live loopers by token. One kit-wide mutex guards all
// of it, so a post, a lookup by token and the idle count always agree, and
// there is no lock order to get wrong. Nothing here calls a desktop or a
// hook while holding that mutex, except the desktop's clock. A post wakes
// its loop after letting the mutex go, so the woken thread never blocks on
// it, and only when the loop sleeps; the queue keeps its storage, so a
// steady post allocates nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>

#include "kit/message.h"
#include "kit/types.h"
#include "message_ring.h"

class BLooper;

namespace platform {

// Codes the kit posts to its own loops. They never reach MessageReceived.
enum : uint32_t {
    kNoOp = '_knp',             // nothing; lets a test see that a loop has started
    kQuitFromOutside = '_kqt',  // Quit() was called on another thread
    kAppAsksQuit = '_kaq',      // the application asks a window whether it may quit
    kForcedQuit = '_kfq',       // the application has ended: quit without asking
    kPaint = '_kpt',            // the window's view needs drawing
    kPointerDown = '_kpd',      // "where" (point), "button" (int32), "when" (the desktop's stamp)
    kPointerMotion = '_kpm',    // "where" (point), "transit" (int32)
    kCloseRequest = '_kcr',     // the desktop asks the window to close
    kResized = '_krs',          // the desktop gave the surface "width", "height" (int32 pixels)
};

class LooperCore : public std::enable_shared_from_this<LooperCore> {
public:
    // Registers a new looper under a fresh token.
    static std::shared_ptr<LooperCore> Create(BLooper* owner);
    ~LooperCore();
    LooperCore(const LooperCore&) = delete;
    LooperCore& operator=(const LooperCore&) = delete;

    uint64_t Token() const { return token_; }

    // Queues a copy for the looper with that token; B_BAD_PORT_ID when it has
    // quit or never was. Safe from any thread, the looper's own included.
    static status_t Post(uint64_t token, const BMessage& message);
    static bool IsAlive(uint64_t token);

    // Starts the loop on a thread of its own; false if it runs or has run.
    bool StartThread();
    // Runs the loop on the calling thread until it ends (the application).
    void RunHere();
    bool IsRunning() const;
    bool OnLoopThread() const;
    bool HasThread() const;

    // On the loop's own thread: the loop ends after the current message.
    void EndLoop();
    // From another thread: ask the loop to quit, wait until its thread ended
    // and the looper object has been destroyed.
    void QuitFromOutside();
    // The owner is being destroyed: it leaves the registry, nothing reaches it.
    void Forget();

    void MarkWindow() { isWindow_ = true; }

    // The pulse: DispatchMessage gets B_PULSE once per period passed on the
    // desktop's clock. 0 stops it.
    void SetPulseRate(int64_t micros);
    int64_t PulseRate() const;

    // For the application's quit handling: ask every running window, wait for
    // each answer; true when all agreed or are gone.
    static bool AskWindowsToQuit();
    // For the end of the application's Run: make every looper thread quit
    // without asking, wait until each has ended, and join them.
    static void EndAllLoopsAndWait();

    static bool WaitUntilIdle(double timeoutSeconds);
    static void WakeAll();  // the desktop's clock moved

    // For tests: while held, the loop takes nothing, neither messages nor
    // pulses, so several inputs can be queued before the first is handled.
    // WaitUntilIdle cannot succeed while a held loop has work, and a held
    // loop does not end: release it first. False when no live looper has
    // that token.
    static bool Hold(uint64_t token);
    static void Release(uint64_t token);

private:
    enum class Answer { None, Pending, Agreed, Refused };

    explicit LooperCore(BLooper* owner);
    void Loop(std::unique_lock<std::mutex>& lock);
    bool PulseDueLocked(int64_t now) const;
    void Handle(BMessage& message);
    static void ThreadMain(std::shared_ptr<LooperCore> self);

    BLooper* owner_;
    const uint64_t token_;
    MessageRing queue_;
    std::condition_variable wake_;
    std::thread thread_;
    std::thread::id loopThread_;
    bool isWindow_ = false;
    bool registered_ = true;
    bool running_ = false;   // the loop is taking messages
    bool started_ = false;   // the loop has been started once
    bool quitting_ = false;  // the loop ends after the current message
    bool ended_ = false;     // the loop has ended
    bool finished_ = false;  // the thread is done with the looper object
    bool hasThread_ = false;
    bool held_ = false;      // a test keeps the loop from taking anything
    bool sleeping_ = false;  // the loop waits on wake_
    Answer answer_ = Answer::None;
    int64_t pulseRate_ = 0;
    int64_t nextPulse_ = 0;
};

}  // namespace platform
