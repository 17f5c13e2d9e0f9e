// Benchmarks of the program on the sim desktop: one window-list acquisition
// at several window counts, the view's paints with 20 buttons, and a title
// change at 1 to 2000 windows, collapsed and expanded.
//
// Paints are driven the way the program is driven: an exposure or a click
// goes into the window's queue, the window's thread paints and presents, and
// the benchmark waits until every loop is idle, so each figure includes the
// hand-off between threads (BM_RoadHandOff measures that alone). The Draw_*
// variants call the view's Draw on the benchmark thread while the window's
// loop is parked idle: the paint's own cost without the hand-off.
#include <benchmark/benchmark.h>

#include <string>

#include "TrelinView.h"
#include "TrelinWindow.h"
#include "globals.h"
#include "kit/view.h"
#include "sim_desktop.h"
#include "sim_program.h"

namespace trelin_bench {
namespace {

using platform::sim::Sim;

// Steady state: nothing changes between acquisitions, so each one reports
// no change and the view is not asked to paint.
void BM_AcquisitionSteady(benchmark::State& state) {
    SimProgram program({.windows = static_cast<int>(state.range(0))});
    if (!program.Ok()) {
        state.SkipWithError(program.Error().c_str());
        return;
    }
    program.UpdateWindowList();
    for (auto _ : state) {
        if (program.UpdateWindowList()) {
            state.SkipWithError("a steady-state acquisition reported a change");
            break;
        }
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AcquisitionSteady)->Arg(1)->Arg(20)->Arg(100)->Arg(300)->Complexity(benchmark::oN);

// The front window's title changes before every acquisition, so every one
// reports a change. Only the acquisition is timed, not the retitling.
void BM_AcquisitionTitleChange(benchmark::State& state) {
    SimProgram program({.windows = static_cast<int>(state.range(0))});
    if (!program.Ok()) {
        state.SkipWithError(program.Error().c_str());
        return;
    }
    program.UpdateWindowList();
    const int32_t front = program.Tokens().back();  // the last window added is front-most
    bool odd = false;
    for (auto _ : state) {
        Sim().SetTitle(front, odd ? "front title A" : "front title B");
        odd = !odd;
        const auto start = std::chrono::steady_clock::now();
        const bool changed = program.UpdateWindowList();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!changed) {
            state.SkipWithError("a retitled front window went unnoticed");
            break;
        }
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AcquisitionTitleChange)
    ->Arg(1)
    ->Arg(20)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Complexity(benchmark::oN);

constexpr int kPaintButtons = 20;

// The program with 20 listed windows, expanded so that every button shows.
struct ExpandedProgram {
    explicit ExpandedProgram(bool realFont) : program({.windows = kPaintButtons, .realFont = realFont}) {
        if (!program.Ok())
            return;
        Sim().PointerEnter(program.Surface(), 10, 5);
        program.Idle();
    }
    bool Ok(benchmark::State& state) {
        if (!program.Ok()) {
            state.SkipWithError(program.Error().c_str());
            return false;
        }
        if (TrelinViewState::numWindowData != kPaintButtons) {
            state.SkipWithError("the view does not hold 20 buttons");
            return false;
        }
        return true;
    }
    SimProgram program;
};

void SetFontLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) != 0 ? "pango sans-serif 9pt" : "test face 10/3");
}

// The cost of the road alone: a pointer movement inside the view posts a
// resize request that changes nothing (no resize, no paint).
void BM_RoadHandOff(benchmark::State& state) {
    ExpandedProgram p(false);
    if (!p.Ok(state))
        return;
    for (auto _ : state) {
        Sim().PointerMove(p.program.Surface(), 10, 5);
        p.program.Idle();
    }
}
BENCHMARK(BM_RoadHandOff);

// An exposure: a paint with the resting reason, the full paint from the
// view's sorted copy, and the whole buffer presented.
void BM_PaintFull(benchmark::State& state) {
    ExpandedProgram p(state.range(0) != 0);
    if (!p.Ok(state))
        return;
    const int before = Sim().PresentCount(p.program.Surface());
    for (auto _ : state) {
        Sim().Expose(p.program.Surface());
        p.program.Idle();
    }
    state.counters["presents/iter"] = benchmark::Counter(
        static_cast<double>(Sim().PresentCount(p.program.Surface()) - before) / state.iterations());
    SetFontLabel(state);
}
BENCHMARK(BM_PaintFull)->Arg(0)->Arg(1);

// A paint after a list change: the copy is rebuilt and sorted, then the full
// paint, as after an acquisition that reported a change.
void BM_PaintDataChanged(benchmark::State& state) {
    ExpandedProgram p(state.range(0) != 0);
    if (!p.Ok(state))
        return;
    for (auto _ : state) {
        global::g_RefreshWhy = GR_DATA_CHANGED;  // the loop is idle: nothing else touches it
        Sim().Expose(p.program.Surface());
        p.program.Idle();
    }
    SetFontLabel(state);
}
BENCHMARK(BM_PaintDataChanged)->Arg(0)->Arg(1);

// A click on a button: the window is brought to the front through the
// window server and the pressed bevel moves (two bevels drawn, nothing else).
// Clicks alternate between the first two buttons so that every paint moves it.
void BM_PaintButtonPressed(benchmark::State& state) {
    ExpandedProgram p(state.range(0) != 0);
    if (!p.Ok(state))
        return;
    const float h = p.program.RowHeight();
    int row = 1;
    int64_t clicks = 0;
    for (auto _ : state) {
        Sim().Click(p.program.Surface(), 10, row * h + h / 2);
        p.program.Idle();
        row = row == 1 ? 2 : 1;
        if (++clicks % 4096 == 0) {
            state.PauseTiming();
            Sim().ClearActions();  // the sim records every action; keep the record short
            state.ResumeTiming();
        }
    }
    if (TrelinViewState::cDepressed != (row == 1 ? 2 : 1))
        state.SkipWithError("the pressed bevel did not follow the clicks");
    SetFontLabel(state);
}
BENCHMARK(BM_PaintButtonPressed)->Arg(0)->Arg(1);

// One title change as the program lives it, with the real font: a window of
// the current application takes a title never seen before, then one pulse
// (the acquisition finds the change, the data-changed paint, the present).
// Arguments: the application's windows, and 0 collapsed (only the header row
// on the surface) or 1 expanded (every row on it).
void BM_TitleChangePulse(benchmark::State& state) {
    const int windows = static_cast<int>(state.range(0));
    SimProgram program({.windows = windows, .realFont = true});
    if (!program.Ok()) {
        state.SkipWithError(program.Error().c_str());
        return;
    }
    const bool expanded = state.range(1) != 0;
    if (expanded)
        Sim().PointerEnter(program.Surface(), 10, 5);
    program.Pulse();
    const int32_t front = program.Tokens().back();  // the last window added is front-most
    const int presents = Sim().PresentCount(program.Surface());
    int64_t serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sim().SetTitle(front, "a title never seen before, " + std::to_string(++serial));
        state.ResumeTiming();
        program.Pulse();
    }
    if (Sim().PresentCount(program.Surface()) - presents < state.iterations())
        state.SkipWithError("a title change was not painted");
    if (TrelinViewState::numWindowData != windows)
        state.SkipWithError("the view does not hold every window");
    state.counters["surface rows"] = Sim().Surface(program.Surface()).height;
    state.SetLabel(expanded ? "expanded" : "collapsed");
}
BENCHMARK(BM_TitleChangePulse)->ArgsProduct({{1, 20, 300, 2000}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_DrawFull(benchmark::State& state) {
    ExpandedProgram p(state.range(0) != 0);
    if (!p.Ok(state))
        return;
    BView* view = p.program.View();
    const BRect bounds = view->Bounds();
    for (auto _ : state) {
        global::g_RefreshWhy = GR_REFRESH;
        view->Draw(bounds);
    }
    SetFontLabel(state);
}
BENCHMARK(BM_DrawFull)->Arg(0)->Arg(1);

void BM_DrawButtonPressed(benchmark::State& state) {
    ExpandedProgram p(state.range(0) != 0);
    if (!p.Ok(state))
        return;
    BView* view = p.program.View();
    const BRect bounds = view->Bounds();
    int row = 1;
    for (auto _ : state) {
        TrelinViewState::newDepressed = row;
        global::g_RefreshWhy = GR_BUTTON_PRESSED;
        view->Draw(bounds);
        row = row == 1 ? 2 : 1;
    }
    SetFontLabel(state);
}
BENCHMARK(BM_DrawButtonPressed)->Arg(0)->Arg(1);

}  // namespace
}  // namespace trelin_bench
