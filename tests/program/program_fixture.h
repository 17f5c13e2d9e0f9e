// Runs the whole program, through its real main, on the sim desktop, and
// gives tests a look at its window and its shared state. Each test starts
// from the state the program has when its image is loaded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TrelinApp.h"
#include "TrelinView.h"
#include "TrelinWindow.h"
#include "globals.h"
#include "kit/application.h"
#include "kit_testing.h"
#include "program_access.h"
#include "program_state.h"
#include "sim_desktop.h"
#include "sim_fixture.h"

int TrelinMain(int argc, char** argv);  // the program's main, renamed for the tests

namespace program_test {

using platform::sim::Sim;

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class ProgramTest : public platform::sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ResetProgramState();
    }

    void TearDown() override {
        if (runner_.joinable())
            StopProgram();
        SimTest::TearDown();
        ResetProgramState();
    }

    // Starts main on its own thread and returns once the window is on the
    // desktop and every loop is idle.
    void StartProgram() {
        runner_ = std::thread([this] {
            static char name[] = "trelin";
            char* argv[] = {name, nullptr};
            exitCode_ = TrelinMain(1, argv);
        });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Sim().SurfaceIds().empty() || be_app == nullptr) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never showed its window";
            std::this_thread::yield();
        }
        surface_ = Sim().SurfaceIds().front();
        // The window shows before its constructor subscribes to activations,
        // and idle loops say nothing of a constructor still running on main's
        // thread. A no-op queued for the application's loop keeps the wait
        // from ending before that loop has started, after construction.
        platform::testing::PostNothing(*be_app);
        ASSERT_TRUE(Sim().WaitUntilIdle());
        window_ = TrelinWindowTestAccess::WindowOf(be_app);
    }

    // Closes the window the way the window manager's close button does and
    // waits for main to return.
    void StopProgram() {
        Sim().RequestClose(surface_);
        runner_.join();
    }

    void Idle() { ASSERT_TRUE(Sim().WaitUntilIdle()); }
    void Pulse() {
        Sim().AdvanceClock(global::g_PulseRate);
        Idle();
    }

    int ExitCode() const { return exitCode_; }
    platform::SurfaceId Surface() const { return surface_; }
    TrelinWindow* Window() const { return window_; }
    int SurfaceHeight() const { return Sim().Surface(surface_).height; }
    int SurfaceWidth() const { return Sim().Surface(surface_).width; }

private:
    std::thread runner_;
    int exitCode_ = -1;
    platform::SurfaceId surface_ = 0;
    TrelinWindow* window_ = nullptr;
};

}  // namespace program_test
