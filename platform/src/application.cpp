// BApplication: the main loop on the thread that calls Run, the pulse, the
// registration under the signature, and the quit path: a quit request asks
// every window first, and Run returns only after every loop thread ended.
#include "kit/application.h"

#include <malloc.h>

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

}  // namespace

BApplication::BApplication(const char* signature)
    : BLooper("application"), signature_(signature != nullptr ? signature : "") {
    be_app = this;
    platform::RegisterApplication(signature_, platform::TheDesktop().OwnTeam());
    platform::ListenToDesktop();
}

BApplication::~BApplication() {
    platform::UnregisterApplication(signature_);
    if (be_app == this)
        be_app = nullptr;
}

thread_id BApplication::Run() {
    {
        platform::QuitSignals signals(Token());
        Core().RunHere();
        // Windows that are still there quit now; each is destroyed on its
        // own thread before Run returns.
        platform::LooperCore::EndAllLoopsAndWait();
    }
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
