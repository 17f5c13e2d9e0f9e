// Stopping, end to end: the window closed from the desktop ends the program
// with status 0, a pulse that arrives once the window is gone fails
// harmlessly, and an activation notice missing one of its fields is ignored.
#include <chrono>
#include <thread>

#include "kit_testing.h"
#include "road_helpers.h"

namespace program_test {
namespace {

class Stop : public ProgramTest {};

TEST_F(Stop, ClosingTheWindowFromTheDesktopEndsWithStatusZero) {
    App app = App::Open("/usr/bin/editor", {"beta", "alpha"});
    StartProgram();
    Sim().Activate(app.team);
    Idle();
    StopProgram();
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_TRUE(Sim().Surface(Surface()).closed);
    EXPECT_EQ(be_app, nullptr);
}

TEST_F(Stop, APulseAfterTheWindowIsGoneDoesNothing) {
    App app = App::Open("/usr/bin/editor", {"beta", "alpha"});
    StartProgram();
    Sim().Activate(app.team);
    Idle();
    const uint64 windowToken = Window()->Token();
    const int presents = Sim().PresentCount(Surface());
    {
        // The application takes nothing until the window has gone, so its
        // quit request and a due pulse wait side by side; the loop runs the
        // due pulse first.
        LoopHold hold(be_app);
        ASSERT_TRUE(hold.Held());
        Sim().RequestClose(Surface());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (platform::testing::IsAlive(windowToken)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the window never went";
            std::this_thread::yield();
        }
        Sim().AdvanceClock(global::g_PulseRate);
    }
    StopProgram();  // the surface is closed already: this only waits for main
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Sim().PresentCount(Surface()), presents);
    EXPECT_TRUE(Sim().Actions().empty());
}

struct PartialNotice {
    const char* name;
    bool team;
    bool ref;
};

class IncompleteNotice : public ProgramTest, public testing::WithParamInterface<PartialNotice> {};

TEST_P(IncompleteNotice, IsIgnored) {
    const PartialNotice c = GetParam();
    App shown = App::Open("/usr/bin/editor", {"beta", "alpha"});
    App other = App::Open("/usr/bin/viewer", {"one", "two", "three"});
    StartProgram();
    Sim().PointerEnter(Surface(), 50, 10);
    Sim().Activate(shown.team);
    Idle();
    // Had the notice been handled, its acquisition would see this title.
    Sim().SetTitle(shown.FrontToken(), "gamma");
    const std::vector<std::string> listed = WindowTitles(Window());
    const int presents = Sim().PresentCount(Surface());
    const int height = SurfaceHeight();
    BBitmap* icon = global::g_cIcon;

    BMessage notice(B_SOME_APP_ACTIVATED);
    entry_ref ref("/usr/bin/viewer");
    if (c.team)
        notice.AddInt32("be:team", other.team);
    if (c.ref)
        notice.AddRef("be:ref", &ref);
    testing::internal::CaptureStdout();
    Window()->PostMessage(&notice);
    Idle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the icon cache was asked";
    EXPECT_STREQ(global::g_cAppName, "editor");
    EXPECT_EQ(global::g_cIcon, icon);
    EXPECT_EQ(WindowTitles(Window()), listed);
    EXPECT_EQ(Sim().PresentCount(Surface()), presents);
    EXPECT_EQ(SurfaceHeight(), height);
}

INSTANTIATE_TEST_SUITE_P(Fields, IncompleteNotice,
                         testing::Values(PartialNotice{"Neither", false, false},
                                         PartialNotice{"TeamOnly", true, false},
                                         PartialNotice{"RefOnly", false, true}),
                         [](const testing::TestParamInfo<PartialNotice>& info) { return info.param.name; });

}  // namespace
}  // namespace program_test
