// The activation-to-repaint benchmarks' samples: each is the iteration's
// time (manual time), and their median, mean and worst are counters in
// milliseconds, with how many there were.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace trelin_bench {

class Latencies {
public:
    void Add(benchmark::State& state, double seconds) {
        seconds_.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    void Report(benchmark::State& state) const {
        if (seconds_.empty())
            return;
        std::vector<double> sorted = seconds_;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        state.counters["median ms"] = median * 1e3;
        state.counters["mean ms"] = std::accumulate(sorted.begin(), sorted.end(), 0.0) / n * 1e3;
        state.counters["worst ms"] = sorted.back() * 1e3;
        state.counters["samples"] = static_cast<double>(n);
    }

private:
    std::vector<double> seconds_;
};

}  // namespace trelin_bench
