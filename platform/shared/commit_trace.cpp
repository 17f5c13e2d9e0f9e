/*
 * Reports a frame as one line on standard error, with its time, size and pixel hash. TraceCommit
 * does not consult CommitTraceAsked itself, so callers check the flag first.
 */
#include "commit_trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

bool CommitTraceAsked() {
    static const bool asked = [] {
        const char* value = std::getenv("TRELIN_TRACE_COMMITS");
        return value && std::strcmp(value, "1") == 0;
    }();
    return asked;
}

void TraceCommit(const uint32_t* pixels, int stride, int width, int height) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t digest = 14695981039346656037ull;
    for (int y = 0; y < height; ++y) {
        // The stride counts pixels, not bytes, and padding past the width stays out of the digest.
        const auto* row = reinterpret_cast<const unsigned char*>(pixels + static_cast<size_t>(y) * stride);
        for (size_t i = 0; i < static_cast<size_t>(width) * 4; ++i)
            digest = (digest ^ row[i]) * 1099511628211ull;
    }
    char line[96];
    // The longest possible line is under 80 bytes, so it is never cut and n is its true length.
    const int n = std::snprintf(line, sizeof line, "trelin: commit %lld %dx%d %016llx\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, width,
                                height, static_cast<unsigned long long>(digest));
    if (n > 0)
        (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
}

}  // namespace platform
