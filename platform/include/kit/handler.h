// BHandler: something that receives messages on a looper's thread.
#pragma once

#include <string>

#include "kit/types.h"

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return looper_; }
    const char* Name() const { return name_.c_str(); }

private:
    friend class BLooper;
    BLooper* looper_ = nullptr;
    std::string name_;
};
