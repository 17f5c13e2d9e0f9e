// What this machine charges for the bare shape of a steady pulse, with none
// of the program's work: one thread sleeps on a condition variable until a
// deadline a period away (as the application's loop does), then hands one
// flag to a second thread that sleeps until it is told (as the window's loop
// does), which goes back to sleep at once. The CPU time of each thread per
// period is the floor under what a pulse of the real program can cost here:
// on a virtual machine, a timer's expiry and a wake-up out of an idle CPU
// are most of it.
//
// BM_TimedWake/P: the first thread alone, a period of P ms.
// BM_TimedWakeAndHandOff/P: both threads.
// Each iteration is one period; the time column is manual (the period
// itself), the figures are the counters.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace trelin_bench {
namespace {

using Clock = std::chrono::steady_clock;

int64_t ThreadCpuNanos(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

clockid_t ClockOf(pthread_t thread) {
    clockid_t clock{};
    pthread_getcpuclockid(thread, &clock);
    return clock;
}

void Run(benchmark::State& state, bool handOff) {
    const auto period = std::chrono::milliseconds(state.range(0));
    std::mutex mutex;
    std::condition_variable sleeper, woken;
    bool posted = false, quit = false;
    std::thread second([&] {
        std::unique_lock lock(mutex);
        while (!quit) {
            woken.wait(lock, [&] { return posted || quit; });
            posted = false;
        }
    });
    const clockid_t firstClock = ClockOf(pthread_self()), secondClock = ClockOf(second.native_handle());
    const int64_t first0 = ThreadCpuNanos(firstClock), second0 = ThreadCpuNanos(secondClock);
    auto next = Clock::now();
    for (auto _ : state) {
        next += period;
        std::unique_lock lock(mutex);
        sleeper.wait_until(lock, next, [&] { return Clock::now() >= next; });
        if (handOff) {
            posted = true;
            lock.unlock();
            woken.notify_one();
        }
        state.SetIterationTime(std::chrono::duration<double>(period).count());
    }
    const int64_t first1 = ThreadCpuNanos(firstClock), second1 = ThreadCpuNanos(secondClock);
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    woken.notify_one();
    second.join();
    const double n = static_cast<double>(state.iterations());
    state.counters["sleeper us/period"] = static_cast<double>(first1 - first0) / 1e3 / n;
    if (handOff) {
        state.counters["woken us/period"] = static_cast<double>(second1 - second0) / 1e3 / n;
        state.counters["both us/period"] = static_cast<double>(first1 - first0 + second1 - second0) / 1e3 / n;
    }
}

void BM_TimedWake(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(BM_TimedWake)->Arg(300)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TimedWakeAndHandOff(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_TimedWakeAndHandOff)->Arg(300)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelin_bench
