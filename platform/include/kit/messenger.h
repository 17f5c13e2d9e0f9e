// BMessenger: names a looper (or a handler of one) by token. Posting through
// it after the target has quit returns B_BAD_PORT_ID and does nothing else.
#pragma once

#include "kit/message.h"
#include "kit/types.h"

class BHandler;
class BLooper;

class BMessenger {
public:
    BMessenger() = default;
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);

    bool IsValid() const;  // the target still exists
    status_t SendMessage(uint32 what) const;
    status_t SendMessage(BMessage* message) const;

    uint64 Token() const { return token_; }
    bool operator==(const BMessenger& other) const { return token_ == other.token_; }

private:
    uint64 token_ = 0;  // 0 names nothing
};
