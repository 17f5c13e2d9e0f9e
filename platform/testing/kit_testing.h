// What tests (and the sim desktop they drive) may do to the kit that a
// program never does: wait until every loop is idle, end every loop, hold a
// loop still, see a loop start, count live bitmaps, reach a window's frame
// buffer, step in right after a boot file was opened. Linked only into tests, benchmarks and the sim desktop
// (trelin_kit_testing); nothing the program includes declares these.
#pragma once

#include <cstdint>
#include <string>

class BLooper;
class BWindow;

namespace platform {
class FrameBuffer;
}

namespace platform::testing {

// Waits until every looper of the process has an empty queue, runs no
// message and has no pulse due. True when that happened before the timeout.
bool WaitUntilIdle(double timeoutSeconds = 10.0);

// Every looper thread quits without being asked; returns once each has ended
// and its looper object was destroyed.
void EndAllLoops();

// While held, the looper with that token takes nothing, neither messages nor
// pulses, so several inputs can be queued before the first is handled.
// WaitUntilIdle cannot succeed while a held loop has work, and a held loop
// does not end: release it first. False when no live looper has that token.
bool Hold(uint64_t looperToken);
void Release(uint64_t looperToken);
// Whether a looper with that token still exists.
bool IsAlive(uint64_t looperToken);

// Queues a message that does nothing, so that WaitUntilIdle sees the loop
// once it has started.
void PostNothing(BLooper& looper);

// How many BBitmap objects are alive now (every constructor counts up, the
// destructor counts down), so that a test can see exactly what was deleted.
int64_t LiveBitmapCount();

// The frame buffer the window draws into (see src/frame_buffer.h).
FrameBuffer& FrameBufferOf(BWindow& window);

// Called with the local path right after OpenBootFile opened a file, before
// it returns: where a test plants what another process could put there in
// between. Null: nothing is called.
void SetBootFileOpenedHook(void (*hook)(const std::string& path));

}  // namespace platform::testing
