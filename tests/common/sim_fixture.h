// GoogleTest helpers for tests on the sim desktop: each SimTest starts on a
// fresh desktop and ends with every loop idle, every looper thread ended and
// the desktop reset; StartApplication runs an application's loop on a
// thread of its own. Include only from test sources.
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "kit/application.h"
#include "kit_testing.h"
#include "sim_desktop.h"

namespace platform::sim {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { Sim().Reset(); }
    void TearDown() override {
        EXPECT_TRUE(Sim().WaitUntilIdle());
        Sim().EndAllLoops();
        Sim().Reset();
    }
};

// Runs `app` on a new thread and returns once its loop has started, so that
// WaitUntilIdle and the clock see it. End it with B_QUIT_REQUESTED and join.
inline std::thread StartApplication(BApplication& app) {
    platform::testing::PostNothing(app);
    std::thread runner([&app] { app.Run(); });
    EXPECT_TRUE(Sim().WaitUntilIdle());
    return runner;
}

// Asks the application to quit the way the program does, and waits for Run.
inline void QuitApplication(BApplication& app, std::thread& runner) {
    app.PostMessage(B_QUIT_REQUESTED);
    runner.join();
}

}  // namespace platform::sim
