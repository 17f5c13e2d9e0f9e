// platform::WaitUntilIdle, for tests: every loop idle and no pulse due.
#include "kit/idle.h"

#include "looper_core.h"

namespace platform {

bool WaitUntilIdle(double timeoutSeconds) {
    return LooperCore::WaitUntilIdle(timeoutSeconds);
}

}  // namespace platform
