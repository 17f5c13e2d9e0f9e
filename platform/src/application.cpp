// BApplication: the main loop on the thread that calls Run, the pulse, the
// registration under the signature, and the quit path: a quit request asks
// every window first, and Run returns only after every loop thread ended.
#include "kit/application.h"

#include <malloc.h>
#include <memory>
#include <mutex>

#include "desktop.h"
#include "looper_core.h"
#include "quit_signals.h"
#include "roster_state.h"

BApplication* be_app = nullptr;

namespace {

// One malloc arena for the whole process, set before main and so before any
// thread allocates: each thread of its own (the window's loop, the desktop's
// event thread, the signal watcher) would otherwise get an arena whose first
// pages stay resident for a few small blocks. The threads take turns, and
// none allocates often.
const bool kOneMallocArena = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();

// SIGINT and SIGTERM are an application's quit requests from its construction
// until Run returns, not only while Run runs: a program shows its window from
// the application's constructor, and a signal between that and Run would
// otherwise end the process by the default action. A request that comes
// before Run waits in the queue for it. One application holds them at a time.
std::mutex signalsMutex;
const BApplication* signalsHolder = nullptr;
std::unique_ptr<platform::QuitSignals> signals;

void HoldQuitSignals(const BApplication* app, uint64_t token) {
    std::lock_guard lock(signalsMutex);
    if (signalsHolder != nullptr)
        return;
    signals = std::make_unique<platform::QuitSignals>(token);
    signalsHolder = app;
}

void ReleaseQuitSignals(const BApplication* app) {
    std::lock_guard lock(signalsMutex);
    if (signalsHolder != app)
        return;
    signals.reset();
    signalsHolder = nullptr;
}

}  // namespace

BApplication::BApplication(const char* signature)
    : BLooper("application"), signature_(signature != nullptr ? signature : "") {
    be_app = this;
    platform::RegisterApplication(signature_, platform::TheDesktop().Windows().OwnTeam());
    platform::ListenToDesktop();
    HoldQuitSignals(this, Token());
}

BApplication::~BApplication() {
    ReleaseQuitSignals(this);
    platform::UnregisterApplication(signature_);
    if (be_app == this)
        be_app = nullptr;
}

thread_id BApplication::Run() {
    HoldQuitSignals(this, Token());  // when another application held them until now
    Core().RunHere();
    platform::TheDesktop().Ending();
    // Windows that are still there quit now; each is destroyed on its own
    // thread before Run returns.
    platform::LooperCore::EndAllLoopsAndWait();
    ReleaseQuitSignals(this);
    return B_OK;
}

void BApplication::Quit() {
    if (Core().OnLoopThread()) {
        Core().EndLoop();
    } else {
        platform::LooperCore::Post(Token(), BMessage(platform::kQuitFromOutside));
    }
}

void BApplication::SetPulseRate(bigtime_t rate) {
    Core().SetPulseRate(rate);
}

bigtime_t BApplication::PulseRate() const {
    return Core().PulseRate();
}

void BApplication::Pulse() {}

void BApplication::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target) {
    switch (message->what) {
        case B_PULSE:
            Pulse();
            return;
        case B_QUIT_REQUESTED:
            if (platform::LooperCore::AskWindowsToQuit() && QuitRequested())
                Quit();
            return;
        default:
            BLooper::DispatchMessage(message, target);
    }
}

const char* BApplication::Signature() const {
    return signature_.c_str();
}
