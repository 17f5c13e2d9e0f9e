// Benchmarks on a real Wayland compositor: a private headless sway (or phoc,
// with TRELIN_TEST_COMPOSITOR=phoc), started by this binary and stopped when
// it ends, with our test client's toplevels.
//
// BM_WaylandPulseDesktopCalls: one pulse's worth of desktop calls (TokensOf
// the current application, then Describe for each of its toplevels) against a
// Wayland desktop fed by one client with 1, 20, 100 or 300 toplevels of one
// app id. CPU time is the whole process's, so the desktop's event thread
// counts too; "requests/pulse" is what the desktop sent meanwhile.
//
// BM_WaylandActivationToRepaint: the real trelin process beside two
// applications (app ids org.trelin.Alpha and org.trelin.Beta, 20 toplevels
// each). Each iteration has the test client ask the compositor to activate a
// toplevel of the other application and then copy trelin's header row from
// the screen (screen copy) until it shows that application's header. Measured
// from outside the process, so the figure holds the compositor, the event
// thread, the window's queue, the acquisition, the paint and the commit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "latencies.h"
#include "mirror_wait.h"
#include "wayland_desktop.h"
#include "wl_session.h"

namespace trelin_bench {
namespace {

using Clock = std::chrono::steady_clock;
using platform::wayland::WaylandDesktop;
using trelin_test::Process;
using trelin_test::TitleHex;
using trelin_test::WaitUntil;
using trelin_test::WaylandSession;
using trelin_test::WlClient;

// One compositor for the whole run. A screen copy waits for the output's
// next frame, so the headless output runs at 500 Hz unless
// TRELIN_BENCH_REFRESH says otherwise (60: what a 60 Hz screen adds).
WaylandSession& Session() {
    static std::unique_ptr<WaylandSession> session = [] {
        WaylandSession::Options options;
        const char* refresh = std::getenv("TRELIN_BENCH_REFRESH");
        if (options.compositor == "sway")
            options.refreshHz = refresh && *refresh ? std::atoi(refresh) : 500;
        return std::make_unique<WaylandSession>(options);
    }();
    return *session;
}

void BM_WaylandPulseDesktopCalls(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!Session().Ok()) {
        state.SkipWithError(Session().Error().c_str());
        return;
    }
    WlClient client(Session(), TRELIN_WL_CLIENT);
    const std::string appId = "org.trelin.Pulse" + std::to_string(count);
    if (!client.Ok() || !client.Send("many " + std::to_string(count) + " p " + appId, nullptr, 240)) {
        state.SkipWithError("the test client did not open its toplevels");
        return;
    }
    std::string error;
    std::unique_ptr<WaylandDesktop> desktop = WaylandDesktop::Connect(Session().Socket().c_str(), &error);
    if (!desktop) {
        state.SkipWithError(error.c_str());
        return;
    }
    int32_t team = -1;
    const bool ready = trelin_test::UntilMirror(
        *desktop,
        [&] {
            for (const platform::WindowDescription& d : desktop->AllToplevels()) {
                if (d.title == "p0")
                    team = d.team;
            }
            return team >= 0 && desktop->Windows().TokensOf(team).size() == static_cast<size_t>(count);
        },
        120);
    if (!ready) {
        state.SkipWithError("the desktop never listed every toplevel of the client");
        return;
    }
    trelin_test::SettleMirror(*desktop, std::chrono::milliseconds(300), 30);

    size_t described = 0;
    const uint64_t requestsBefore = desktop->RequestCount();
    const uint64_t roundTripsBefore = desktop->RoundTripCount();
    for (auto _ : state) {
        std::vector<int32_t> tokens = desktop->Windows().TokensOf(team);
        for (int32_t token : tokens) {
            std::optional<platform::WindowDescription> d = desktop->Windows().Describe(token);
            described += d.has_value();
            benchmark::DoNotOptimize(d);
        }
    }
    state.counters["toplevels"] = count;
    state.counters["described/pulse"] = static_cast<double>(described) / state.iterations();
    state.counters["requests/pulse"] =
        static_cast<double>(desktop->RequestCount() - requestsBefore) / state.iterations();
    state.counters["round trips/pulse"] =
        static_cast<double>(desktop->RoundTripCount() - roundTripsBefore) / state.iterations();
    state.SetComplexityN(count);
    desktop.reset();
    client.Send("closeall p", nullptr, 240);
}
BENCHMARK(BM_WaylandPulseDesktopCalls)
    ->Arg(1)
    ->Arg(20)
    ->Arg(100)
    ->Arg(300)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// trelin's header row on the screen: its place and size.
constexpr const char* kHeader = "10 10 101 20";

std::optional<std::string> HeaderDigest(WlClient& client) {
    std::vector<std::string> lines;
    if (!client.Send(std::string("hash ") + kHeader, &lines) || lines.empty() ||
        lines[0].rfind("hash ", 0) != 0)
        return std::nullopt;
    return lines[0].substr(5);
}

// The header's digest once it has stopped changing for longer than two pulses.
std::optional<std::string> SettledHeader(WlClient& client, const std::string& previous) {
    std::optional<std::string> last;
    auto stableSince = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        std::optional<std::string> now = HeaderDigest(client);
        if (!now)
            return std::nullopt;
        if (now != last) {
            last = now;
            stableSince = Clock::now();
        } else if (*now != previous && Clock::now() - stableSince > std::chrono::milliseconds(700)) {
            return last;
        }
    }
    return std::nullopt;
}

void BM_WaylandActivationToRepaint(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!Session().Ok()) {
        state.SkipWithError(Session().Error().c_str());
        return;
    }
    namespace fs = std::filesystem;
    char dirTemplate[] = "/tmp/trelin-bench-wayland-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = dirTemplate;
    std::optional<std::string> failure;
    {
        WlClient client(Session(), TRELIN_WL_CLIENT);
        const std::string n = std::to_string(count);
        // A backdrop first, so the pointer and the tiling never reach trelin's corner.
        if (!client.Ok() || !client.Send("window backdrop org.trelin.Backdrop " + TitleHex("backdrop")) ||
            !client.Send("move 900 700") || !client.Send("many " + n + " a org.trelin.Alpha", nullptr, 240) ||
            !client.Send("many " + n + " b org.trelin.Beta", nullptr, 240))
            failure = "the test client did not open its toplevels";
        Process trelin;
        if (!failure)
            trelin = Session().Start(
                {TRELIN_EXECUTABLE},
                {.env = {{"XDG_STATE_HOME", (dir / "state").string()}, {"HOME", (dir / "state").string()}}});
        const std::string targets[2] = {TitleHex("a0"), TitleHex("b0")};
        std::string headers[2];
        std::string previous = failure ? "" : HeaderDigest(client).value_or("");
        for (int i = 0; i < 2 && !failure; ++i) {
            std::optional<std::string> header;
            if (client.Send("activate " + targets[i]))
                header = SettledHeader(client, previous);
            if (!header)
                failure = "trelin's header did not follow an activation";
            else
                previous = headers[i] = *header;
        }
        int next = 0;
        Latencies latencies;
        for (auto _ : state) {
            if (failure)
                break;
            std::vector<std::string> lines;
            if (!client.Send("timedactivate " + targets[next] + " " + kHeader + " " + headers[next] + " 5",
                             &lines, 30) ||
                lines.empty() || lines[0].rfind("micros ", 0) != 0) {
                failure = "no repaint within 5 s of an activation";
                break;
            }
            const double seconds = std::stod(lines[0].substr(7)) / 1e6;
            latencies.Add(state, seconds);
            next = 1 - next;
        }
        latencies.Report(state);
        state.counters["toplevels"] = count;
        state.counters["refresh Hz"] = Session().Settings().refreshHz ? Session().Settings().refreshHz : 60;
        if (trelin.pid > 0)
            trelin_test::Stop(trelin);
        client.Send("closeall ", nullptr, 240);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (failure)
        state.SkipWithError(failure->c_str());
}
BENCHMARK(BM_WaylandActivationToRepaint)
    ->Arg(20)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelin_bench
