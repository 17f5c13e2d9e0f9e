// The view's paints in the whole running program on the sim desktop: row
// geometry with the test font, the sorted copy and the front window's
// pressed row, the two-bevel paint of a click, the re-location of the front
// row under each refresh reason, an emptied list, the "NULL Icon" line and
// the resting reason every paint leaves behind. Test-font glyphs are boxes
// from baseline - ascent to baseline - 1, five columns wide, seven apart.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/bitmap.h"
#include "program_fixture.h"
#include "src/palette.h"
#include "src/text.h"
#include "test_helpers.h"

namespace program_test {
namespace {

using trelin_test::Argb;
using trelin_test::TestFont;

constexpr uint32_t kBackground = Argb(230, 230, 230);
constexpr uint32_t kWhite = Argb(255, 255, 255);
constexpr uint32_t kShade = Argb(130, 130, 130);
constexpr uint32_t kBlack = Argb(0, 0, 0);
constexpr const char* kEditor = "/usr/bin/editor";

platform::ArgbImage SolidIcon(uint32_t argb) {
    return platform::ArgbImage{16, 16, std::vector<uint32_t>(16 * 16, argb)};
}

bool IsBevel(uint32_t pixel) {
    return pixel == kWhite || pixel == kShade;
}

// The pixels a bevel from y = top to y = bottom, 100 wide, may touch.
bool OnPerimeter(int x, int y, int top, int bottom) {
    bool rows = (y == top || y == bottom) && x >= 0 && x <= 100;
    bool columns = (x == 0 || x == 100) && y >= top && y <= bottom;
    return rows || columns;
}

// The colour a bevel whose top edge is at y = top leaves on a pixel of its
// perimeter: the side edges, stroked last, take the corners.
uint32_t BevelColour(int x, int y, int top, bool pressed) {
    bool light = x == 0 || (x != 100 && y == top);
    return light != pressed ? kWhite : kShade;
}

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

class ViewPainting : public ProgramTest {
protected:
    // Starts the program with `font`, a team with a solid red icon and one
    // window per title (the last one front-most), activates the team and
    // expands the window so that every row is on the surface.
    void ShowList(const std::vector<std::string>& titlesBackToFront,
                  const platform::FontSpec& font = TestFont(10, 3), bool withHidden = false) {
        Sim().SetFont(font);
        team_ = Sim().AddTeam(kEditor, SolidIcon(0xFFFF0000u));
        // A hidden window fails the filter, so every acquisition runs the
        // plain pass and a new front window alone is no list change.
        if (withHidden)
            Sim().AddWindow(team_, "hidden", 0, true, false);
        for (const std::string& title : titlesBackToFront)
            tokens_.push_back(Sim().AddWindow(team_, title));
        StartProgram();
        Sim().Activate(team_);
        Idle();
        Sim().PointerEnter(Surface(), 50, 10);
        Idle();
    }

    uint32_t Px(int x, int y) const { return Sim().Pixel(Surface(), x, y); }

    Frame Capture() const {
        Frame f{SurfaceWidth(), SurfaceHeight(), {}};
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x)
                f.pixels.push_back(Px(x, y));
        }
        return f;
    }

    std::vector<std::string> ViewTitles() const {
        std::vector<std::string> titles;
        for (int32 i = 0; i < TrelinViewState::numWindowData; ++i)
            titles.emplace_back(TrelinViewState::wData[i].name);
        return titles;
    }

    // Rows of 23 (the test font 10/3): a pressed row has shaded top and left
    // edges and light bottom and right ones; a raised row the reverse.
    void ExpectRowLook(int row, bool pressed) const {
        const int top = row * 23, middle = top + 11;
        EXPECT_EQ(Px(0, middle), pressed ? kShade : kWhite) << "left edge of row " << row;
        EXPECT_EQ(Px(100, middle), pressed ? kWhite : kShade) << "right edge of row " << row;
        if (pressed) {
            EXPECT_EQ(Px(50, top), kShade) << "top edge of row " << row;
            EXPECT_EQ(Px(50, top + 23), kWhite) << "bottom edge of row " << row;
        }
    }

    // The glyph boxes of a label on the ink row `y`, left of the strip.
    int GlyphsOnRow(int y) const {
        int runs = 0;
        bool inRun = false;
        for (int x = 1; x < 95; ++x) {
            bool ink = Px(x, y) == kBlack;
            runs += ink && !inRun;
            inRun = ink;
        }
        return runs;
    }

    int32 team_ = 0;
    std::vector<int32> tokens_;  // in the order added
};

// Row geometry: H = ascent + descent + 10, row k from k x H, bevels Hi = H
// truncated high, labels on a baseline Hi - 5 below the row's top, the
// header name's baseline at (25, Hi - 6), the icon's corner at (4, 2.5).
struct GeometryCase {
    const char* name;
    float ascent, descent;
    int rowTop[3], rowBottom[3];  // pixel rows of each bevel's top and bottom edge
    int inkTop[3], inkBottom[3];  // pixel rows of each label's glyph boxes
    int headerInkTop, headerInkBottom;
    int surfaceHeight;  // (int)(H + 1) x 4 + 1: header and three rows
};

class Geometry : public ViewPainting, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(Geometry, RowsLabelsHeaderNameAndIconStandWhereTheRowHeightPutsThem) {
    const GeometryCase c = GetParam();
    ShowList({"Ccc", "Aaa", "Bbb"}, TestFont(c.ascent, c.descent));
    ASSERT_EQ(SurfaceHeight(), c.surfaceHeight);
    ASSERT_EQ(SurfaceWidth(), 101);

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "row " << k + 1);
        const int top = c.rowTop[k], bottom = c.rowBottom[k];
        EXPECT_TRUE(IsBevel(Px(50, top)));
        EXPECT_EQ(Px(50, top + 1), kBackground);
        EXPECT_TRUE(IsBevel(Px(50, bottom)));
        EXPECT_EQ(Px(50, bottom - 1), kBackground);
        for (int y = top; y <= bottom; ++y) {
            EXPECT_TRUE(IsBevel(Px(0, y))) << "left edge at " << y;
            EXPECT_TRUE(IsBevel(Px(100, y))) << "right edge at " << y;
        }
        EXPECT_EQ(Px(1, (top + bottom) / 2), kBackground);
        // Three glyphs from the label pad at x = 5.
        for (int y = c.inkTop[k]; y <= c.inkBottom[k]; ++y) {
            EXPECT_EQ(Px(5, y), kBlack) << "label at " << y;
            EXPECT_EQ(Px(23, y), kBlack) << "label at " << y;
            EXPECT_EQ(Px(4, y), kBackground) << "left of the label at " << y;
        }
        EXPECT_EQ(Px(5, c.inkTop[k] - 1), kBackground);
        EXPECT_EQ(Px(5, c.inkBottom[k] + 1), kBackground);
    }

    // "editor" from x = 25.
    for (int y = c.headerInkTop; y <= c.headerInkBottom; ++y) {
        EXPECT_EQ(Px(25, y), kBlack) << "name at " << y;
        EXPECT_EQ(Px(24, y), kBackground) << "left of the name at " << y;
    }
    EXPECT_EQ(Px(25, c.headerInkTop - 1), kBackground);
    EXPECT_EQ(Px(25, c.headerInkBottom + 1), kBackground);

    // The icon's corner (4, 2.5) names pixel (4, 3); it is 16 x 16.
    ASSERT_NE(global::g_cIcon, nullptr);
    const auto* bits = static_cast<const uint8*>(global::g_cIcon->Bits());
    const uint32_t icon = platform::Palette()[bits[0]];
    ASSERT_NE(icon, kBackground);
    const struct {
        int x, y;
        bool inside;
    } iconPoints[] = {{4, 3, true},  {19, 3, true}, {4, 18, true},  {19, 18, true},
                      {3, 3, false}, {4, 2, false}, {20, 3, false}, {4, 19, false}};
    for (const auto& p : iconPoints)
        EXPECT_EQ(Px(p.x, p.y), p.inside ? icon : kBackground) << "icon at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, Geometry,
    ::testing::Values(
        GeometryCase{"H_23", 10, 3, {23, 46, 69}, {46, 69, 92}, {31, 54, 77}, {40, 63, 86}, 7, 16, 97},
        // H = 22.5, Hi = 22: rows from 22.5, 45 and 67.5.
        GeometryCase{
            "H_22_5", 9.6f, 2.9f, {23, 45, 68}, {45, 67, 90}, {30, 52, 75}, {39, 61, 84}, 6, 15, 93}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy is sorted by the first 20 bytes, as unsigned bytes; titles equal
// that far may stand in either order (one group of `expected`).
struct SortCase {
    const char* name;
    std::vector<std::string> added;                  // back to front
    std::vector<std::vector<std::string>> expected;  // groups in order; any order inside one
};

// Compare itself: the first 20 bytes, unsigned, up to the first NUL; the
// names are whole 64-byte fields, so bytes after a NUL are there to ignore.
struct CompareCase {
    const char* name;
    std::string one, two;  // NULs inside are kept
    int sign;
};

class CompareOrder : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareOrder, GivesTheSignOfTheFirstTwentyBytes) {
    const CompareCase c = GetParam();
    window_data one{}, two{};
    memset(one.name, 'Q', sizeof one.name);
    memset(two.name, 'R', sizeof two.name);
    memcpy(one.name, c.one.data(), std::min(c.one.size() + 1, sizeof one.name));
    memcpy(two.name, c.two.data(), std::min(c.two.size() + 1, sizeof two.name));
    one.name[63] = two.name[63] = '\0';
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(Compare(&one, &two)), c.sign);
    EXPECT_EQ(sign(Compare(&two, &one)), -c.sign);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareOrder,
    ::testing::Values(CompareCase{"upper_before_lower", "Zed", "alpha", -1},
                      CompareCase{"high_bytes_after_ascii", "\xC3\xA9t\xC3\xA9", "zoo", 1},
                      CompareCase{"prefix_first", "ab", "abc", -1}, CompareCase{"both_empty", "", "", 0},
                      CompareCase{"empty_first", "", "a", -1},
                      CompareCase{"equal_in_twenty_differ_at_21", "abcdefghijklmnopqrstX",
                                  "abcdefghijklmnopqrstA", 0},
                      CompareCase{"differ_at_20", "abcdefghijklmnopqrsZ", "abcdefghijklmnopqrst", -1},
                      CompareCase{"bytes_after_nul_ignored", "ab\0X"s, "ab\0A"s, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class SortOrder : public ViewPainting, public ::testing::WithParamInterface<SortCase> {};

int CodePoints(const std::string& s) {
    int n = 0;
    for (unsigned char b : s)
        n += (b & 0xC0) != 0x80;
    return n;
}

TEST_P(SortOrder, ButtonsFollowTheSortedCopy) {
    const SortCase c = GetParam();
    ShowList(c.added);
    std::vector<std::string> titles = ViewTitles();
    ASSERT_EQ(titles.size(), c.added.size());
    size_t at = 0;
    for (const auto& group : c.expected) {
        std::multiset<std::string> want(group.begin(), group.end());
        std::multiset<std::string> got(titles.begin() + long(at), titles.begin() + long(at + group.size()));
        EXPECT_EQ(got, want) << "from row " << at + 1;
        at += group.size();
    }
    // Each row shows its entry's label: as many boxes as code points, up to
    // the 13 that fit left of the strip.
    for (size_t i = 0; i < titles.size(); ++i) {
        const int inkRow = int(i + 1) * 23 + 12;
        EXPECT_EQ(GlyphsOnRow(inkRow), std::min(CodePoints(titles[i]), 13))
            << "row " << i + 1 << " " << titles[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortOrder,
    ::testing::Values(
        SortCase{
            "upper_before_lower", {"zeta", "Alpha", "beta", "Zed"}, {{"Alpha"}, {"Zed"}, {"beta"}, {"zeta"}}},
        SortCase{"bytes_as_unsigned",
                 {"\xC3\xA9t\xC3\xA9", "zoo", "Apple"},
                 {{"Apple"}, {"zoo"}, {"\xC3\xA9t\xC3\xA9"}}},
        SortCase{"prefix_first", {"abcd", "ab", "abc"}, {{"ab"}, {"abc"}, {"abcd"}}},
        SortCase{"equal_in_twenty_bytes",
                 {"abcdefghijklmnopqrstX", "abcdefghijklmnopqrstA", "abcdefghijklmnopqrsZ"},
                 {{"abcdefghijklmnopqrsZ"}, {"abcdefghijklmnopqrstX", "abcdefghijklmnopqrstA"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first entry of the window's list, before sorting, is the front
// window: its sorted row is drawn pressed, the others raised, the header
// not at all.
struct FrontCase {
    const char* name;
    std::vector<std::string> added;  // back to front
    int pressedRow;
};

class FrontRow : public ViewPainting, public ::testing::WithParamInterface<FrontCase> {};

TEST_P(FrontRow, IsDrawnPressed) {
    const FrontCase c = GetParam();
    ShowList(c.added);
    EXPECT_EQ(TrelinViewState::cDepressed, c.pressedRow);
    for (int row = 1; row <= 3; ++row)
        ExpectRowLook(row, row == c.pressedRow);
    EXPECT_EQ(Px(0, 11), kBackground) << "the header has no bevel";
    EXPECT_EQ(Px(50, 0), kBackground) << "the header has no bevel";
}

INSTANTIATE_TEST_SUITE_P(Cases, FrontRow,
                         ::testing::Values(FrontCase{"front_sorts_last", {"alpha", "beta", "gamma"}, 3},
                                           FrontCase{"front_sorts_first", {"gamma", "beta", "alpha"}, 1},
                                           FrontCase{"front_sorts_between", {"alpha", "gamma", "beta"}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A click paints the pressed bevel on the clicked row and the raised one on
// the row pressed before, and nothing else; on the row already pressed it
// paints nothing at all.
struct ClickCase {
    const char* name;
    int clickedRow;
};

class ButtonPressedPaint : public ViewPainting, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonPressedPaint, TouchesOnlyTheTwoBevels) {
    const int clicked = GetParam().clickedRow;
    ShowList({"alpha", "beta", "gamma"});  // gamma in front: row 3 pressed
    ASSERT_EQ(TrelinViewState::cDepressed, 3);
    const Frame before = Capture();
    Sim().Click(Surface(), 50, float(clicked * 23 + 11));
    Idle();
    const Frame after = Capture();
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);

    EXPECT_EQ(global::g_RefreshWhy, GR_REFRESH);
    EXPECT_EQ(TrelinViewState::cDepressed, clicked);
    int changed = 0, strayed = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            size_t i = size_t(y) * size_t(after.width) + size_t(x);
            if (after.pixels[i] == before.pixels[i])
                continue;
            ++changed;
            bool onBevels = OnPerimeter(x, y, clicked * 23, clicked * 23 + 23) || OnPerimeter(x, y, 69, 92);
            strayed += !onBevels;
        }
    }
    EXPECT_EQ(strayed, 0);
    if (clicked == 3) {
        EXPECT_EQ(changed, 0);
    } else {
        EXPECT_GT(changed, 0);
        for (int row = 1; row <= 3; ++row)
            ExpectRowLook(row, row == clicked);
        // The new row's pressed bevel first, then the old row's raised one,
        // which wins wherever the two meet (row 2's bottom is row 3's top).
        const int newTop = clicked * 23, newBottom = newTop + 23;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x <= 100; ++x) {
                uint32_t got = after.pixels[size_t(y) * size_t(after.width) + size_t(x)];
                if (OnPerimeter(x, y, 69, 92)) {
                    EXPECT_EQ(got, BevelColour(x, y, 69, false)) << "old row at " << x << "," << y;
                } else if (OnPerimeter(x, y, newTop, newBottom)) {
                    EXPECT_EQ(got, BevelColour(x, y, newTop, true)) << "new row at " << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ButtonPressedPaint,
                         ::testing::Values(ClickCase{"first", 1}, ClickCase{"second", 2},
                                           ClickCase{"already_pressed", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// g_Resync, set by an acquisition that found another window in front
// without a list change: each reason takes the front row its own way.
class Resync : public ViewPainting {
protected:
    // alpha, beta, gamma with gamma in front (row 3 pressed); then alpha is
    // raised and an acquisition reports no change but asks for the front row
    // to be found again. The acquisition runs alone, as a pulse runs it but
    // without the paint the pulse then asks for, so that each case below
    // chooses the reason of the paint that re-locates the row.
    void SetUp() override {
        ViewPainting::SetUp();
        ShowList({"alpha", "beta", "gamma"}, TestFont(10, 3), true);
        ASSERT_EQ(TrelinViewState::cDepressed, 3);
        Sim().Raise(tokens_[0]);
        Idle();
        ASSERT_FALSE(TrelinWindowTestAccess::UpdateWindowList(Window()));
        ASSERT_TRUE(global::g_Resync);
        ASSERT_EQ(global::g_RefreshWhy, GR_REFRESH);
        ASSERT_EQ(TrelinViewState::cDepressed, 3) << "no paint yet";
    }
};

TEST_F(Resync, PlainRefreshMovesThePressedRow) {
    Sim().Expose(Surface());
    Idle();
    EXPECT_FALSE(global::g_Resync);
    EXPECT_EQ(TrelinViewState::cDepressed, 1);
    for (int row = 1; row <= 3; ++row)
        ExpectRowLook(row, row == 1);
}

// The click came after the acquisition that found alpha in front, and
// brought beta to the front: beta's row is the pressed one, and stays so.
TEST_F(Resync, AClickAfterTheAcquisitionWinsOverTheFrontItFound) {
    Sim().Click(Surface(), 50, 2 * 23 + 11);  // beta
    Idle();
    ASSERT_EQ(Sim().TokensOf(team_).front(), tokens_[1]);
    EXPECT_FALSE(global::g_Resync);
    EXPECT_EQ(TrelinViewState::newDepressed, 2);
    EXPECT_EQ(TrelinViewState::cDepressed, 2);
    for (int row = 1; row <= 3; ++row)
        ExpectRowLook(row, row == 2);
    Pulse();  // left alone after the click
    Pulse();
    EXPECT_EQ(TrelinViewState::cDepressed, 2);
    for (int row = 1; row <= 3; ++row)
        ExpectRowLook(row, row == 2);
}

TEST_F(Resync, SurvivesADataChangePaintAndIsConsumedByTheNext) {
    // Stored while every loop is idle, as the window stores it after an
    // acquisition that found a change.
    global::g_RefreshWhy = GR_DATA_CHANGED;
    Sim().Expose(Surface());
    Idle();
    EXPECT_TRUE(global::g_Resync);
    EXPECT_EQ(TrelinViewState::newDepressed, 0) << "the re-location ran in a data paint";
    EXPECT_EQ(TrelinViewState::cDepressed, 1) << "the rebuilt copy's front row";
    EXPECT_EQ(global::g_RefreshWhy, GR_REFRESH);
    Sim().Expose(Surface());
    Idle();
    EXPECT_FALSE(global::g_Resync);
    EXPECT_EQ(TrelinViewState::cDepressed, 1);
    for (int row = 1; row <= 3; ++row)
        ExpectRowLook(row, row == 1);
}

// When every window goes, cDepressed keeps its row and the pressed bevel is
// drawn there over the plain background; the window shrinks to its header
// row, so only the bevel's top two pixel rows (23 and 24) are on the surface.
struct EmptiedCase {
    const char* name;
    std::vector<std::string> added;
    int pressedRow;
};

class EmptiedList : public ViewPainting, public ::testing::WithParamInterface<EmptiedCase> {};

TEST_P(EmptiedList, KeepsThePressedRow) {
    const EmptiedCase c = GetParam();
    ShowList(c.added);
    ASSERT_EQ(TrelinViewState::cDepressed, c.pressedRow);
    for (int32 token : tokens_)
        Sim().RemoveWindow(token);
    Pulse();
    EXPECT_EQ(TrelinViewState::numWindowData, 0);
    EXPECT_EQ(TrelinViewState::cDepressed, c.pressedRow);
    ASSERT_EQ(SurfaceHeight(), 25);
    EXPECT_EQ(Px(0, 11), kBackground) << "the header is not pressed";
    EXPECT_EQ(Px(50, 0), kBackground) << "the header is not pressed";
    for (int x = 0; x <= 100; ++x) {
        uint32_t top = Px(x, 23), below = Px(x, 24);
        if (c.pressedRow == 1) {
            EXPECT_EQ(top, x == 100 ? kWhite : kShade) << x;
            EXPECT_EQ(below, x == 0 ? kShade : x == 100 ? kWhite : kBackground) << x;
        } else {
            EXPECT_EQ(top, kBackground) << x;
            EXPECT_EQ(below, kBackground) << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptiedList,
                         ::testing::Values(EmptiedCase{"row_1", {"gamma", "beta", "alpha"}, 1},
                                           EmptiedCase{"row_3", {"alpha", "beta", "gamma"}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every paint ends with GR_REFRESH, whatever its reason; a full paint with
// no icon says "NULL Icon" once, a bevel-only paint says nothing. No team is
// activated, so there is no icon. Only the one paint the test asks for is
// heard: how often the window paints while it first shows is the kit's
// business.
struct ReasonCase {
    const char* name;
    int32 reason;
    int32 newDepressed;
    int nullIconLines;
};

class PaintReason : public ViewPainting, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(PaintReason, EndsAtRestAndFullPaintsSayNullIcon) {
    const ReasonCase c = GetParam();
    StartProgram();
    ASSERT_EQ(global::g_cIcon, nullptr);
    // Stored while every loop is idle; an exposure asks for the paint.
    global::g_RefreshWhy = c.reason;
    TrelinViewState::newDepressed = c.newDepressed;
    testing::internal::CaptureStdout();
    Sim().Expose(Surface());
    Idle();
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "NULL Icon"), c.nullIconLines);
    EXPECT_EQ(global::g_RefreshWhy, GR_REFRESH);
    if (c.reason == GR_BUTTON_PRESSED) {
        EXPECT_EQ(TrelinViewState::cDepressed, c.newDepressed);
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, PaintReason,
                         ::testing::Values(ReasonCase{"data_changed", GR_DATA_CHANGED, 0, 1},
                                           ReasonCase{"refresh", GR_REFRESH, 0, 1},
                                           ReasonCase{"unknown_reason", 'zzzz', 0, 1},
                                           ReasonCase{"button_pressed_other_row", GR_BUTTON_PRESSED, 1, 0},
                                           ReasonCase{"button_pressed_same_row", GR_BUTTON_PRESSED, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewPainting, FullPaintsWithAnIconSayNothing) {
    ShowList({"alpha"});
    ASSERT_NE(global::g_cIcon, nullptr);
    testing::internal::CaptureStdout();
    Sim().Expose(Surface());
    Idle();
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "NULL Icon"), 0);
    EXPECT_EQ(global::g_RefreshWhy, GR_REFRESH);
}

// A typical paint with the real font, written as trelin-view.png (into
// $TEST_TMPDIR, or the current folder) for a person to look at.
TEST_F(ViewPainting, RealFontPictureOfATypicalPaint) {
    platform::FontSpec real;
    real.testFont = false;
    real.family = "sans-serif";
    real.sizePoints = 8;
    real.dpi = 96;
    ShowList({"Notes - Editor", "README.md", "main.cpp", "Untitled 2"}, real);

    BView probe(BRect(0, 0, 10, 10), "probe", B_FOLLOW_NONE, 0);
    font_height fh;
    probe.GetFontHeight(&fh);
    const float H = fh.ascent + fh.descent + 10;
    const int rows = 4;
    EXPECT_EQ(SurfaceHeight(), int(H + 1) * (rows + 1) + 1);
    EXPECT_EQ(TrelinViewState::cDepressed, 3);  // "Untitled 2" in front, before lower-case "main.cpp"
    for (int row = 1; row <= rows; ++row) {
        const int top = int(std::floor(float(row) * H + 0.5f));
        const bool pressed = row == 3;
        EXPECT_EQ(Px(0, top + 5), pressed ? kShade : kWhite) << "row " << row;
        int dark = 0;
        for (int y = top + 1; y < top + int(H); ++y) {
            for (int x = 5; x < 95; ++x)
                dark += (Px(x, y) & 0xFF) < 0x60;
        }
        EXPECT_GT(dark, 10) << "no label on row " << row;
    }
    const char* folder = std::getenv("TEST_TMPDIR");
    std::string path = std::string(folder != nullptr ? folder : ".") + "/trelin-view.png";
    EXPECT_TRUE(Sim().WritePng(Surface(), path)) << path;
    RecordProperty("picture", path);
}

// With the real font, each title is laid out once: a later full paint, of
// the same list or of one whose front window was retitled, lays out only
// what is new.
TEST_F(ViewPainting, RealFontPaintsLayOutOnlyNewStrings) {
    platform::FontSpec real;
    real.testFont = false;
    real.family = "sans-serif";
    real.sizePoints = 8;
    real.dpi = 96;
    std::vector<std::string> titles;
    for (int i = 0; i < 20; ++i)
        titles.push_back("a window of the application, number " + std::to_string(i));
    ShowList(titles, real);
    ASSERT_EQ(TrelinWindowTestAccess::NumData(Window()), 20);
    const std::shared_ptr<const platform::TextFace> face = platform::ViewFont();
    ASSERT_GE(face->LayoutsMade(), 21u);  // the twenty titles and the application's name
    for (int paint = 0; paint < 3; ++paint) {
        const uint64_t made = face->LayoutsMade();
        const int presents = Sim().PresentCount(Surface());
        Sim().Expose(Surface());
        Idle();
        ASSERT_GT(Sim().PresentCount(Surface()), presents);
        EXPECT_EQ(face->LayoutsMade(), made) << "paint " << paint;
    }
    const uint64_t made = face->LayoutsMade();
    const int presents = Sim().PresentCount(Surface());
    Sim().SetTitle(tokens_.back(), "a title the face has not seen");
    Pulse();
    ASSERT_GT(Sim().PresentCount(Surface()), presents);
    EXPECT_EQ(face->LayoutsMade(), made + 1);
}

// Collapsed, the rows below the header are off the surface: paints there lay
// nothing out, and what shows is what the same paint leaves at the top of
// the expanded window. Expanded again, only the title that changed meanwhile
// is laid out.
TEST_F(ViewPainting, CollapsedPaintsLayOutNothingBelowTheHeaderAndShowTheSameTop) {
    platform::FontSpec real;
    real.testFont = false;
    real.family = "sans-serif";
    real.sizePoints = 8;
    real.dpi = 96;
    std::vector<std::string> titles;
    for (int i = 0; i < 60; ++i)
        titles.push_back("window " + std::to_string(100 + i));
    ShowList(titles, real);
    ASSERT_EQ(TrelinWindowTestAccess::NumData(Window()), 60);
    const Frame expanded = Capture();
    const std::shared_ptr<const platform::TextFace> face = platform::ViewFont();

    Sim().PointerLeave(Surface());
    Idle();
    ASSERT_LT(SurfaceHeight(), expanded.height / 10);
    const uint64_t made = face->LayoutsMade();
    // Retitled to sort last, five times over: each is a data-changed paint
    // (the view's copy shows the new title), and none changes a pixel of the
    // header row, so none is presented.
    for (int i = 0; i < 5; ++i) {
        const int presents = Sim().PresentCount(Surface());
        Sim().SetTitle(tokens_[10], "window 9" + std::to_string(i));
        Pulse();
        ASSERT_EQ(ViewTitles().back(), "window 9" + std::to_string(i));
        ASSERT_EQ(Sim().PresentCount(Surface()), presents);
    }
    EXPECT_EQ(face->LayoutsMade(), made);
    for (int y = 0; y < SurfaceHeight(); ++y) {
        for (int x = 0; x < SurfaceWidth(); ++x)
            ASSERT_EQ(Px(x, y), expanded.pixels[size_t(y * expanded.width + x)]) << x << "," << y;
    }

    Sim().PointerEnter(Surface(), 50, 10);
    Idle();
    ASSERT_EQ(SurfaceHeight(), expanded.height);
    EXPECT_EQ(face->LayoutsMade(), made + 1);
}

}  // namespace
}  // namespace program_test
