// Several reasons to paint asked for before one paint runs: the paint does
// the strongest one (list changed > full refresh > button pressed) and still
// honours a click among them, as long as the clicked window stays in front.
// Each case queues its inputs while the window's loop is held, so they are
// taken in exactly this order before the paint; what the desktop does right
// after the click's raise runs on the window's thread, before anything else.
#include <functional>

#include "road_helpers.h"

namespace program_test {
namespace {

class WaitingReasons : public ProgramTest {
public:
    using ProgramTest::Surface;
    using ProgramTest::Window;

    float H() const { return RowHeightOf(Sim().DefaultFont()); }
    void ClickRow(int row) { Sim().Click(Surface(), 50, H() * static_cast<float>(row) + H() / 2); }

    App app_;
};

struct Interleaving {
    const char* name;
    bool expanded;  // the pointer is inside before
    // Queues the inputs.
    std::function<void(WaitingReasons&)> queue;
    bool expandedAfter;
    // The window in front at the end, whose row is the pressed one.
    const char* front;
};

void PrintTo(const Interleaving& c, std::ostream* os) {
    *os << c.name;
}

class Interleaved : public WaitingReasons, public testing::WithParamInterface<Interleaving> {};

TEST_P(Interleaved, TheNextPaintDoesTheStrongestReasonAndPressesTheFrontWindow) {
    const Interleaving& c = GetParam();
    app_ = App::Open("/usr/bin/editor", {"delta", "alpha", "charlie", "bravo"});
    StartProgram();
    if (c.expanded)
        Sim().PointerEnter(Surface(), 50, 10);
    Sim().Activate(app_.team);
    Idle();
    ASSERT_FLOAT_EQ(H(), 23.0f);

    {
        LoopHold hold(Window());
        ASSERT_TRUE(hold.Held());
        c.queue(*this);
    }
    Idle();

    // The view's list is the desktop's, the window in front (the clicked one
    // unless the desktop brought up another after the click) is the pressed
    // one, and the window has its state's height.
    std::vector<std::string> listed;
    for (int32_t token : Sim().TokensOf(app_.team))
        listed.push_back(Sim().Describe(token)->title);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(ViewTitles(), listed);
    const int32_t front = Sim().TokensOf(app_.team).front();
    ASSERT_EQ(Sim().Describe(front)->title, c.front);
    int frontRow = 0;
    for (int32 i = 0; i < TrelinViewState::numWindowData; ++i) {
        if (TrelinViewState::wData[i].windowToken == front)
            frontRow = i + 1;
    }
    ASSERT_NE(frontRow, 0);
    EXPECT_EQ(TrelinViewState::cDepressed, frontRow);
    const int rows = static_cast<int>(listed.size());
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), c.expandedAfter ? rows + 1 : 1));
    if (c.expandedAfter) {
        EXPECT_EQ(PressedRows(Surface(), rows, H()), std::vector<int>{frontRow});
    }

    // Nothing is left unpainted: a full paint now changes no pixel.
    std::vector<uint32_t> before, after;
    for (int y = 0; y < SurfaceHeight(); ++y)
        for (int x = 0; x < SurfaceWidth(); ++x)
            before.push_back(Sim().Pixel(Surface(), x, y));
    Sim().Expose(Surface());
    Idle();
    for (int y = 0; y < SurfaceHeight(); ++y)
        for (int x = 0; x < SurfaceWidth(); ++x)
            after.push_back(Sim().Pixel(Surface(), x, y));
    EXPECT_EQ(before, after);

    // And the list and the pressed row stay right after the pulses that follow.
    Pulse();
    Pulse();
    EXPECT_EQ(ViewTitles(), listed);
    EXPECT_EQ(TrelinViewState::cDepressed, frontRow);
    if (c.expandedAfter) {
        EXPECT_EQ(PressedRows(Surface(), rows, H()), std::vector<int>{frontRow});
    }
}

// Rows sorted: alpha, bravo, charlie, delta; bravo (opened last) in front.
INSTANTIATE_TEST_SUITE_P(Orders, Interleaved,
                         testing::Values(
                             // A list change (a window closed), then a click before the paint.
                             Interleaving{"ListChangeThenClick", true,
                                          [](WaitingReasons& t) {
                                              Sim().RemoveWindow(t.app_.tokens[0]);  // delta
                                              t.Window()->PostMessage(TA_PULSE);
                                              t.ClickRow(1);  // alpha
                                          },
                                          true, "alpha"},
                             // The pointer enters and the window expands, then a click before the
                             // paint of the expanded rows.
                             Interleaving{"EnterThenClick", false,
                                          [](WaitingReasons& t) {
                                              Sim().PointerEnter(t.Surface(), 50, 10);
                                              t.Window()->PostMessage(TA_RESIZE);
                                              t.ClickRow(3);  // charlie
                                          },
                                          true, "charlie"},
                             // A click, then the window takes the state the pointer's exit set,
                             // before the paint: the exit is queued first, so the resize request it
                             // posts comes after the click and before the click's paint.
                             Interleaving{"ClickThenLeave", true,
                                          [](WaitingReasons& t) {
                                              Sim().PointerLeave(t.Surface());
                                              t.ClickRow(4);  // delta
                                          },
                                          false, "delta"},
                             // Another window comes in front (the pulse asks for the paint that
                             // moves the pressed row there), then a click before that paint.
                             Interleaving{"FrontMovedThenClick", true,
                                          [](WaitingReasons& t) {
                                              Sim().Raise(t.app_.tokens[0]);  // delta
                                              t.Window()->PostMessage(TA_PULSE);
                                              t.ClickRow(3);  // charlie
                                          },
                                          true, "charlie"},
                             // A click, then the pointer leaves (the window collapses) and comes
                             // back (it expands again), all before the paint.
                             Interleaving{"ClickThenLeaveAndEnter", true,
                                          [](WaitingReasons& t) {
                                              t.ClickRow(1);  // alpha
                                              Sim().PointerLeave(t.Surface());
                                              t.Window()->PostMessage(TA_RESIZE);
                                              Sim().PointerEnter(t.Surface(), 50, 10);
                                          },
                                          true, "alpha"},
                             // The same with the pointer's entry: the window grows after the click,
                             // before its paint.
                             Interleaving{"EnterThenClickAtOnce", false,
                                          [](WaitingReasons& t) {
                                              Sim().PointerEnter(t.Surface(), 50, 10);
                                              t.ClickRow(1);  // alpha
                                          },
                                          true, "alpha"},
                             // A click, and right after its raise the application opens a window
                             // in front; the next pulse leaves the list alone (the click asked it
                             // to), the one after finds the new window, then the click's paint
                             // runs: the list read after the click wins over the clicked row.
                             Interleaving{"ClickThenAWindowOpensInFront", true,
                                          [](WaitingReasons& t) {
                                              const int32_t team = t.app_.team;
                                              Sim().SetAfterBringToFront([team](int32_t) {
                                                  Sim().SetAfterBringToFront(nullptr);
                                                  Sim().AddWindow(team, "echo");
                                              });
                                              t.ClickRow(1);  // alpha
                                              t.Window()->PostMessage(TA_PULSE);
                                              t.Window()->PostMessage(TA_PULSE);
                                          },
                                          true, "echo"},
                             // A click, and right after its raise another window of the same
                             // application comes in front with its activation notice, before the
                             // paint: the notice's read finds the same list with bravo in front,
                             // so bravo's row is the pressed one, not the clicked one.
                             Interleaving{"ClickThenTheApplicationActivatesAnotherWindow", true,
                                          [](WaitingReasons& t) {
                                              const int32_t team = t.app_.team;
                                              const int32_t bravo = t.app_.tokens[3];
                                              Sim().SetAfterBringToFront([team, bravo](int32_t) {
                                                  Sim().SetAfterBringToFront(nullptr);
                                                  Sim().Raise(bravo);
                                                  Sim().TellActivated(team);
                                              });
                                              t.ClickRow(1);  // alpha
                                          },
                                          true, "bravo"}),
                         [](const testing::TestParamInfo<Interleaving>& info) { return info.param.name; });

}  // namespace
}  // namespace program_test
