// BApplication: the pulse on the desktop's clock, the quit path through the
// windows, signals, and the registration under the signature.
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>
#include <vector>

#include "kit/application.h"
#include "kit/roster.h"
#include "kit/window.h"
#include "sim_fixture.h"

namespace {

using platform::sim::QuitApplication;
using platform::sim::Sim;
using platform::sim::StartApplication;

constexpr const char* kSignature = "application/x-vnd.test-app";

// Pulse and MessageReceived run on the application's loop, and the test reads the plain fields
// from its own thread, so it must first wait for idle or join the runner.
class PulseCounter : public BApplication {
public:
    PulseCounter() : BApplication(kSignature) {}
    void Pulse() override {
        times.push_back(Sim().NowMicros());
        // Until 'thrd' has been handled, loopThread is the default id, which equals no running
        // thread, so an earlier pulse would set offThread. A test that posts no 'thrd' must not
        // read the flag.
        if (std::this_thread::get_id() != loopThread)
            offThread = true;
    }
    void MessageReceived(BMessage* m) override {
        if (m->what == 'thrd')
            loopThread = std::this_thread::get_id();
    }
    std::vector<int64_t> times;
    std::thread::id loopThread;
    bool offThread = false;
};

// The rate and the advances are in microseconds of the test clock; expectedPulses is the total
// over all the advances, not per step.
struct PulseCase {
    int64_t rate;
    std::vector<int64_t> advances;
    size_t expectedPulses;
};

class Pulses : public platform::sim::SimTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(Pulses, OnePulsePerPeriodBoundaryPassedOnTheTestClock) {
    PulseCounter app;
    app.SetPulseRate(GetParam().rate);
    // Posted before the loop starts, so it is already queued when the clock first moves and the
    // loop's thread is known by the first pulse.
    app.PostMessage('thrd');
    std::thread runner = StartApplication(app);
    int64_t elapsed = 0;
    for (int64_t step : GetParam().advances) {
        Sim().AdvanceClock(step);
        elapsed += step;
        // The pulses due from one step are delivered before the next moves the clock, so the
        // recorded times belong to their step.
        ASSERT_TRUE(Sim().WaitUntilIdle());
    }
    EXPECT_EQ(app.times.size(), GetParam().expectedPulses);
    for (size_t i = 1; i < app.times.size(); ++i)
        EXPECT_LE(app.times[i - 1], app.times[i]);
    for (int64_t t : app.times)
        EXPECT_LE(t, elapsed);
    EXPECT_FALSE(app.offThread);
    QuitApplication(app, runner);
}

// Boundaries count from the start, not from the last step: 300000 then 899000 reaches 1199000,
// past 300000, 600000 and 900000 but short of 1200000, so 3. One step of 900000 also gives 3, as
// missed periods are not merged. Three steps of 50000 pass 100000 once, and a rate of 0 never
// pulses.
INSTANTIATE_TEST_SUITE_P(Cases, Pulses,
                         ::testing::Values(PulseCase{300000, {300000}, 1},
                                           PulseCase{300000, {300000, 899000}, 3},
                                           PulseCase{300000, {900000}, 3}, PulseCase{300000, {299999}, 0},
                                           PulseCase{100000, {50000, 50000, 50000}, 1},
                                           PulseCase{0, {1000000}, 0}));

class Application : public platform::sim::SimTest {};

TEST_F(Application, StoppingThePulseStopsIt) {
    PulseCounter app;
    app.SetPulseRate(300000);
    std::thread runner = StartApplication(app);
    Sim().AdvanceClock(300000);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    app.SetPulseRate(0);
    EXPECT_EQ(app.PulseRate(), 0);
    // Ten more periods at the old rate; the count must stay at the one pulse from before.
    Sim().AdvanceClock(3000000);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(app.times.size(), 1u);
    QuitApplication(app, runner);
}

TEST_F(Application, RegistersUnderItsSignatureAndSetsBeApp) {
    {
        BApplication app(kSignature);
        EXPECT_EQ(be_app, &app);
        EXPECT_EQ(be_roster->TeamFor(kSignature), Sim().OwnTeam());
        EXPECT_STREQ(app.Signature(), kSignature);
    }
    EXPECT_EQ(be_app, nullptr);
    EXPECT_EQ(be_roster->TeamFor(kSignature), B_ERROR);
}

// What a window leaves behind for the test to read once it is deleted, so it must outlive the
// window: declare it before the application. The window's thread writes it while the test's thread
// reads, hence the atomics.
struct Verdict {
    std::atomic<int> asked{0};
    std::atomic<bool> agree{true};
    std::atomic<bool> destroyed{false};
    std::thread::id askedOn, destroyedOn;
};

// Created with new and never deleted by the tests: quitting it destroys it.
class AskedWindow : public BWindow {
public:
    explicit AskedWindow(Verdict* v)
        : BWindow(BRect(0, 0, 49, 19), "asked", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0), v_(v) {}
    ~AskedWindow() override {
        // The id is written before the atomic flag, so whoever sees destroyed as true can read the
        // plain id; QuitRequested keeps the same order with asked.
        v_->destroyedOn = std::this_thread::get_id();
        v_->destroyed = true;
    }
    bool QuitRequested() override {
        v_->askedOn = std::this_thread::get_id();
        v_->asked++;
        return v_->agree;
    }

private:
    Verdict* v_;
};

TEST_F(Application, QuitRequestEndsRunOnlyAfterEveryWindowAgreedAndWasDestroyed) {
    Verdict first, second;
    second.agree = false;
    BApplication app(kSignature);
    (new AskedWindow(&first))->Show();
    (new AskedWindow(&second))->Show();
    std::thread runner = StartApplication(app);

    app.PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // The second window refused: the application goes on.
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(second.asked, 1);
    EXPECT_TRUE(first.destroyed);
    EXPECT_FALSE(second.destroyed);
    EXPECT_TRUE(app.IsRunning());

    // Only the second window is left to ask, and its consent now lets Run return, so joining is
    // enough.
    second.agree = true;
    app.PostMessage(B_QUIT_REQUESTED);
    runner.join();
    EXPECT_EQ(second.asked, 2);
    EXPECT_TRUE(second.destroyed);
    EXPECT_NE(first.destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(first.askedOn, first.destroyedOn);  // both on the window's own thread
    EXPECT_EQ(app.PostMessage('late'), B_BAD_PORT_ID);
}

TEST_F(Application, RunWaitsForWindowsStillThereWhenTheApplicationQuitsDirectly) {
    Verdict v;
    v.agree = false;  // never asked: Quit does not ask
    BApplication app(kSignature);
    (new AskedWindow(&v))->Show();
    std::thread runner = StartApplication(app);
    // Run must outlast the window: destroyed is read right after the join, with no other wait.
    app.Quit();
    runner.join();
    EXPECT_TRUE(v.destroyed);
    EXPECT_EQ(v.asked, 0);
}

class SignalCase : public platform::sim::SimTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalCase, ASignalEndsRunThroughTheQuitPath) {
    Verdict v;
    BApplication app(kSignature);
    (new AskedWindow(&v))->Show();
    std::thread runner = StartApplication(app);
    // Sent to the whole process, whose default action for either signal would end the test program
    // itself.
    ASSERT_EQ(kill(getpid(), GetParam()), 0);
    runner.join();
    EXPECT_EQ(v.asked, 1);
    EXPECT_TRUE(v.destroyed);
}

// A signal after the application and its window exist but before Run has
// started is the quit request Run then takes, not the end of the process.
TEST_P(SignalCase, ASignalBeforeRunIsTheQuitRequestRunTakes) {
    Verdict v;
    BApplication app(kSignature);
    (new AskedWindow(&v))->Show();
    ASSERT_TRUE(Sim().WaitUntilIdle());
    ASSERT_EQ(kill(getpid(), GetParam()), 0);
    // The signal reaches the loop from a thread of its own, which
    // WaitUntilIdle does not see: Run's return is awaited, with a deadline.
    std::promise<void> runReturned;
    std::future<void> returned = runReturned.get_future();
    platform::testing::PostNothing(app);
    std::thread runner([&] {
        app.Run();
        runReturned.set_value();
    });
    // Taken before the fallback below, which ends Run if the signal was lost; without it the join
    // would hang instead of the test failing.
    const bool ended = returned.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        app.PostMessage(B_QUIT_REQUESTED);
    runner.join();
    EXPECT_TRUE(ended) << "the signal before Run was lost";
    EXPECT_EQ(v.asked, 1);
    EXPECT_TRUE(v.destroyed);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCase, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
