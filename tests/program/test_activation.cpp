// The road of one activation, end to end: the roster's notice for an
// application with three windows gives its icon and name in the header and
// one button per window, sorted by title, the front window's pressed, and
// the icon cache's trace on standard output.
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

}  // namespace
}  // namespace program_test
