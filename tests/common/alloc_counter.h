// Counts heap allocations (malloc, calloc, realloc, the aligned forms, and so
// every operator new) made while counting is on. Linked into a test binary,
// it sees every allocation of the process: the kit's loop threads included.
//
// Which threads count: by default every thread but those that called
// ExcludeThisThread (a test's own thread, which drives the sim desktop); after
// OnlyThisThread, only the calling thread.
#pragma once

#include <cstdint>

namespace alloc_counter {

void ExcludeThisThread();
void OnlyThisThread();
void Start();
// Allocations counted since Start; counting stops.
uint64_t Stop();

}  // namespace alloc_counter
