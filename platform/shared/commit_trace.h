// TRELIN_TRACE_COMMITS=1: one line on standard error for every frame a
// surface commits, for the benchmarks that time a repaint from outside the
// process where a screen read is too slow to tell when it happened:
//   "trelin: commit <CLOCK_MONOTONIC nanoseconds> <width>x<height> <digest>"
// The digest (64-bit FNV-1a of the frame's pixels, 16 hex digits) is equal
// exactly when the picture is. Off, the only cost is a flag read per commit.
#pragma once

#include <cstdint>

namespace platform {

// Read once, at the first call.
bool CommitTraceAsked();

// The line for a frame of `width` x `height` pixels, rows `stride` apart,
// written with one write() so that lines never mix with other output.
void TraceCommit(const uint32_t* pixels, int stride, int width, int height);

}  // namespace platform
