// The road of one click, end to end: the hit test over the button rows, the
// window brought to the front on the desktop, the pressed bevel moving, the
// pulse after the click leaving the list alone and the one after acquiring,
// the re-location of the pressed row when another window came in front, and
// which mouse buttons click at all.
#include <cmath>

#include "road_helpers.h"

namespace program_test {
namespace {

class Click : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_FLOAT_EQ(RowHeightOf(Sim().DefaultFont()), 23.0f) << "the cases assume H = 23";
        OpenApp();
        StartProgram();
        Sim().PointerEnter(Surface(), 50, 10);
        Sim().Activate(app_.team);
        Idle();
        Sim().ClearActions();
        frontRow_ = app_.RowOf(app_.FrontToken());
        ASSERT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{frontRow_});
    }

    virtual void OpenApp() { app_ = App::Open("/usr/bin/editor", {"delta", "alpha", "charlie"}); }

    // A row other than the pressed one.
    int OtherRow() const { return frontRow_ == 1 ? 2 : 1; }
    void ClickRow(int row) { Sim().Click(Surface(), 50, H() * static_cast<float>(row) + H() / 2); }
    std::vector<int32_t> BroughtToFront() const {
        std::vector<int32_t> tokens;
        for (const auto& action : Sim().Actions()) {
            EXPECT_EQ(action.action, 1) << "only bring-to-front is asked for";
            tokens.push_back(action.token);
        }
        return tokens;
    }
    int Rows() const { return static_cast<int>(app_.titles.size()); }
    float H() const { return RowHeightOf(Sim().DefaultFont()); }

    App app_;
    int frontRow_ = 0;
};

struct HitCase {
    const char* label;
    float y;
    int row;  // 0: the click hits no button
};

class ClickAt : public Click, public testing::WithParamInterface<HitCase> {};

TEST_P(ClickAt, BringsTheRowsWindowToFrontOrDoesNothing) {
    const HitCase c = GetParam();
    const int32 newBefore = TrelinViewState::newDepressed;
    Sim().Click(Surface(), 50, c.y);
    Idle();
    if (c.row == 0) {
        EXPECT_TRUE(BroughtToFront().empty());
        EXPECT_EQ(TrelinViewState::newDepressed, newBefore);
        EXPECT_FALSE(global::g_sigPulse);
        EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{frontRow_});
    } else {
        EXPECT_EQ(BroughtToFront(), std::vector<int32_t>{app_.TokenOfRow(c.row)});
        EXPECT_EQ(TrelinViewState::newDepressed, c.row);
        EXPECT_TRUE(global::g_sigPulse);
        EXPECT_EQ(global::g_CurrWindow.Token(), app_.TokenOfRow(c.row));
        EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{c.row});
    }
}

INSTANTIATE_TEST_SUITE_P(HEquals23, ClickAt,
                         testing::Values(HitCase{"y10_header", 10.0f, 0}, HitCase{"y23_line", 23.0f, 0},
                                         HitCase{"y23_5_first", 23.5f, 1}, HitCase{"y46_second", 46.0f, 2},
                                         HitCase{"y91_9_third", 91.9f, 3}, HitCase{"y92_below", 92.0f, 0}),
                         [](const testing::TestParamInfo<HitCase>& info) { return info.param.label; });

TEST_F(Click, OnThePressedButtonBringsItsWindowToFrontAndRedrawsNothing) {
    const int presents = Sim().PresentCount(Surface());
    ClickRow(frontRow_);
    Idle();
    EXPECT_EQ(BroughtToFront(), std::vector<int32_t>{app_.TokenOfRow(frontRow_)});
    EXPECT_TRUE(global::g_sigPulse);
    EXPECT_EQ(global::g_CurrWindow.Token(), app_.TokenOfRow(frontRow_));
    EXPECT_EQ(global::g_RefreshWhy, GR_REFRESH);
    // The paint took the button-pressed way and found the bevel in place.
    EXPECT_EQ(Sim().PresentCount(Surface()), presents);
    EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{frontRow_});
}

TEST_F(Click, TwoClicksBeforeAPaintPressOnlyTheSecondRow) {
    const int first = OtherRow();
    const int second = Rows();  // the last row; the front window is not on it
    ASSERT_NE(second, frontRow_);
    ASSERT_NE(second, first);
    const int presents = Sim().PresentCount(Surface());
    {
        LoopHold hold(Window());
        ASSERT_TRUE(hold.Held());
        ClickRow(first);
        ClickRow(second);
    }
    Idle();
    EXPECT_EQ(BroughtToFront(), (std::vector<int32_t>{app_.TokenOfRow(first), app_.TokenOfRow(second)}));
    EXPECT_EQ(Sim().PresentCount(Surface()), presents + 1) << "both clicks are taken before one paint";
    // The row pressed before the first click is drawn raised; the first
    // clicked row was never drawn pressed.
    EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{second});
    EXPECT_EQ(LeftEdgeOfRow(Surface(), frontRow_, H()), kRaisedEdge);
    EXPECT_EQ(LeftEdgeOfRow(Surface(), first, H()), kRaisedEdge);
    EXPECT_EQ(TrelinViewState::cDepressed, second);
}

TEST_F(Click, TheClickedWindowComesToTheFrontAndItsTeamStaysActive) {
    const int32_t clicked = app_.TokenOfRow(OtherRow());
    testing::internal::CaptureStdout();
    ClickRow(OtherRow());
    Idle();
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Sim().TokensOf(app_.team).front(), clicked);
    EXPECT_EQ(Sim().ActiveTeam(), app_.team);
    // No activation notice came back: it would have looked the icon up.
    EXPECT_EQ(trace, "");
}

TEST_F(Click, TheNextPulseLeavesTheListAloneAndTheOneAfterAcquires) {
    const int32_t clicked = app_.TokenOfRow(OtherRow());
    const std::vector<std::string> before = WindowTitles(Window());
    ClickRow(OtherRow());
    Idle();
    Sim().SetTitle(clicked, "echo");

    Pulse();
    EXPECT_FALSE(global::g_sigPulse);
    EXPECT_EQ(WindowTitles(Window()), before) << "the pulse after a click acquired the list";
    EXPECT_EQ(ViewTitles(), app_.SortedTitles());

    Pulse();
    std::vector<window_data> list = TrelinWindowTestAccess::List(Window());
    ASSERT_EQ(list.size(), app_.titles.size());
    EXPECT_EQ(list.front().windowToken, clicked);
    EXPECT_STREQ(list.front().name, "echo");
    // The change came with a full paint from the new list.
    std::vector<std::string> expected = WindowTitles(Window());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ViewTitles(), expected);
    EXPECT_EQ(
        PressedRows(Surface(), Rows(), H()),
        std::vector<int>{
            static_cast<int>(std::find(expected.begin(), expected.end(), "echo") - expected.begin()) + 1});
}

// A row height whose float arithmetic puts a point just above the bottom
// bound onto the row past the last one: (y - H) / H rounds up to 4 with four
// buttons. The hit test's bounds let the point through; there is no such row.
TEST_F(ProgramTest, AClickJustAboveTheBottomThatRoundsPastTheLastRowDoesNothing) {
    platform::FontSpec font = Sim().DefaultFont();
    font.testAscent = 10.0f + 12.0f / (1 << 20);
    Sim().SetFont(font);
    const float H = RowHeightOf(font);
    const float y = std::nextafter(5.0f * H, 0.0f);
    ASSERT_GT(y, H);
    ASSERT_LT(y, 5.0f * H);
    ASSERT_EQ(static_cast<uint32>((y - H) / H), 4u) << "the case must round onto the fifth row";

    App app = App::Open("/usr/bin/editor", {"delta", "alpha", "charlie", "bravo"});
    StartProgram();
    Sim().PointerEnter(Surface(), 50, 10);
    Sim().Activate(app.team);
    Idle();
    ASSERT_EQ(TrelinViewState::numWindowData, 4);
    Sim().ClearActions();
    const int32 newBefore = TrelinViewState::newDepressed;
    const int32 pressedBefore = TrelinViewState::cDepressed;

    Sim().Click(Surface(), 50, y);
    Idle();
    EXPECT_TRUE(Sim().Actions().empty());
    EXPECT_EQ(TrelinViewState::newDepressed, newBefore);
    EXPECT_EQ(TrelinViewState::cDepressed, pressedBefore);
    EXPECT_FALSE(global::g_sigPulse);
}

// Another window coming in front is no list change (the same windows under
// the same titles): g_Resync carries it to the view, and the pulse that found
// it asks for the paint. A window the list leaves out is there as well, as in
// applications with a palette.
class ClickResync : public Click {
protected:
    void OpenApp() override {
        Click::OpenApp();
        hidden_ = Sim().AddWindow(app_.team, "hidden", 0, true);
        Sim().SetStacking([this] {
            std::vector<int32_t> order = Sim().TokensOf(app_.team);
            std::erase(order, hidden_);
            order.push_back(hidden_);
            return order;
        }());
    }
    int32_t hidden_ = 0;
};

TEST_F(ClickResync, ThePulseMovesThePressedRowWhenAnotherWindowCameInFront) {
    const int clickedRow = OtherRow();
    ClickRow(clickedRow);
    Idle();
    Pulse();  // left alone after the click
    Pulse();  // acquires: the clicked window is in front, as designated
    ASSERT_FALSE(global::g_Resync);
    ASSERT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{clickedRow});

    // Another of its windows comes in front without a notice.
    int raisedRow = 1;
    while (raisedRow == clickedRow || raisedRow == frontRow_)
        ++raisedRow;
    ASSERT_LE(raisedRow, Rows());
    Sim().Raise(app_.TokenOfRow(raisedRow));
    const int presents = Sim().PresentCount(Surface());
    Pulse();
    // No list change, but the pulse asked for the paint that moves the bevel.
    EXPECT_EQ(global::g_CurrWindow.Token(), app_.TokenOfRow(raisedRow));
    EXPECT_GT(Sim().PresentCount(Surface()), presents);
    EXPECT_FALSE(global::g_Resync);
    EXPECT_EQ(TrelinViewState::cDepressed, raisedRow);
    EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{raisedRow});
    EXPECT_EQ(ViewTitles(), app_.SortedTitles());
}

// Only the primary, middle and secondary buttons click; the wheel (4 to 7)
// and side buttons (8, 9) do nothing at all.
struct ButtonCase {
    const char* label;
    int button;
    bool clicks;
};

class ClickWith : public Click, public testing::WithParamInterface<ButtonCase> {};

TEST_P(ClickWith, OnlyTheThreeButtonsBringTheRowsWindowToFront) {
    const ButtonCase c = GetParam();
    const int row = OtherRow();
    const int presents = Sim().PresentCount(Surface());
    Sim().Click(Surface(), 50, H() * static_cast<float>(row) + H() / 2, c.button);
    Idle();
    if (c.clicks) {
        EXPECT_EQ(BroughtToFront(), std::vector<int32_t>{app_.TokenOfRow(row)});
        EXPECT_TRUE(global::g_sigPulse);
        EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{row});
    } else {
        EXPECT_TRUE(BroughtToFront().empty());
        EXPECT_FALSE(global::g_sigPulse);
        EXPECT_EQ(Sim().PresentCount(Surface()), presents);
        EXPECT_EQ(PressedRows(Surface(), Rows(), H()), std::vector<int>{frontRow_});
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ClickWith,
                         testing::Values(ButtonCase{"primary", 1, true}, ButtonCase{"middle", 2, true},
                                         ButtonCase{"secondary", 3, true}, ButtonCase{"wheel_up", 4, false},
                                         ButtonCase{"wheel_down", 5, false},
                                         ButtonCase{"wheel_left", 6, false},
                                         ButtonCase{"wheel_right", 7, false}, ButtonCase{"back", 8, false},
                                         ButtonCase{"forward", 9, false}, ButtonCase{"none", 0, false}),
                         [](const testing::TestParamInfo<ButtonCase>& info) { return info.param.label; });

}  // namespace
}  // namespace program_test
