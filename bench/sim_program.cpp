// Starts the program's real main on a thread of its own beside the sim
// desktop, the way the program tests do, and takes it down again.
#include "sim_program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "TrelinApp.h"
#include "TrelinView.h"
#include "TrelinWindow.h"
#include "globals.h"
#include "kit/application.h"
#include "kit/view.h"
#include "program_access.h"
#include "program_state.h"
#include "sim_desktop.h"

int TrelinMain(int argc, char** argv);  // the program's main, renamed for the benchmarks

namespace trelin_bench {
namespace {

using platform::sim::Sim;

using program_test::ResetProgramState;

// A 16 x 16 icon with an opaque body and a transparent corner, so that the
// full paint draws a bitmap rather than printing "NULL Icon".
platform::ArgbImage TestIcon() {
    platform::ArgbImage icon;
    icon.width = 16;
    icon.height = 16;
    icon.pixels.assign(16 * 16, 0xFF3060C0u);
    icon.pixels[0] = 0x00000000u;
    return icon;
}

}  // namespace

SimProgram::SimProgram(const SimProgramOptions& options) {
    Sim().Reset();
    ResetProgramState();
    if (options.realFont) {
        platform::FontSpec font;
        font.testFont = false;
        Sim().SetFont(font);
    }
    team_ = Sim().AddTeam("/usr/bin/benchapp", TestIcon());
    for (int i = 0; i < options.windows; ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "window %03d", i);
        tokens_.push_back(Sim().AddWindow(team_, title));
    }
    runner_ = std::thread([] {
        static char name[] = "trelin";
        char* argv[] = {name, nullptr};
        TrelinMain(1, argv);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Sim().SurfaceIds().empty() || be_app == nullptr) {
        if (std::chrono::steady_clock::now() > deadline) {
            error_ = "the program never showed its window";
            return;
        }
        std::this_thread::yield();
    }
    surface_ = Sim().SurfaceIds().front();
    if (!Idle()) {
        error_ = "the program did not become idle";
        return;
    }
    window_ = TrelinWindowTestAccess::WindowOf(be_app);
    // The notice brings the application's icon and name, and the first
    // acquisition and paint.
    Sim().Activate(team_);
    if (!Idle())
        error_ = "the activation did not settle";
}

SimProgram::~SimProgram() {
    if (runner_.joinable()) {
        Sim().RequestClose(surface_);
        runner_.join();
    }
    Sim().WaitUntilIdle();
    Sim().EndAllLoops();
    Sim().Reset();
    ResetProgramState();
}

TrelinView* SimProgram::View() const {
    return window_ != nullptr ? TrelinWindowTestAccess::ViewOf(window_) : nullptr;
}

bool SimProgram::Idle() {
    return Sim().WaitUntilIdle(30.0);
}

bool SimProgram::Pulse() {
    Sim().AdvanceClock(global::g_PulseRate);
    return Idle();
}

float SimProgram::RowHeight() const {
    font_height fh;
    View()->GetFontHeight(&fh);
    return fh.ascent + fh.descent + (global::g_ButtonPad + global::g_ButtonPad);
}

bool SimProgram::UpdateWindowList() {
    return TrelinWindowTestAccess::UpdateWindowList(window_);
}

}  // namespace trelin_bench
