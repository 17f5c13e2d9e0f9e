// What the benchmarks of the real trelin on KWin and GNOME Shell share. A
// screen read costs a frame or more there (KWin's screenshot interface, the
// shell's), too slow to tell when a repaint happened, so trelin runs with
// TRELIN_TRACE_COMMITS=1 and says itself when it committed which frame
// (platform/shared/commit_trace.h); with WAYLAND_DEBUG=client its standard
// error also holds every Wayland request it sent.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process.h"

namespace trelin_test {
class WaylandSession;
class WlClient;
}  // namespace trelin_test

namespace trelin_bench {

using Clock = std::chrono::steady_clock;

// trelin's standard error, read on a thread of its own as it comes (so the
// pipe never fills) until it ends.
class TrelinTrace {
public:
    explicit TrelinTrace(int stderrFd);
    ~TrelinTrace();  // waits for the end of trelin's output: stop trelin first
    TrelinTrace(const TrelinTrace&) = delete;
    TrelinTrace& operator=(const TrelinTrace&) = delete;

    // The digest of the last frame committed, once it differs from
    // `previous` and neither a frame nor `after` came in the last 700 ms
    // (longer than two pulses).
    std::optional<std::string> Settled(const std::string& previous, Clock::time_point after, double seconds);
    // When trelin committed the first frame of digest `digest` at or after `after`.
    std::optional<Clock::time_point> Committed(const std::string& digest, Clock::time_point after,
                                               double seconds);
    // The requests and the events WAYLAND_DEBUG wrote down so far.
    uint64_t Requests() const;
    uint64_t Events() const;

private:
    struct Commit {
        Clock::time_point at;
        std::string digest;
    };
    void Read();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Commit> commits_;
    uint64_t requests_ = 0;
    uint64_t events_ = 0;
    int fd_ = -1;
    std::thread reader_;
};

// The CPU time trelin's threads have run for so far (their schedstat), in ns.
uint64_t ProcessCpuNanoseconds(pid_t pid);

// A count of what trelin sent or got so far, and its name.
using Count = std::pair<std::string, std::function<uint64_t()>>;

// The real trelin beside two applications on a desktop, as the benchmarks
// drive it. Each is a process of our test client with `count` toplevels
// ("a0".. of org.trelin.Named, an entry with a green icon; "b0".. of
// org.trelin.NoEntry, no entry: the generic icon), so that trelin's header
// differs between them. A desktop's class opens them, starts trelin, and
// says how it asks the desktop to activate one.
class TwoApplications {
public:
    virtual ~TwoApplications();  // stops trelin
    // Asks the desktop to activate the first toplevel of application 0 or 1;
    // false: it could not ask.
    virtual bool Activate(int application) = 0;
    // Counts of what more trelin sends, once it shows the first application.
    virtual std::optional<std::string> MoreSent(std::vector<Count>*) { return std::nullopt; }

    // "" when the applications and trelin started.
    const std::string& Error() const { return error_; }
    TrelinTrace& Trace() { return *trace_; }
    pid_t Pid() const { return trelin_.pid; }

protected:
    static inline const char* const kFirstTitles[2] = {"a0", "b0"};
    bool OpenApplications(trelin_test::WlClient& alpha, trelin_test::WlClient& beta, int count);
    // The real trelin on the session, its files (and the entries the
    // applications' app ids find) in `state`, tracing its commits, and with
    // `waylandDebug` its requests and events.
    void StartTrelin(trelin_test::WaylandSession& session, const std::string& state, bool waylandDebug);
    void StopTrelin();  // before the applications go
    std::string error_;

private:
    trelin_test::Process trelin_;
    std::unique_ptr<TrelinTrace> trace_;
};

// BenchSteadyPulse: once trelin shows the first application and what it
// sends (requests, and MoreSent's counts) has held still for a second, the
// CPU its threads take and what it sends and gets over 20 pulses (6 s), per
// pulse: counters "CPU us/pulse" and NAME + "/pulse".
void BenchSteadyPulse(benchmark::State& state, TwoApplications& desktop);

// BenchActivationToRepaint: each iteration asks the desktop to activate the
// other application and times from just before the request to trelin's
// commit of the frame that shows that application's header (as it settled
// after a first activation of each); the next activation comes state.range(1)
// ms after that commit (0: at once). Median, mean and worst as counters.
void BenchActivationToRepaint(benchmark::State& state, TwoApplications& desktop);

// Both for one desktop, as "BM_<name>SteadyPulse" (20 toplevels each, with
// WAYLAND_DEBUG) and "BM_<name>ActivationToRepaint/toplevels:20/gap_ms:G" (G
// 0 and 100, 200 activations each). `Desktop(count, waylandDebug)` is a
// TwoApplications; `unavailable()` says why the desktop did not start, or "".
template <class Desktop>
int RegisterOn(const std::string& name, const std::function<std::string()>& unavailable) {
    benchmark::RegisterBenchmark(("BM_" + name + "SteadyPulse").c_str(),
                                 [=](benchmark::State& state) {
                                     if (const std::string why = unavailable(); !why.empty())
                                         return state.SkipWithError(why.c_str());
                                     Desktop desktop(20, true);
                                     BenchSteadyPulse(state, desktop);
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("BM_" + name + "ActivationToRepaint").c_str(),
                                 [=](benchmark::State& state) {
                                     if (const std::string why = unavailable(); !why.empty())
                                         return state.SkipWithError(why.c_str());
                                     Desktop desktop(static_cast<int>(state.range(0)), false);
                                     BenchActivationToRepaint(state, desktop);
                                 })
        ->Args({20, 0})
        ->Args({20, 100})
        ->ArgNames({"toplevels", "gap_ms"})
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return 0;
}

}  // namespace trelin_bench
