// The road of one activation, end to end: the roster's notice for an
// application with three windows gives its icon and name in the header and
// one button per window, sorted by title, the front window's pressed, and
// the icon cache's trace on standard output; a switch between applications
// whose windows look alike; a start while an application is current.
#include "road_helpers.h"

namespace program_test {
namespace {

constexpr uint32_t kIconRed = 0xFFFF0000u;

platform::ArgbImage SolidIcon(uint32_t argb) {
    return platform::ArgbImage{16, 16, std::vector<uint32_t>(16 * 16, argb)};
}

class Activation : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app_ = App::Open("/usr/bin/editor", {"delta", "alpha", "charlie"});
        Sim().SetIcon("/usr/bin/editor", SolidIcon(kIconRed));
        StartProgram();
        // Expanded, so that every button is on the surface.
        Sim().PointerEnter(Surface(), 50, 10);
        Idle();
    }

    App app_;
};

TEST_F(Activation, ShowsIconNameAndSortedButtonsWithTheFrontOnePressed) {
    testing::internal::CaptureStdout();
    Sim().Activate(app_.team);
    Idle();
    std::string trace = testing::internal::GetCapturedStdout();

    // A team never seen before: one lookup that misses, and an icon, so the
    // paint has no complaint.
    EXPECT_EQ(Lines(trace), std::vector<std::string>{"Cache miss"});

    EXPECT_STREQ(global::g_cAppName, "editor");
    ASSERT_NE(global::g_cIcon, nullptr);
    EXPECT_EQ(Window()->GetCurrIcon(), global::g_cIcon);
    uint32_t iconMiddle = Sim().Pixel(Surface(), 4 + 8, 2 + 8);
    EXPECT_GT((iconMiddle >> 16) & 0xFF, 0xC0u) << std::hex << iconMiddle;
    EXPECT_LT((iconMiddle >> 8) & 0xFF, 0x40u) << std::hex << iconMiddle;
    EXPECT_LT(iconMiddle & 0xFF, 0x40u) << std::hex << iconMiddle;

    const platform::FontSpec font = Sim().DefaultFont();
    const float H = RowHeightOf(font);
    const int rows = static_cast<int>(app_.titles.size());
    // The name's glyphs are drawn in the header, right of the icon.
    int inked = 0;
    for (int y = 0; y < static_cast<int>(H); ++y) {
        for (int x = 25; x < 95; ++x)
            inked += Sim().Pixel(Surface(), x, y) == 0xFF000000u;
    }
    EXPECT_GT(inked, 0) << "no name in the header";

    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(font, rows + 1));
    EXPECT_EQ(ViewTitles(), app_.SortedTitles());
    const int frontRow = app_.RowOf(app_.FrontToken());
    EXPECT_EQ(TrelinViewState::cDepressed, frontRow);
    EXPECT_EQ(PressedRows(Surface(), rows, H), std::vector<int>{frontRow});
    for (int row = 1; row <= rows; ++row) {
        if (row != frontRow) {
            EXPECT_EQ(LeftEdgeOfRow(Surface(), row, H), kRaisedEdge) << "row " << row;
        }
    }
}

TEST_F(Activation, ANoticeForTheSameTeamAgainFindsItsIconInTheCache) {
    Sim().Activate(app_.team);
    Idle();
    BBitmap* first = global::g_cIcon;
    testing::internal::CaptureStdout();
    Sim().Activate(app_.team);
    Idle();
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Lines(trace), std::vector<std::string>{"Cache Hit"});
    EXPECT_EQ(global::g_cIcon, first);
    EXPECT_STREQ(global::g_cAppName, "editor");
}

// Two applications whose windows look alike (one window each, the same
// default title): after switching from one to the other the buttons are the
// other's, so a click brings its window to the front, not the first one's.
struct SwitchCase {
    const char* name;
    const char* firstPath;
    const char* secondPath;
    std::vector<std::string> titles;  // of each application's windows
};

class Switch : public ProgramTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(Switch, TheButtonsAreTheNewApplicationsWindows) {
    const SwitchCase& c = GetParam();
    App first = App::Open(c.firstPath, c.titles);
    App second = App::Open(c.secondPath, c.titles);
    StartProgram();
    Sim().PointerEnter(Surface(), 50, 10);
    Sim().Activate(first.team);
    Idle();
    ASSERT_EQ(TrelinViewState::numWindowData, static_cast<int32>(c.titles.size()));
    ASSERT_EQ(TrelinViewState::wData[0].windowToken, first.TokenOfRow(1));

    Sim().Activate(second.team);
    Idle();
    ASSERT_EQ(ViewTitles(), second.SortedTitles());
    const float H = RowHeightOf(Sim().DefaultFont());
    const int rows = static_cast<int>(c.titles.size());
    for (int row = 1; row <= rows; ++row) {
        Sim().ClearActions();
        Sim().Click(Surface(), 50, H * static_cast<float>(row) + H / 2);
        Idle();
        ASSERT_EQ(Sim().Actions().size(), 1u) << "row " << row;
        EXPECT_EQ(Sim().Actions()[0].token, second.TokenOfRow(row)) << "row " << row;
        EXPECT_EQ(Sim().ActiveTeam(), second.team);
    }
    const int frontRow = second.RowOf(second.FrontToken());
    EXPECT_EQ(PressedRows(Surface(), rows, H), std::vector<int>{frontRow});
}

INSTANTIATE_TEST_SUITE_P(
    Applications, Switch,
    testing::Values(SwitchCase{"TwoTerminals", "/usr/bin/xterm", "/usr/bin/xterm", {"xterm"}},
                    SwitchCase{"TwoEditorsTwoWindows",
                               "/usr/bin/editor",
                               "/usr/local/bin/editor",
                               {"Untitled", "notes"}}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

// Activations in quick succession reach the window late: a notice may come
// when the desktop has already moved on, so the message finds the same windows
// as before and changes the header alone. The header must still be painted,
// or it keeps showing an application the program no longer holds as current.
TEST_F(Activation, ANoticeThatChangesOnlyTheHeaderIsPainted) {
    constexpr uint32_t kIconBlue = 0xFF0000FFu;
    App viewer = App::Open("/usr/bin/viewer", {"picture"});
    Sim().SetIcon("/usr/bin/viewer", SolidIcon(kIconBlue));
    Sim().Activate(app_.team);
    Idle();
    ASSERT_EQ(ViewTitles(), app_.SortedTitles());
    const int presents = Sim().PresentCount(Surface());
    Sim().TellActivated(viewer.team);
    Idle();
    ASSERT_STREQ(global::g_cAppName, "viewer");
    EXPECT_EQ(ViewTitles(), app_.SortedTitles());
    EXPECT_GT(Sim().PresentCount(Surface()), presents) << "the new header was not painted";
    const uint32_t iconMiddle = Sim().Pixel(Surface(), 4 + 8, 2 + 8);
    EXPECT_GT(iconMiddle & 0xFF, 0xC0u) << std::hex << iconMiddle;
    EXPECT_LT((iconMiddle >> 16) & 0xFF, 0x40u)
        << "the editor's icon is still shown: " << std::hex << iconMiddle;
}

// Started while another application is current: the window hears of it as
// soon as it watches, so the header shows its icon and name at once. The
// window's first paint comes before that notice, with no icon yet.
class StartWithACurrentApplication : public ProgramTest {};

TEST_F(StartWithACurrentApplication, ShowsItsIconNameAndButtonsAtOnce) {
    App app = App::Open("/usr/bin/editor", {"delta", "alpha", "charlie"});
    Sim().SetIcon("/usr/bin/editor", SolidIcon(kIconRed));
    Sim().Activate(app.team);
    testing::internal::CaptureStdout();
    StartProgram();
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Lines(trace), (std::vector<std::string>{"NULL Icon", "Cache miss"}));
    EXPECT_STREQ(global::g_cAppName, "editor");
    ASSERT_NE(global::g_cIcon, nullptr);
    uint32_t iconMiddle = Sim().Pixel(Surface(), 4 + 8, 2 + 8);
    EXPECT_GT((iconMiddle >> 16) & 0xFF, 0xC0u) << std::hex << iconMiddle;
    EXPECT_LT((iconMiddle >> 8) & 0xFF, 0x40u) << std::hex << iconMiddle;
    EXPECT_EQ(ViewTitles(), app.SortedTitles());
    EXPECT_EQ(TrelinViewState::cDepressed, app.RowOf(app.FrontToken()));
}

TEST_F(StartWithACurrentApplication, BeingCurrentItselfGivesNoNotice) {
    Sim().Activate(Sim().OwnTeam());
    testing::internal::CaptureStdout();
    StartProgram();
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Lines(trace), std::vector<std::string>{"NULL Icon"});
    EXPECT_STREQ(global::g_cAppName, "");
}

}  // namespace
}  // namespace program_test
