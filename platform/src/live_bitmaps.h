// How many BBitmap objects are alive now: every constructor counts up, the
// destructor counts down. For the tests' support (kit_testing.h).
#pragma once

#include <cstdint>

namespace platform {
int64_t CountLiveBitmaps();
}
