// For tests: wait until every looper of the process has an empty queue, runs
// no message and has no pulse due. True when that happened before the timeout.
#pragma once

namespace platform {
bool WaitUntilIdle(double timeoutSeconds = 10.0);
}
