// What travels through the seam with an event, on the sim desktop: a press's
// stamp back with the window action it causes, a size the desktop gives
// instead of the one asked for, and an activation's executable.
#include <atomic>
#include <mutex>
#include <vector>

#include "deskbar_misc.h"
#include "kit/message.h"
#include "kit/roster.h"
#include "kit/view.h"
#include "kit/window.h"
#include "sim_fixture.h"

namespace {

using platform::sim::Sim;

// A press on the top half brings `token` to the front, on the bottom half
// minimises it; every frame change is counted.
class ActingView : public BView {
public:
    // B_FRAME_EVENTS is what makes FrameResized be called and B_WILL_DRAW what makes Draw be
    // called. Following all sides makes the view take on each new size of the window.
    ActingView(BRect frame, int32 token)
        : BView(frame, "acting", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS), token_(token) {}
    void MouseDown(BPoint where) override {
        // The view is 40 pixels high, so 20 divides it in halves: a press at y 5 brings to front,
        // one at y 30 minimises. The call is made inside the press's hook, which is what lets the
        // action carry that press's stamp.
        do_window_action(token_, where.y < 20 ? B_BRING_TO_FRONT : B_MINIMIZE_WINDOW, BRect(0, 0, 10, 10),
                         false);
    }
    void FrameResized(float width, float height) override {
        // Hooks run on the window's thread while the test reads on its own, hence the lock here
        // and the atomic count of draws.
        std::lock_guard lock(mutex);
        resized.push_back(BPoint(width, height));
    }
    void Draw(BRect) override { ++draws; }

    std::mutex mutex;
    std::vector<BPoint> resized;
    std::atomic<int> draws{0};

private:
    int32 token_;
};

class ActingWindow : public BWindow {
public:
    // Be rectangles include both edges, so 10 to 109 by 10 to 49 is 100 x 40 pixels and Bounds()
    // is (0, 0, 99, 39). AddChild hands the view to the window, and the pointer kept here is only
    // for looking at it.
    explicit ActingWindow(int32 token)
        : BWindow(BRect(10, 10, 109, 49), "acting", B_FLOATING_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL, 0) {
        view = new ActingView(Bounds(), token);
        AddChild(view);
    }
    ActingView* view;
};

// Shows one ActingWindow that acts on a window of another team. SetUp waits for idle so that the
// first paint is over before a test notes the number of draws, and only then takes the last
// surface listed as the window's.
class Seam : public platform::sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        token = Sim().AddWindow(Sim().AddTeam("/apps/A"), "a window");
        window = new ActingWindow(token);
        window->Show();
        ASSERT_TRUE(Sim().WaitUntilIdle());
        surface = Sim().SurfaceIds().back();
    }
    void TearDown() override {
        // The window closes itself on its own thread once it handles the message, so it is asked
        // before the base class takes the desktop down.
        window->PostMessage(B_QUIT_REQUESTED);
        SimTest::TearDown();
    }
    int32 token = -1;
    ActingWindow* window = nullptr;
    platform::SurfaceId surface = 0;
};

TEST_F(Seam, APressCarriesItsStampBackWithTheActionItCauses) {
    const uint32_t first = Sim().Click(surface, 5, 5);
    const uint32_t second = Sim().Click(surface, 5, 30);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // Zero stands for no cause, so a real stamp must differ from it, and the two presses must
    // differ from each other for the pairing below to prove anything.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    auto actions = Sim().Actions();
    ASSERT_EQ(actions.size(), 2u);
    // The first press, at y 5, gives action 1, bring to front; the second, at y 30, gives 0,
    // minimise.
    EXPECT_EQ(actions[0].action, 1);
    EXPECT_EQ(actions[0].cause.surface, surface);
    EXPECT_EQ(actions[0].cause.time, first);
    EXPECT_EQ(actions[1].action, 0);
    EXPECT_EQ(actions[1].cause.surface, surface);
    EXPECT_EQ(actions[1].cause.time, second);
}

TEST_F(Seam, AnActionFromNoPressCarriesNoCause) {
    // A real press comes first, so that a stamp left over from it would show up in the second
    // action.
    Sim().Click(surface, 5, 5);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // Asked for on this thread, outside any press's hook.
    do_window_action(token, B_BRING_TO_FRONT, BRect(0, 0, 10, 10), false);
    auto actions = Sim().Actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].cause.surface, 0u);
    EXPECT_EQ(actions[1].cause.time, 0u);
}

struct GivenSize {
    const char* name;
    int width, height;  // pixels the desktop gives
};

// The desktop's size has to reach the window, the view and the surface together, with one
// FrameResized and one Draw for each change.
class ImposedSize : public Seam, public ::testing::WithParamInterface<GivenSize> {};

TEST_P(ImposedSize, IsTakenByTheWindowItsViewAndItsFrameBuffer) {
    const int drawsBefore = window->view->draws;
    Sim().ImposeSize(surface, GetParam().width, GetParam().height);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // Bounds are one less than the pixel count: 300 x 200 gives 299 x 199, and a single pixel
    // gives 0 x 0.
    const float w = static_cast<float>(GetParam().width - 1), h = static_cast<float>(GetParam().height - 1);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, w, h));
    EXPECT_EQ(window->view->Bounds(), BRect(0, 0, w, h));
    {
        std::lock_guard lock(window->view->mutex);
        ASSERT_EQ(window->view->resized.size(), 1u);
        EXPECT_EQ(window->view->resized[0], BPoint(w, h));
    }
    EXPECT_EQ(window->view->draws, drawsBefore + 1);
    // The repaint covers the whole new size: the view's white reaches its corner.
    EXPECT_EQ(Sim().Pixel(surface, GetParam().width - 1, GetParam().height - 1), 0xFFFFFFFFu);
    EXPECT_EQ(Sim().Surface(surface).width, GetParam().width);
}

// OnlyTaller keeps the width of 100 and changes just the height, so a comparison of widths alone
// would miss it.
INSTANTIATE_TEST_SUITE_P(Cases, ImposedSize,
                         ::testing::Values(GivenSize{"Larger", 300, 200}, GivenSize{"Smaller", 40, 12},
                                           GivenSize{"OnePixel", 1, 1}, GivenSize{"OnlyTaller", 100, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Seam, TheSizeAskedForIsNoChange) {
    const int drawsBefore = window->view->draws;
    // The window is 100 x 40 already, so the same size from the desktop must cause neither a
    // FrameResized nor a repaint.
    Sim().ImposeSize(surface, 100, 40);  // what the window asked for
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 99, 39));
    EXPECT_EQ(window->view->draws, drawsBefore);
    std::lock_guard lock(window->view->mutex);
    EXPECT_TRUE(window->view->resized.empty());
}

class Watcher : public BLooper {
public:
    void MessageReceived(BMessage* m) override {
        entry_ref ref;
        // A notice without a readable ref adds no path, so it shows up in the test as a missing
        // entry.
        if (m->what == B_SOME_APP_ACTIVATED && m->FindRef("be:ref", &ref) == B_OK) {
            std::lock_guard lock(mutex);
            paths.push_back(ref.Path());
        }
    }
    std::mutex mutex;
    std::vector<std::string> paths;
};

TEST_F(Seam, AnActivationNoticeCarriesTheExecutableTheDesktopNamed) {
    auto* watcher = new Watcher;
    watcher->Run();
    be_roster->StartWatching(BMessenger(watcher));
    // The team is added and activated only after watching has begun. Comparing the whole list also
    // rules out an opening notice and duplicates.
    const int32 b = Sim().AddTeam("/opt/b/bin/b-tool");
    Sim().Activate(b);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    {
        std::lock_guard lock(watcher->mutex);
        EXPECT_EQ(watcher->paths, std::vector<std::string>{"/opt/b/bin/b-tool"});
    }
    be_roster->StopWatching(BMessenger(watcher));
    watcher->PostMessage(B_QUIT_REQUESTED);
}

}  // namespace
