// BWindow and BView on the sim desktop: sizes, hooks through the window's
// queue, painting and presenting, closing. Pixels are written straight into
// the frame buffer, so nothing here depends on the drawing code.
#include <atomic>
#include <thread>
#include <vector>

#include "kit/messenger.h"
#include "kit/view.h"
#include "kit/window.h"
#include "kit_testing.h"
#include "sim_fixture.h"
#include "src/window_core.h"

namespace {

using platform::sim::Sim;

// What the hooks of a window and its view report to the test. The counters and flags are atomic;
// the thread ids, vectors and drawsSeen are not, so a test reads them after WaitUntilIdle, when
// the window's thread has finished writing.
struct Probe {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> draws{0};
    std::atomic<int> messages{0};
    std::atomic<int> quitAsked{0};
    std::atomic<bool> agree{true};
    std::atomic<bool> windowDestroyed{false};
    std::atomic<bool> viewDestroyed{false};
    std::thread::id loopThread, windowDestroyedOn, viewDestroyedOn;
    std::vector<BPoint> downs;
    std::vector<uint32> transits;
    std::vector<BPoint> moves;
    bool dragWasNull = true;
    // Set it before the window is shown, because Draw reads it on the window's thread without a
    // lock.
    uint32_t drawPixel = 0;  // written at (0, 0) by the first Draw only, if set
    int drawsSeen = 0;

    // fetch_add returns the count from before the call, so anything but 0 means another hook has
    // entered and not left yet. This catches hooks on two threads and also one hook called from
    // inside another. Each Enter needs its Leave, or every later hook counts as an overlap.
    void Enter() {
        if (inside.fetch_add(1) != 0)
            overlaps++;
    }
    void Leave() { inside.fetch_sub(1); }
};

class ProbeView : public BView {
public:
    ProbeView(BRect frame, Probe* p) : BView(frame, "probe", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), p_(p) {}
    // The thread id is stored before the atomic flag, so whoever sees the flag set can also read
    // the id.
    ~ProbeView() override {
        p_->viewDestroyedOn = std::this_thread::get_id();
        p_->viewDestroyed = true;
    }
    void Draw(BRect) override {
        p_->Enter();
        // The pixel goes in during the first Draw alone. A later paint then shows whether the
        // buffer was erased in between.
        if (p_->drawPixel != 0 && p_->drawsSeen == 0)
            platform::testing::FrameBufferOf(*Window()).SetPixel(0, 0, p_->drawPixel);
        p_->drawsSeen++;
        p_->draws++;
        p_->Leave();
    }
    void MouseDown(BPoint where) override {
        p_->Enter();
        p_->downs.push_back(where);
        p_->Leave();
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override {
        p_->Enter();
        p_->transits.push_back(transit);
        p_->moves.push_back(where);
        if (drag != nullptr)
            p_->dragWasNull = false;
        p_->Leave();
    }

private:
    Probe* p_;
};

class ProbeWindow : public BWindow {
public:
    // The default frame is 80 by 290 pixels. The Probe is only pointed to, so it has to outlive
    // the window, whose destructor still writes to it.
    ProbeWindow(Probe* p, BRect frame = BRect(10, 10, 89, 299))
        : BWindow(frame, "probe window", B_FLOATING_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
                  B_WILL_ACCEPT_FIRST_CLICK),
          p_(p) {
        view = new ProbeView(Bounds(), p);
        AddChild(view);
    }
    ~ProbeWindow() override {
        p_->windowDestroyedOn = std::this_thread::get_id();
        p_->windowDestroyed = true;
    }
    // Lets a test run code on the window's own thread by posting a message: 'rsz ' resizes, 'inv5'
    // invalidates five times, 'pix ' writes a pixel. Other codes, such as 'noop', are just
    // counted.
    void MessageReceived(BMessage* m) override {
        p_->Enter();
        p_->loopThread = std::this_thread::get_id();
        p_->messages++;
        float w, h;
        // w and h have no value until FindFloat succeeds. The chain of && stops at the first
        // failure, so a message lacking either number resizes nothing.
        if (m->what == 'rsz ' && m->FindFloat("w", &w) == B_OK && m->FindFloat("h", &h) == B_OK)
            ResizeTo(w, h);
        if (m->what == 'inv5') {
            for (int i = 0; i < 5; ++i)
                view->Invalidate();
        }
        if (m->what == 'pix ')
            platform::testing::FrameBufferOf(*this).SetPixel(1, 1, 0xFF123456u);
        p_->Leave();
    }
    bool QuitRequested() override {
        // Noted here as well as in MessageReceived, since a test that only asks the window to
        // close posts no message that would record the thread.
        p_->loopThread = std::this_thread::get_id();
        p_->quitAsked++;
        return p_->agree;
    }
    ProbeView* view;

private:
    Probe* p_;
};

class Windows : public platform::sim::SimTest {
protected:
    Probe p;  // outlives every window: TearDown ends them first

    // Shows a new probe window and returns its surface once the first paint is done.
    platform::SurfaceId ShowProbe(Probe* p, ProbeWindow** out = nullptr) {
        auto* w = new ProbeWindow(p);
        if (out != nullptr)
            *out = w;
        w->Show();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns an id.
        EXPECT_TRUE(Sim().WaitUntilIdle());
        // Takes the last surface listed as the new window's, so windows have to be shown one after
        // the other.
        return Sim().SurfaceIds().back();
    }
};

TEST_F(Windows, ShowMakesASurfaceOfTheFramesPixelsAndPaintsOnce) {
    platform::SurfaceId id = ShowProbe(&p);
    auto state = Sim().Surface(id);
    EXPECT_TRUE(state.shown);
    EXPECT_FALSE(state.closed);
    EXPECT_EQ(state.width, 80);  // 10 .. 89, edges included
    EXPECT_EQ(state.height, 290);
    EXPECT_EQ(state.requested.frame.x, 10);
    EXPECT_EQ(state.requested.title, "probe window");
    EXPECT_EQ(state.requested.look, uint32(B_FLOATING_WINDOW_LOOK));
    EXPECT_EQ(state.requested.feel, uint32(B_FLOATING_ALL_WINDOW_FEEL));
    EXPECT_EQ(state.requested.flags, uint32(B_WILL_ACCEPT_FIRST_CLICK));
    // Exactly one Draw is expected for showing the window, while the number of presents is only
    // given a lower limit.
    EXPECT_EQ(p.draws, 1);
    EXPECT_GE(Sim().PresentCount(id), 1);
    // The default view colour is white and was filled before Draw.
    EXPECT_EQ(Sim().Pixel(id, 79, 289), 0xFFFFFFFFu);
}

// The size asked for, and the pixels it must come to: the size rounded to the nearest whole
// number, plus one for the included edge. So 89.6 gives 90 + 1 = 91, 23.4 gives 23 + 1 = 24, and 0
// still gives one pixel.
struct ResizeCase {
    float width, height;
    int pixelsWide, pixelsHigh;
};

class WindowResize : public Windows, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(WindowResize, BoundsTakeTheSizeAndTheSurfaceOneMorePixel) {
    ProbeWindow* w;
    platform::SurfaceId id = ShowProbe(&p, &w);
    int drawsBefore = p.draws;
    // The resize is sent as a message so that ResizeTo runs on the window's thread, not on the
    // test's.
    BMessage m('rsz ');
    m.AddFloat("w", GetParam().width);
    m.AddFloat("h", GetParam().height);
    w->PostMessage(&m);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // Bounds and Frame keep the fraction that was asked for: 89.6 stays 89.6 here, and the right
    // edge of the frame is 10 + 89.6. Only the surface and the frame buffer are in whole pixels.
    EXPECT_EQ(w->Bounds(), BRect(0, 0, GetParam().width, GetParam().height));
    EXPECT_EQ(w->view->Bounds(), BRect(0, 0, GetParam().width, GetParam().height));
    EXPECT_EQ(w->Frame(), BRect(10, 10, 10 + GetParam().width, 10 + GetParam().height));
    EXPECT_EQ(Sim().Surface(id).width, GetParam().pixelsWide);
    EXPECT_EQ(Sim().Surface(id).height, GetParam().pixelsHigh);
    EXPECT_EQ(platform::testing::FrameBufferOf(*w).Width(), GetParam().pixelsWide);
    EXPECT_EQ(platform::testing::FrameBufferOf(*w).Height(), GetParam().pixelsHigh);
    EXPECT_EQ(p.draws, drawsBefore + 1);  // drawn again after the resize
    w->PostMessage(B_QUIT_REQUESTED);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowResize,
                         ::testing::Values(ResizeCase{100, 24, 101, 25}, ResizeCase{100, 96, 101, 97},
                                           ResizeCase{100, 300, 101, 301}, ResizeCase{0, 0, 1, 1},
                                           ResizeCase{89.6f, 23.4f, 91, 24}));

// A negative width ends as one pixel, and a height of 1e30, which no int can hold, as at most
// 16384. The window must still take messages afterwards.
TEST_F(Windows, AbsurdSizesAreMadeSafe) {
    ProbeWindow* w;
    platform::SurfaceId id = ShowProbe(&p, &w);
    BMessage m('rsz ');
    m.AddFloat("w", -50.0f);
    m.AddFloat("h", 1e30f);
    w->PostMessage(&m);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(Sim().Surface(id).width, 1);
    EXPECT_LE(Sim().Surface(id).height, 16384);
    w->PostMessage(B_QUIT_REQUESTED);
}

// Three threads send input, messages and expose requests at once while the probe watches for hooks
// that overlap. Order is checked within what one thread sent, not between threads.
TEST_F(Windows, HooksAndMessageReceivedRunOneAtATimeOnTheWindowsThread) {
    ProbeWindow* w;
    platform::SurfaceId id = ShowProbe(&p, &w);
    constexpr int kEach = 200;
    // The y of a click is its number, 0 to 199, which makes lost or reordered clicks show up. The
    // button goes round 1, 2, 3.
    std::thread clicker([&] {
        for (int i = 0; i < kEach; ++i)
            Sim().Click(id, 5, float(i), 1 + i % 3);
    });
    // x runs up to 199, past the window's 80 pixels, and these moves must still arrive as inside
    // the view until PointerLeave.
    std::thread mover([&] {
        Sim().PointerEnter(id, 1, 1);
        for (int i = 0; i < kEach; ++i)
            Sim().PointerMove(id, float(i), 2);
        Sim().PointerLeave(id);
    });
    std::thread poster([&] {
        for (int i = 0; i < kEach; ++i) {
            w->PostMessage('noop');
            if (i % 10 == 0)
                Sim().Expose(id);
        }
    });
    // All three are joined before the wait, so everything they sent is already on its way when the
    // test waits for idle.
    clicker.join();
    mover.join();
    poster.join();
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(p.overlaps, 0);
    EXPECT_EQ(p.messages, kEach);  // input and paints never reach MessageReceived
    EXPECT_EQ(p.downs.size(), size_t(kEach));
    // 200 moves plus the enter and the leave. This is an ASSERT because front, back and the
    // indexes below need the entries to be there.
    ASSERT_EQ(p.transits.size(), size_t(kEach + 2));
    EXPECT_EQ(p.transits.front(), B_ENTERED_VIEW);
    EXPECT_EQ(p.transits.back(), B_EXITED_VIEW);
    for (size_t i = 1; i + 1 < p.transits.size(); ++i)
        EXPECT_EQ(p.transits[i], B_INSIDE_VIEW);
    // Entry 0 is the enter at (1, 1), so entry 5 is the move with i = 4, at (4, 2).
    EXPECT_EQ(p.moves[5], BPoint(4, 2));
    for (size_t i = 0; i < p.downs.size(); ++i)
        EXPECT_EQ(p.downs[i], BPoint(5, float(i)));
    EXPECT_TRUE(p.dragWasNull);
    // The poster asks for 20 exposes, but requests may be merged into fewer paints, so only one
    // paint beyond the first is required.
    EXPECT_GE(p.draws, 2);
    EXPECT_NE(p.loopThread, std::this_thread::get_id());
    w->PostMessage(B_QUIT_REQUESTED);
}

TEST_F(Windows, InvalidateQueuesOnePaintHoweverOftenItIsAsked) {
    ProbeWindow* w;
    ShowProbe(&p, &w);
    ASSERT_EQ(p.draws, 1);
    w->PostMessage('inv5');
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(p.draws, 2);
    // The second round shows that a finished paint makes room for the next one; a pending mark
    // that was never cleared would leave the count at 2.
    w->PostMessage('inv5');
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(p.draws, 3);
    w->PostMessage(B_QUIT_REQUESTED);
}

TEST_F(Windows, WhatMessageReceivedDrawsIsPresented) {
    ProbeWindow* w;
    platform::SurfaceId id = ShowProbe(&p, &w);
    EXPECT_EQ(Sim().Pixel(id, 1, 1), 0xFFFFFFFFu);
    // The pixel is written without an Invalidate. A paint would fill it with the white view colour
    // again, so finding it on the surface means the buffer was presented after the message without
    // one.
    w->PostMessage('pix ');
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(Sim().Pixel(id, 1, 1), 0xFF123456u);
    w->PostMessage(B_QUIT_REQUESTED);
}

// A view colour and what it leaves at (0, 0) after two paints. Opaque red covers the green pixel
// of the first Draw; the transparent colour fills nothing, so the green stays.
struct ColourCase {
    rgb_color viewColour;
    uint32_t afterSecondPaint;  // at (0, 0), which only the first Draw wrote
};

class ViewColour : public Windows, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ViewColour, AnOpaqueViewColourErasesBeforeDrawATransparentOneNever) {
    p.drawPixel = 0xFF00FF00u;
    auto* w = new ProbeWindow(&p);
    // Set before Show, so the first paint already uses this colour.
    w->view->SetViewColor(GetParam().viewColour);
    w->Show();
    ASSERT_TRUE(Sim().WaitUntilIdle());
    platform::SurfaceId id = Sim().SurfaceIds().back();
    // Green in both cases, because the erase comes before Draw within a paint.
    EXPECT_EQ(Sim().Pixel(id, 0, 0), 0xFF00FF00u);
    // Asks for a second paint, in which the probe writes no pixel.
    Sim().Expose(id);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(p.draws, 2);
    EXPECT_EQ(Sim().Pixel(id, 0, 0), GetParam().afterSecondPaint);
    w->PostMessage(B_QUIT_REQUESTED);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewColour,
                         ::testing::Values(ColourCase{rgb_color{255, 0, 0, 255}, 0xFFFF0000u},
                                           ColourCase{B_TRANSPARENT_COLOR, 0xFF00FF00u}));

TEST_F(Windows, ACloseRequestThatIsAgreedToDestroysTheWindowOnItsOwnThread) {
    ProbeWindow* w;
    platform::SurfaceId id = ShowProbe(&p, &w);
    // Made while the window is alive. After the close w points to a deleted object, so the checks
    // go through the messenger, the probe and the surface id.
    BMessenger messenger(w);
    Sim().RequestClose(id);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(p.quitAsked, 1);
    EXPECT_TRUE(p.windowDestroyed);
    EXPECT_TRUE(p.viewDestroyed);
    EXPECT_EQ(p.windowDestroyedOn, p.loopThread);  // where QuitRequested ran
    EXPECT_NE(p.windowDestroyedOn, std::this_thread::get_id());
    EXPECT_EQ(p.viewDestroyedOn, p.windowDestroyedOn);
    EXPECT_TRUE(Sim().Surface(id).closed);
    // What was presented stays readable; posts to the gone window fail harmlessly.
    EXPECT_EQ(Sim().Pixel(id, 0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(messenger.IsValid());
    // Both forms of SendMessage, a bare code and a whole message, must report the missing target.
    EXPECT_EQ(messenger.SendMessage('apls'), B_BAD_PORT_ID);
    BMessage m('apls');
    EXPECT_EQ(messenger.SendMessage(&m), B_BAD_PORT_ID);
    Sim().Click(id, 1, 1);  // input for a closed surface goes nowhere
    EXPECT_TRUE(Sim().WaitUntilIdle());
}

TEST_F(Windows, ACloseRequestThatIsRefusedKeepsTheWindow) {
    // Set before the window exists, so the first close request already meets a refusal.
    p.agree = false;
    ProbeWindow* w;
    platform::SurfaceId id = ShowProbe(&p, &w);
    Sim().RequestClose(id);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(p.quitAsked, 1);
    EXPECT_FALSE(p.windowDestroyed);
    EXPECT_FALSE(Sim().Surface(id).closed);
    // Asking for the messenger's result shows that the loop still accepts messages after the
    // refusal.
    EXPECT_EQ(BMessenger(w).SendMessage('noop'), B_OK);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // The same window is then allowed to go, which shows that a refused request does not block a
    // later one.
    p.agree = true;
    Sim().RequestClose(id);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_TRUE(p.windowDestroyed);
}

TEST_F(Windows, TheViewKnowsItsWindowAndBelongsToItsLoop) {
    ProbeWindow* w;
    ShowProbe(&p, &w);
    EXPECT_EQ(w->view->Window(), w);
    EXPECT_EQ(w->view->Looper(), w);
    // A messenger for the view compares equal to one for its window.
    EXPECT_EQ(BMessenger(w->view), BMessenger(w));
    EXPECT_STREQ(w->Title(), "probe window");
    w->PostMessage(B_QUIT_REQUESTED);
}

}  // namespace
