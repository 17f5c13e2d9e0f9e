// The window's update levels end to end: which message resizes the window,
// which repaints it and from which list, the combined list-and-state case,
// another window coming in front, the row height from the font's metrics,
// and the first message resizing the window from its construction frame.
#include <functional>

#include "road_helpers.h"

namespace program_test {
namespace {

class UpdateLevels : public ProgramTest {
public:
    using ProgramTest::Window;

    // The message the application's pulse sends, posted straight to the
    // window, so that it can queue behind input while the loop is held.
    void PostPulse() { Window()->PostMessage(TA_PULSE); }

protected:
    void StartWith(const std::vector<std::string>& titles, bool expanded) {
        app_ = App::Open("/usr/bin/editor", titles);
        StartProgram();
        if (expanded)
            Sim().PointerEnter(Surface(), 50, 10);
        Sim().Activate(app_.team);
        Idle();
    }

    // The titles of the application's listed windows as the desktop has
    // them now, sorted.
    std::vector<std::string> DesktopTitlesSorted() const {
        std::vector<std::string> titles;
        for (int32_t token : Sim().TokensOf(app_.team)) {
            auto d = Sim().Describe(token);
            if (d && (d->type == 0 || d->type == 1026) && (d->showHideLevel <= 0 || d->minimized))
                titles.push_back(d->title);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    App app_;
};

struct LevelCase {
    const char* name;
    bool expanded;  // the pointer is inside before the message
    std::function<void(UpdateLevels&, App&)> message;
    int rowsAfter;  // the window's height afterwards, in rows
    bool repaints;
};

class UpdateLevel : public UpdateLevels, public testing::WithParamInterface<LevelCase> {};

TEST_P(UpdateLevel, ResizesAndRepaintsAsTheLevelSays) {
    const LevelCase& c = GetParam();
    StartWith({"beta", "alpha"}, c.expanded);
    const int presents = Sim().PresentCount(Surface());
    c.message(*this, app_);
    Idle();
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), c.rowsAfter));
    EXPECT_EQ(Sim().PresentCount(Surface()) > presents, c.repaints);
    // Whatever happened, the view paints from the desktop's current list.
    EXPECT_EQ(ViewTitles(), DesktopTitlesSorted());
    EXPECT_EQ(cachedState, global::g_WindowState);
    EXPECT_EQ(global::g_RefreshWhy, GR_REFRESH);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, UpdateLevel,
    testing::Values(
        // 0: a resize request with the state unchanged.
        LevelCase{"L0_MoveInside", true,
                  [](UpdateLevels&, App&) { Sim().PointerMove(Sim().SurfaceIds().front(), 40, 40); }, 3,
                  false},
        // 0: a pulse that finds nothing new.
        LevelCase{"L0_QuietPulse", false, [](UpdateLevels& t, App&) { t.PostPulse(); }, 1, false},
        // 1: the state changed, the list did not.
        LevelCase{"L1_Enter", false,
                  [](UpdateLevels&, App&) { Sim().PointerEnter(Sim().SurfaceIds().front(), 50, 10); }, 3,
                  true},
        LevelCase{"L1_Leave", true,
                  [](UpdateLevels&, App&) { Sim().PointerLeave(Sim().SurfaceIds().front()); }, 1, true},
        // 2: the front window's title changed, the length did not.
        LevelCase{"L2_TitleChanged", true,
                  [](UpdateLevels& t, App& app) {
                      Sim().SetTitle(app.FrontToken(), "gamma");
                      t.PostPulse();
                  },
                  3, true},
        // 3: the list grew from 2 to 3 while expanded.
        LevelCase{"L3_GrewExpanded", true,
                  [](UpdateLevels& t, App& app) {
                      Sim().AddWindow(app.team, "gamma");
                      t.PostPulse();
                  },
                  4, true},
        // 3 while collapsed: resized, to the header alone.
        LevelCase{"L3_GrewCollapsed", false,
                  [](UpdateLevels& t, App& app) {
                      Sim().AddWindow(app.team, "gamma");
                      t.PostPulse();
                  },
                  1, true},
        // 2: the back window's title changed beside a window the list
        // leaves out: every listed title counts.
        LevelCase{"L2_BackTitleChangedBesideAnUnlistedWindow", true,
                  [](UpdateLevels& t, App& app) {
                      Sim().AddWindow(app.team, "palette", 1);
                      t.PostPulse();
                      Sim().SetTitle(app.tokens.front(), "gamma");
                      t.PostPulse();
                  },
                  3, true},
        // 2 with a state change noticed by the same pulse: the window takes
        // the new state's height at once.
        LevelCase{"L2_TitleAndStateTogether", false,
                  [](UpdateLevels& t, App& app) {
                      Sim().SetTitle(app.FrontToken(), "gamma");
                      LoopHold hold(t.Window());
                      ASSERT_TRUE(hold.Held());
                      Sim().PointerEnter(Sim().SurfaceIds().front(), 50, 10);
                      t.PostPulse();
                  },
                  3, true}),
    [](const testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST_F(UpdateLevels, TheCombinedCaseTakesTheNewStatesHeightAtOnce) {
    StartWith({"beta", "alpha"}, false);
    Sim().SetTitle(app_.FrontToken(), "gamma");
    {
        LoopHold hold(Window());
        Sim().PointerEnter(Surface(), 50, 10);
        PostPulse();
    }
    Idle();
    ASSERT_EQ(cachedState, static_cast<uint32>(GS_BIG));
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), 3));
    EXPECT_EQ(ViewTitles(), DesktopTitlesSorted());
    // The next change of length is level 3 and resizes to the expanded height.
    Sim().AddWindow(app_.team, "delta");
    Pulse();
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), 4));
    // Leaving in the same message as a title change collapses it at once too.
    Sim().SetTitle(app_.FrontToken(), "epsilon");
    {
        LoopHold hold(Window());
        Sim().PointerLeave(Surface());
        PostPulse();
    }
    Idle();
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), 1));
}

// Another window coming in front is no list change; the pulse that finds it
// moves the pressed row there at once, expanded or collapsed. A window the
// list leaves out is there too, as with a palette.
class FrontMoved : public UpdateLevels, public testing::WithParamInterface<bool> {};

TEST_P(FrontMoved, ThePulseLeavesThePressedRowOnTheNewFrontWindow) {
    const bool expanded = GetParam();
    app_ = App::Open("/usr/bin/editor", {"alpha", "beta", "gamma"});
    Sim().AddWindow(app_.team, "palette", 1);
    StartProgram();
    if (expanded)
        Sim().PointerEnter(Surface(), 50, 10);
    Sim().Activate(app_.team);
    Idle();
    const float H = RowHeightOf(Sim().DefaultFont());
    ASSERT_EQ(TrelinViewState::cDepressed, app_.RowOf(app_.tokens[2]));
    Sim().Raise(app_.tokens[0]);
    Pulse();
    EXPECT_EQ(TrelinViewState::cDepressed, app_.RowOf(app_.tokens[0]));
    EXPECT_FALSE(global::g_Resync);
    if (expanded) {
        EXPECT_EQ(PressedRows(Surface(), 3, H), std::vector<int>{app_.RowOf(app_.tokens[0])});
    }
    // Nothing changed after that: the next pulse paints nothing.
    const int presents = Sim().PresentCount(Surface());
    Pulse();
    EXPECT_EQ(Sim().PresentCount(Surface()), presents);
}

INSTANTIATE_TEST_SUITE_P(States, FrontMoved, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Expanded" : "Collapsed");
                         });

TEST_F(UpdateLevels, AnExpandedWindowWithNoListedWindowIsOneRowHigh) {
    StartWith({}, true);
    EXPECT_EQ(global::g_WindowState, static_cast<uint32>(GS_BIG));
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), 1));
}

struct FontCase {
    const char* name;
    float ascent, descent;
    int rowHeight;  // truncated
};

class RowHeight : public UpdateLevels, public testing::WithParamInterface<FontCase> {};

TEST_P(RowHeight, TruncatesTheFontsRowPlusOne) {
    const FontCase& c = GetParam();
    platform::FontSpec font;
    font.testFont = true;
    font.testAscent = c.ascent;
    font.testDescent = c.descent;
    Sim().SetFont(font);
    StartWith({"gamma", "beta", "alpha"}, false);
    EXPECT_EQ(SurfaceHeight(), c.rowHeight + 1);
    Sim().PointerEnter(Surface(), 50, 10);
    Idle();
    EXPECT_EQ(SurfaceHeight(), c.rowHeight * 4 + 1);
}

INSTANTIATE_TEST_SUITE_P(Fonts, RowHeight,
                         testing::Values(FontCase{"Ascent10Descent3", 10.0f, 3.0f, 24},
                                         FontCase{"Ascent9_6Descent2_3", 9.6f, 2.3f, 22}),
                         [](const testing::TestParamInfo<FontCase>& info) { return info.param.name; });

TEST_F(UpdateLevels, TheFirstMessageResizesFromTheConstructionFrame) {
    StartProgram();
    // The frame (10, 10, 100, 300) includes its edges.
    EXPECT_EQ(SurfaceWidth(), 91);
    EXPECT_EQ(SurfaceHeight(), 291);
    Pulse();
    EXPECT_EQ(SurfaceWidth(), static_cast<int>(global::g_WindowWidth) + 1);
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(Sim().DefaultFont(), 1));
    EXPECT_EQ(cachedState, static_cast<uint32>(GS_SMALL));
}

}  // namespace
}  // namespace program_test
