// See memory_return.h.
#include "memory_return.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void FreedMemoryReturn::Return() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++returns_;
}

void FreedMemoryReturn::Count(size_t windows, Clock::time_point now) {
    if (windows > high_) {
        high_ = windows;
    } else if (high_ - windows >= kWindowsBetweenReturns) {
        // The subtraction cannot wrap, as windows is at most high_ here. From a high of 100, a
        // count of 36 triggers this and becomes the new high.
        Return();
        high_ = windows;
        settleWait_ = kSettle;
        settlesLeft_ = kSettles;
        settleAt_ = now + settleWait_;
        return;
    }
    if (settleAt_ && now >= *settleAt_) {
        Return();
        // Waits run from the actual call, so a late one delays the rest.
        settleWait_ *= 2;
        settleAt_ = --settlesLeft_ > 0 ? std::optional(now + settleWait_) : std::nullopt;
    }
}

}  // namespace platform
