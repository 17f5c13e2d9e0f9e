// BLooper: the public face of a LooperCore. The looper is its own handler.
#include "kit/looper.h"

#include "looper_core.h"

BLooper::BLooper(const char* name) : BHandler(name), core_(platform::LooperCore::Create(this)) {
    AttachHandler(this, this);
}

BLooper::~BLooper() {
    core_->Forget();
}

status_t BLooper::PostMessage(uint32 what) {
    return platform::LooperCore::Post(core_->Token(), BMessage(what));
}

status_t BLooper::PostMessage(BMessage* message) {
    if (message == nullptr)
        return B_BAD_VALUE;
    return platform::LooperCore::Post(core_->Token(), *message);
}

thread_id BLooper::Run() {
    if (!core_->StartThread())
        return B_ERROR;
    return static_cast<thread_id>(core_->Token() & 0x7fffffff);
}

void BLooper::Quit() {
    if (core_->OnLoopThread()) {
        core_->EndLoop();  // the thread destroys this looper once the message returns
    } else if (core_->HasThread()) {
        core_->QuitFromOutside();
    } else {
        delete this;  // never ran: nothing else will
    }
}

bool BLooper::QuitRequested() {
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target) {
    if (message->what == B_QUIT_REQUESTED) {
        if (QuitRequested())
            Quit();
        return;
    }
    (target != nullptr ? target : this)->MessageReceived(message);
}

bool BLooper::IsRunning() const {
    return core_->IsRunning();
}

uint64 BLooper::Token() const {
    return core_->Token();
}
