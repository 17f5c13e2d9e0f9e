// Benchmarks on a real X server: a private Xvfb with openbox, started by this
// binary and stopped when it ends.
//
// BM_PulseDesktopCalls: one pulse's worth of desktop calls, the window-server
// part of an acquisition (TokensOf the current application, then Describe for
// each of its windows), against an X11 desktop fed by a client with 1, 20, 100
// or 300 windows. CPU time is the whole process's, so the desktop's event
// thread counts too; "X requests/pulse" is what the desktop sent meanwhile.
//
// BM_ActivationToRepaint: the real trelin process beside two applications
// ("alpha" and "beta", 20 windows each). Each iteration asks the window
// manager, from a second connection, to activate the other application, and
// polls trelin's header row with GetImage until it shows that application.
// Measured from outside the process so that the figure holds everything a
// user waits for: the window manager, the event thread, the window's queue,
// the acquisition, the paint and the PutImage.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "latencies.h"
#include "mirror_wait.h"
#include "window_pixels.h"
#include "x11_desktop.h"
#include "x_session.h"

namespace trelin_bench {
namespace {

using Clock = std::chrono::steady_clock;
using platform::x11::X11Desktop;
using trelin_test::Process;
using trelin_test::ReadLine;
using trelin_test::WaitUntil;
using trelin_test::XSession;

// One session for the whole run: starting Xvfb and openbox takes a second.
XSession& Session() {
    static std::unique_ptr<XSession> session = std::make_unique<XSession>();
    return *session;
}

// A started trelin_bench_windows (under `program`, which may be a copy of it
// under another name), ready once the window manager lists all its windows.
class WindowsClient {
public:
    WindowsClient(const std::string& program, int count, const std::string& title) {
        process_ = Session().Start({program, std::to_string(count), "--title", title}, {.pipeStdout = true});
        std::optional<std::string> line = ReadLine(process_.stdoutFd, 60);
        if (!line || line->rfind("ready", 0) != 0) {
            error_ = program + " did not start";
            return;
        }
        const std::string instance = std::filesystem::path(program).filename();
        if (!Session().WaitFor(
                [&] {
                    return (windows_ = Session().ClientsOfClass(instance)).size() ==
                           static_cast<size_t>(count);
                },
                60)) {
            error_ = "the window manager did not list every window of " + instance;
        }
    }
    ~WindowsClient() {
        if (process_.pid > 0) {
            Session().StopProcess(process_);
            // Gone from the client list before the next client starts.
            Session().WaitFor([&] { return Session().ClientList().size() <= others_; }, 30);
        }
    }
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::vector<xcb_window_t>& Windows() const { return windows_; }
    void ExpectOthersLeft(size_t others) { others_ = others; }

private:
    Process process_;
    std::string error_;
    std::vector<xcb_window_t> windows_;
    size_t others_ = 0;
};

void BM_PulseDesktopCalls(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!Session().Ok()) {
        state.SkipWithError(Session().Error().c_str());
        return;
    }
    const size_t before = Session().ClientList().size();
    WindowsClient client(TRELIN_BENCH_WINDOWS, count, "bench");
    client.ExpectOthersLeft(before);
    if (!client.Ok()) {
        state.SkipWithError(client.Error().c_str());
        return;
    }
    std::string error;
    std::unique_ptr<X11Desktop> desktop = X11Desktop::Connect(Session().Display().c_str(), &error);
    if (!desktop) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The client's team, and every one of its windows in the mirror.
    int32_t team = -1;
    const bool ready = trelin_test::UntilMirror(
        *desktop,
        [&] {
            std::optional<platform::WindowDescription> d =
                desktop->Describe(static_cast<int32_t>(client.Windows().front()));
            if (!d)
                return false;
            team = d->team;
            return desktop->TokensOf(team).size() == static_cast<size_t>(count);
        },
        60);
    if (!ready) {
        state.SkipWithError("the desktop never listed every window of the client");
        return;
    }
    trelin_test::SettleMirror(*desktop, std::chrono::milliseconds(300), 30);

    size_t described = 0;
    const uint64_t requestsBefore = desktop->RequestCount();
    // Into storage kept between pulses, as the window server's calls keep it.
    std::vector<int32_t> tokens;
    platform::WindowDescription d;
    for (auto _ : state) {
        desktop->TokensInto(team, &tokens);
        for (int32_t token : tokens) {
            described += desktop->DescribeInto(token, &d);
            benchmark::DoNotOptimize(d);
        }
    }
    const uint64_t requests = desktop->RequestCount() - requestsBefore;
    state.counters["windows"] = count;
    state.counters["described/pulse"] = static_cast<double>(described) / state.iterations();
    state.counters["X requests/pulse"] = static_cast<double>(requests) / state.iterations();
    state.SetComplexityN(count);
    desktop.reset();
}
BENCHMARK(BM_PulseDesktopCalls)
    ->Arg(1)
    ->Arg(20)
    ->Arg(100)
    ->Arg(300)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// The pixels of a window's top `rows` rows, or nothing when it is gone.
std::optional<std::string> Pixels(xcb_window_t window, uint16_t width, uint16_t rows) {
    return trelin_bench::WindowPixels(Session().Conn(), window, 0, 0, width, rows);
}

// Polls until `check` holds of the header's pixels; the time it held, or
// nothing by the deadline.
std::optional<Clock::time_point> HeaderUntil(xcb_window_t window, uint16_t width, uint16_t rows,
                                             const std::function<bool(const std::string&)>& check,
                                             double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        std::optional<std::string> pixels = Pixels(window, width, rows);
        const auto at = Clock::now();
        if (pixels && check(*pixels))
            return at;
    }
    return std::nullopt;
}

// The header once it has stopped changing for a while after an activation.
std::optional<std::string> SettledHeader(xcb_window_t trelin, uint16_t width, uint16_t rows,
                                         const std::string& previous, double seconds = 10) {
    if (!HeaderUntil(
            trelin, width, rows, [&](const std::string& p) { return p != previous; }, seconds))
        return std::nullopt;
    std::string last;
    auto stableSince = Clock::now();
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        std::optional<std::string> now = Pixels(trelin, width, rows);
        if (!now)
            return std::nullopt;
        if (*now != last) {
            last = *now;
            stableSince = Clock::now();
        } else if (Clock::now() - stableSince > std::chrono::milliseconds(700)) {
            return last;  // longer than two pulses
        }
    }
    return std::nullopt;
}

// A folder of one run's own: copies of the windows client under the names
// given (applications whose executables differ in name, so the header, icon
// and name, differs between them) and trelin's state. Removed at the end,
// after the run's processes, which are declared after it.
class RunFolder {
public:
    explicit RunFolder(std::initializer_list<const char*> programs) {
        char dirTemplate[] = "/tmp/trelin-bench-XXXXXX";
        if (mkdtemp(dirTemplate) == nullptr)
            return;
        dir_ = dirTemplate;
        std::error_code ec;
        for (const char* program : programs)
            std::filesystem::copy_file(TRELIN_BENCH_WINDOWS, dir_ / program, ec);
    }
    ~RunFolder() {
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    bool Ok() const { return !dir_.empty(); }
    std::string Program(const char* name) const { return (dir_ / name).string(); }

    // trelin, its state in this folder.
    Process StartTrelin() const {
        return Session().Start({TRELIN_EXECUTABLE}, {.env = {{"XDG_STATE_HOME", (dir_ / "state").string()}}});
    }

private:
    std::filesystem::path dir_;
};

// trelin's window once it shows (within 30 s), or nothing.
std::optional<xcb_window_t> WindowOf(const Process& trelin) {
    std::optional<xcb_window_t> window;
    Session().WaitFor([&] { return (window = Session().ClientOfPid(trelin.pid)).has_value(); }, 30);
    return window;
}

void BM_ActivationToRepaint(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!Session().Ok()) {
        state.SkipWithError(Session().Error().c_str());
        return;
    }
    // Two applications, so the header differs between them.
    const RunFolder dir({"alpha", "beta"});
    if (!dir.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const size_t before = Session().ClientList().size();
    std::optional<std::string> failure;
    {
        WindowsClient alpha(dir.Program("alpha"), count, "alpha");
        alpha.ExpectOthersLeft(before);
        WindowsClient beta(dir.Program("beta"), count, "beta");
        beta.ExpectOthersLeft(before + count);
        Process trelin = dir.StartTrelin();
        std::optional<xcb_window_t> window;
        if (!alpha.Ok() || !beta.Ok())
            failure = alpha.Ok() ? beta.Error() : alpha.Error();
        else if (!(window = WindowOf(trelin)))
            failure = "trelin never showed its window";
        if (!failure) {
            const uint16_t width = 101, rows = 20;
            const xcb_window_t targets[2] = {alpha.Windows().front(), beta.Windows().front()};
            std::string headers[2];
            std::string previous = Pixels(*window, width, rows).value_or("");
            for (int i = 0; i < 2 && !failure; ++i) {
                Session().Activate(targets[i]);
                std::optional<std::string> header = SettledHeader(*window, width, rows, previous);
                if (!header)
                    failure = "trelin's header did not follow an activation";
                else
                    previous = headers[i] = *header;
            }
            if (!failure && headers[0] == headers[1])
                failure = "the two applications' headers look the same";
            int next = 0;
            Latencies latencies;
            for (auto _ : state) {
                if (failure)
                    break;
                const std::string& wanted = headers[next];
                const auto start = Clock::now();
                Session().Activate(targets[next]);
                std::optional<Clock::time_point> shown = HeaderUntil(
                    *window, width, rows, [&](const std::string& p) { return p == wanted; }, 5);
                if (!shown) {
                    failure = "no repaint within 5 s of an activation";
                    break;
                }
                const double seconds = std::chrono::duration<double>(*shown - start).count();
                latencies.Add(state, seconds);
                next = 1 - next;
            }
            latencies.Report(state);
            state.counters["windows"] = count;
        }
        Session().StopProcess(trelin);
    }
    if (failure)
        state.SkipWithError(failure->c_str());
}
BENCHMARK(BM_ActivationToRepaint)->Arg(20)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// A field of /proc/PID/status in KiB (RssAnon, VmRSS, VmHWM), or -1.
long StatusKib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string name;
    long value = -1;
    while (status >> name) {
        if (name == field + ":") {
            status >> value;
            return value;
        }
        std::getline(status, name);
    }
    return -1;
}

// RssAnon once it has not moved by more than 64 KiB for two seconds (over six
// pulses), read no sooner than `atLeast` from now, or -1 when it keeps moving
// for 60 s.
long SettledAnonKib(pid_t pid, std::chrono::seconds atLeast = std::chrono::seconds(0)) {
    long last = StatusKib(pid, "RssAnon");
    auto stableSince = Clock::now();
    const auto earliest = Clock::now() + atLeast;
    const auto deadline = earliest + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        Session().WaitFor([] { return false; }, 0.1);
        const long now = StatusKib(pid, "RssAnon");
        if (std::labs(now - last) > 64) {
            last = now;
            stableSince = Clock::now();
        } else if (Clock::now() - stableSince > std::chrono::seconds(2) && Clock::now() >= earliest) {
            return now;
        }
    }
    return -1;
}

// BM_WindowBurstMemory/2000: the real trelin beside a one-window application
// ("small", current); an application of 2000 windows ("burst") opens, is made
// current, and closes again; "small" is current once more. The anonymous
// memory trelin holds (RssAnon) settled before the burst, at its height and
// settled 30 s after it: what a burst of windows leaves behind.
void BM_WindowBurstMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!Session().Ok()) {
        state.SkipWithError(Session().Error().c_str());
        return;
    }
    const RunFolder dir({"small", "burst"});
    if (!dir.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const size_t others = Session().ClientList().size();
    std::optional<std::string> failure;
    {
        WindowsClient small(dir.Program("small"), 1, "small");
        small.ExpectOthersLeft(others);
        Process trelin = dir.StartTrelin();
        std::optional<xcb_window_t> window;
        if (!small.Ok())
            failure = small.Error();
        else if (!(window = WindowOf(trelin)))
            failure = "trelin never showed its window";
        const uint16_t width = 101, rows = 20;
        auto current = [&](xcb_window_t target, const std::string& previous) {
            Session().Activate(target);
            // An acquisition of 2000 windows takes a while on a loaded machine.
            return SettledHeader(*window, width, rows, previous, 120);
        };
        std::optional<std::string> smallHeader;
        if (!failure && !(smallHeader = current(small.Windows().front(), "")))
            failure = "trelin's header did not show the small application";
        std::optional<std::string> burstHeader;
        long before = -1, peak = -1, after = -1;
        for (auto _ : state) {
            if (failure)
                break;
            before = SettledAnonKib(trelin.pid);
            {
                // Started here rather than as a WindowsClient: finding 2000
                // windows by class takes 2000 property reads a try.
                const size_t listed = Session().ClientList().size();
                Process burst = Session().Start(
                    {dir.Program("burst"), std::to_string(count), "--title", "burst"}, {.pipeStdout = true});
                // "ready 0xID", the first of its windows.
                const std::optional<std::string> ready = ReadLine(burst.stdoutFd, 120);
                const xcb_window_t first =
                    ready && ready->rfind("ready 0x", 0) == 0
                        ? static_cast<xcb_window_t>(std::stoul(ready->substr(8), nullptr, 16))
                        : 0;
                if (first == 0 ||
                    !Session().WaitFor([&] { return Session().ClientList().size() >= listed + count; }, 300))
                    failure = "the window manager did not list the burst's windows";
                else if (!(burstHeader = current(first, *smallHeader)))
                    failure = "trelin's header did not follow the burst";
                else
                    peak = SettledAnonKib(trelin.pid);
                Session().StopProcess(burst);
                if (failure)
                    break;
                Session().WaitFor([&] { return Session().ClientList().size() <= listed; }, 300);
            }
            if (!current(small.Windows().front(), *burstHeader)) {
                failure = "trelin's header did not come back to the small application";
                break;
            }
            // What the burst freed is given back over the 14 s after it (and an
            // idle desktop's event thread looks at least every 10 s).
            after = SettledAnonKib(trelin.pid, std::chrono::seconds(30));
        }
        state.counters["anon before KiB"] = static_cast<double>(before);
        state.counters["anon burst KiB"] = static_cast<double>(peak);
        state.counters["anon after KiB"] = static_cast<double>(after);
        state.counters["kept KiB"] = static_cast<double>(after - before);
        state.counters["VmHWM KiB"] = static_cast<double>(StatusKib(trelin.pid, "VmHWM"));
        Session().StopProcess(trelin);
    }
    if (failure)
        state.SkipWithError(failure->c_str());
}
BENCHMARK(BM_WindowBurstMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace trelin_bench
