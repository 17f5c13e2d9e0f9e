// Gives the memory a burst of windows used back to the system once it is
// over. Each window a desktop mirrors costs a few KiB of small blocks, freed
// when it closes; the allocator keeps the pages they were in, so after 2000
// windows opened and closed a process would hold some 10 MiB it no longer
// uses. Told the number of windows after each change (and now and then
// without one), it returns the allocator's free pages (malloc_trim) whenever
// the count has fallen by kWindowsBetweenReturns since the highest count seen
// after the last return; then kSettles times more, at the first calls kSettle,
// 2 x kSettle and 4 x kSettle after each other, by when what the program
// frees later (its lists of those windows, when it next reads and paints
// them) is free too. Never while the count stays within that band, as it does
// under ordinary opening and closing.
//
// Not thread-safe: its owner serialises calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace platform {

class FreedMemoryReturn {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kWindowsBetweenReturns = 64;
    static constexpr std::chrono::seconds kSettle{2};
    static constexpr int kSettles = 3;

    void Count(size_t windows, Clock::time_point now = Clock::now());
    // How many times the free pages were returned (for tests).
    size_t Returns() const { return returns_; }

private:
    void Return();

    size_t high_ = 0;
    size_t returns_ = 0;
    std::optional<Clock::time_point> settleAt_;
    Clock::duration settleWait_{};
    int settlesLeft_ = 0;
};

}  // namespace platform
