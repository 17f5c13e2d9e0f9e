// See kit_testing.h: each call is the kit's own machinery, reached from outside.
#include "kit_testing.h"

#include "kit/looper.h"
#include "kit/window.h"
#include "src/looper_core.h"
#include "src/window_core.h"

namespace platform {
// Gives tests a way into the running kit by forwarding each call to the looper core, the window
// core or one of the two functions declared here. It keeps no state of its own.
int64_t CountLiveBitmaps();                                         // src/bitmap.cpp
void SetBootFileOpenedHook(void (*hook)(const std::string& path));  // src/boot_path.cpp
}  // namespace platform

namespace platform::testing {

bool WaitUntilIdle(double timeoutSeconds) {
    return LooperCore::WaitUntilIdle(timeoutSeconds);
}

void EndAllLoops() {
    LooperCore::EndAllLoopsAndWait();
}

bool Hold(uint64_t looperToken) {
    return LooperCore::Hold(looperToken);
}

void Release(uint64_t looperToken) {
    LooperCore::Release(looperToken);
}

bool IsAlive(uint64_t looperToken) {
    return LooperCore::IsAlive(looperToken);
}

void PostNothing(BLooper& looper) {
    looper.PostMessage(kNoOp);
}

int64_t LiveBitmapCount() {
    return CountLiveBitmaps();
}

FrameBuffer& FrameBufferOf(BWindow& window) {
    // This is the window's own buffer, not a copy, so its thread may be drawing into it unless the
    // loop is idle or held.
    return WindowCore::Of(window).Buffer();
}

void SetBootFileOpenedHook(void (*hook)(const std::string& path)) {
    // The qualifier is needed: unqualified, the name would find this function itself and recurse.
    platform::SetBootFileOpenedHook(hook);
}

}  // namespace platform::testing
