// BMessenger: holds only a looper's token, so it can outlive its target and
// then fail harmlessly: the registry answers for it.
#include "kit/messenger.h"

#include "kit/looper.h"
#include "looper_core.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    const BLooper* target = nullptr;
    if (handler != nullptr) {
        target = dynamic_cast<const BLooper*>(handler);
        if (target == nullptr)
            target = handler->Looper();
    } else {
        target = looper;
    }
    if (target != nullptr)
        token_ = target->Token();
    if (result != nullptr)
        *result = target != nullptr ? B_OK : B_BAD_VALUE;
}

bool BMessenger::IsValid() const {
    return token_ != 0 && platform::LooperCore::IsAlive(token_);
}

status_t BMessenger::SendMessage(uint32 what) const {
    if (token_ == 0)
        return B_BAD_PORT_ID;
    return platform::LooperCore::Post(token_, BMessage(what));
}

status_t BMessenger::SendMessage(BMessage* message) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    if (token_ == 0)
        return B_BAD_PORT_ID;
    return platform::LooperCore::Post(token_, *message);
}
