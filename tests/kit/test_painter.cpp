// The pixel rules of the painter, read back pixel by pixel from a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "kit/bitmap.h"
#include "src/painter.h"
#include "src/palette.h"
#include "test_helpers.h"

namespace {

using platform::FrameBuffer;
using platform::Painter;
using platform::PixelOf;

// The tests find painted pixels by their difference from this colour, so no colour a test draws
// with may equal it.
constexpr uint32_t kBack = 0xff102030;
constexpr uint32_t kInk = 0xffe0c0a0;

using trelin_test::Block;
using trelin_test::Pixels;
using trelin_test::PrintTo;

FrameBuffer MakeBuffer(int width, int height) {
    return trelin_test::FilledBuffer(width, height, kBack);
}

// Gives the set of painted pixels, so that comparing it with an expected set catches missing and
// surplus pixels at once. A pixel painted in kBack itself would not be seen.
Pixels Inked(const FrameBuffer& buffer) {
    return trelin_test::PixelsOtherThan(buffer, kBack);
}

struct RoundCase {
    float in;
    int out;
};

TEST(PixelOf, RoundsHalvesUpAndKeepsAbsurdValuesFarAway) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Halves go towards positive infinity, not away from zero, as floor(x + 0.5) does: 22.5 gives
    // 23, -0.5 gives 0, and -1.5 gives -1. Just past the half, -0.51 gives -1.
    const RoundCase cases[] = {{22.5f, 23},  {44.5f, 45}, {22.49f, 22}, {0.0f, 0},     {-0.5f, 0},
                               {-0.51f, -1}, {-1.5f, -1}, {7.0f, 7},    {99.999f, 100}};
    for (const RoundCase& c : cases)
        EXPECT_EQ(PixelOf(c.in), c.out) << c.in;
    // Values no int can hold, and NaN, must still give an int at least 2^24 from zero, far beyond
    // any buffer here. The lowest int would not do as an answer, since std::abs cannot represent
    // its positive.
    for (float far : {nan, inf, -inf, 1e30f, -1e30f})
        EXPECT_GE(std::abs(PixelOf(far)), 1 << 24) << far;
}

struct RectCase {
    const char* label;
    BRect rect;
    Pixels expected;
};

class FillRectCase : public testing::TestWithParam<RectCase> {};

// Compares the full set of painted pixels, so a rectangle one row or column too large fails just
// as a missing pixel does.
TEST_P(FillRectCase, CoversExactlyItsRoundedEdges) {
    FrameBuffer buffer = MakeBuffer(20, 50);
    Painter(buffer).FillRect(GetParam().rect, kInk);
    EXPECT_EQ(Inked(buffer), GetParam().expected);
}

// Each edge is rounded by itself and both edges are included: 1.5 to 3.4 covers columns 2 to 3,
// and 22.5 to 44.5 covers rows 23 to 45. The bottom edge at -0.6 rounds to -1 and stays outside,
// where -0.5 would round to 0 and touch the first row. Huge edges are clipped and fill the buffer,
// but a NaN edge draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Rects, FillRectCase,
    testing::Values(RectCase{"edgesIncluded", BRect(2, 3, 5, 7), Block(2, 3, 5, 7)},
                    RectCase{"onePixel", BRect(4, 4, 4, 4), Block(4, 4, 4, 4)},
                    RectCase{"halvesRoundUp", BRect(1.5f, 22.5f, 3.4f, 44.5f), Block(2, 23, 3, 45)},
                    RectCase{"inverted", BRect(5, 5, 4, 8), {}},
                    RectCase{"invertedVertically", BRect(1, 9, 4, 8), {}},
                    RectCase{"clippedAtEveryEdge", BRect(-3, -2, 25, 60), Block(0, 0, 19, 49)},
                    RectCase{"fullyOutsideRight", BRect(20, 0, 30, 10), {}},
                    RectCase{"fullyOutsideAbove", BRect(0, -10, 5, -0.6f), {}},
                    RectCase{"absurd", BRect(-1e30f, -1e30f, 1e30f, 1e30f), Block(0, 0, 19, 49)},
                    RectCase{"notANumber", BRect(std::nanf(""), 0, 5, 5), {}},
                    RectCase{"notANumberBottom", BRect(0, 0, 5, std::nanf("")), {}}),
    [](const testing::TestParamInfo<RectCase>& info) { return std::string(info.param.label); });

struct LineCase {
    const char* label;
    BPoint start, end;
    Pixels expected;
};

class StraightLine : public testing::TestWithParam<LineCase> {};

TEST_P(StraightLine, CoversBothEndsAndNothingElse) {
    FrameBuffer buffer = MakeBuffer(20, 10);
    Painter(buffer).StrokeLine(GetParam().start, GetParam().end, kInk);
    EXPECT_EQ(Inked(buffer), GetParam().expected);
}

// The order of the ends must not matter for straight lines. In "fractionalEnds" the ends round to
// (2, 3) and (6, 3), so the line is horizontal although the given y values differ.
INSTANTIATE_TEST_SUITE_P(
    Lines, StraightLine,
    testing::Values(LineCase{"horizontal", {2, 3}, {8, 3}, Block(2, 3, 8, 3)},
                    LineCase{"horizontalBackwards", {8, 3}, {2, 3}, Block(2, 3, 8, 3)},
                    LineCase{"vertical", {4, 1}, {4, 6}, Block(4, 1, 4, 6)},
                    LineCase{"verticalBackwards", {4, 6}, {4, 1}, Block(4, 1, 4, 6)},
                    LineCase{"singlePoint", {5, 5}, {5, 5}, Block(5, 5, 5, 5)},
                    LineCase{"diagonal", {1, 1}, {5, 5}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
                    LineCase{"antiDiagonal", {5, 1}, {1, 5}, {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}}},
                    LineCase{"fractionalEnds", {1.5f, 2.5f}, {6.4f, 3.4f}, Block(2, 3, 6, 3)},
                    LineCase{"clippedBothSides", {-5, 2}, {25, 2}, Block(0, 2, 19, 2)},
                    LineCase{"clippedVertically", {3, -40}, {3, 40}, Block(3, 0, 3, 9)},
                    LineCase{"outsideBelow", {0, 10}, {19, 10}, {}},
                    LineCase{"outsideLeft", {-1, 0}, {-1, 9}, {}},
                    LineCase{"diagonalOutside", {-10, -1}, {-1, -10}, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// A sloped line: one pixel per step along its longer axis, both ends,
// 8-connected, and every pixel within half a pixel of the true line.
TEST(SlopedLine, IsAConnectedRunNearTheTrueLine) {
    // These cover lines longer in x and longer in y, and one line in both directions. All ends are
    // whole numbers, so the int casts below lose nothing.
    const std::pair<BPoint, BPoint> lines[] = {
        {{0, 0}, {17, 5}}, {{17, 5}, {0, 0}}, {{2, 9}, {9, 0}}, {{3, 0}, {5, 9}}, {{19, 1}, {0, 8}}};
    for (const auto& [start, end] : lines) {
        FrameBuffer buffer = MakeBuffer(20, 10);
        Painter(buffer).StrokeLine(start, end, kInk);
        const Pixels inked = Inked(buffer);
        SCOPED_TRACE(testing::Message() << start.x << "," << start.y << " -> " << end.x << "," << end.y);
        EXPECT_TRUE(inked.count({int(start.x), int(start.y)}));
        EXPECT_TRUE(inked.count({int(end.x), int(end.y)}));
        const float dx = end.x - start.x, dy = end.y - start.y;
        // The longer axis is the one that advances by one pixel at each step; a tie counts as x.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        // From (0, 0) to (17, 5) the longer axis spans 17, so 18 pixels with both ends counted.
        EXPECT_EQ(inked.size(), size_t(std::max(std::abs(dx), std::abs(dy))) + 1);
        std::set<int> majors;
        for (const auto& [x, y] : inked) {
            majors.insert(xMajor ? x : y);
            // Distance along the minor axis from the ideal line.
            const float off =
                xMajor ? y - (start.y + dy * (x - start.x) / dx) : x - (start.x + dx * (y - start.y) / dy);
            // More than half a pixel off would mean that the neighbouring pixel was the nearer
            // choice at this step.
            EXPECT_LE(std::abs(off), 0.5f) << x << "," << y;
            // A lone pixel has nothing to touch and passes as it is; any other has to find one
            // beside it, diagonals included.
            bool neighbour = inked.size() == 1;
            for (const auto& [u, v] : inked) {
                if ((u != x || v != y) && std::abs(u - x) <= 1 && std::abs(v - y) <= 1)
                    neighbour = true;
            }
            EXPECT_TRUE(neighbour) << x << "," << y;
        }
        EXPECT_EQ(majors.size(), inked.size());  // one pixel per step
    }
}

TEST(SlopedLine, AbsurdEndsStayBoundedAndInsideTheBuffer) {
    FrameBuffer buffer = MakeBuffer(20, 10);
    Painter painter(buffer);
    // Walking such a length pixel by pixel would not finish in any useful time, so the work has to
    // be limited by something other than the distance between the ends.
    painter.StrokeLine({-1e30f, -1e30f}, {1e30f, 3e29f}, kInk);
    painter.StrokeLine({std::nanf(""), 0}, {5, 5}, kInk);  // draws nothing
    painter.StrokeLine({-1e7f, 5}, {1e7f, 6}, kInk);
    for (const auto& [x, y] : Inked(buffer))
        EXPECT_TRUE(buffer.Contains(x, y));
    // At x = 10 the true line is at y = 5.5000005, so close to the half that rounding in the
    // arithmetic may settle on either row. Both are accepted, but the line must not vanish.
    EXPECT_TRUE(Inked(buffer).count({10, 5}) || Inked(buffer).count({10, 6}));
}

// How the button bevel is drawn: top, bottom, left, right, in that order.
TEST(Bevel, SideEdgesDrawnLastOwnTheCorners) {
    FrameBuffer buffer = MakeBuffer(120, 60);
    Painter painter(buffer);
    // Four different colours, so the colour of a corner tells which line was drawn there last.
    const uint32_t top = 0xffff0000, bottom = 0xff00ff00, left = 0xff0000ff, right = 0xffffff00;
    const float x0 = 0, y0 = 22, x1 = 100, y1 = 44;
    painter.StrokeLine({x0, y0}, {x1, y0}, top);
    painter.StrokeLine({x0, y1}, {x1, y1}, bottom);
    painter.StrokeLine({x0, y1}, {x0, y0}, left);
    painter.StrokeLine({x1, y1}, {x1, y0}, right);
    EXPECT_EQ(buffer.Pixel(0, 22), left);
    EXPECT_EQ(buffer.Pixel(0, 44), left);
    EXPECT_EQ(buffer.Pixel(100, 22), right);
    EXPECT_EQ(buffer.Pixel(100, 44), right);
    EXPECT_EQ(buffer.Pixel(1, 22), top);
    EXPECT_EQ(buffer.Pixel(99, 22), top);
    EXPECT_EQ(buffer.Pixel(50, 44), bottom);
    EXPECT_EQ(buffer.Pixel(0, 33), left);
    EXPECT_EQ(buffer.Pixel(100, 33), right);
    EXPECT_EQ(buffer.Pixel(101, 33), kBack);
    EXPECT_EQ(buffer.Pixel(50, 45), kBack);
    EXPECT_EQ(buffer.Pixel(50, 21), kBack);
    // The frame spans columns 0 to 100 and rows 22 to 44. Top and bottom have 101 pixels each, and
    // the sides add 21 each, their 23 rows less the two corners already counted: 244 in all.
    EXPECT_EQ(Inked(buffer).size(), size_t(2 * 101 + 2 * 21));
}

TEST(Painter, OriginShiftsEverything) {
    FrameBuffer buffer = MakeBuffer(30, 30);
    // The origin is added to both corners: (0, 0) to (2, 1) becomes (10, 5) to (12, 6).
    Painter(buffer, 10, 5).FillRect(BRect(0, 0, 2, 1), kInk);
    EXPECT_EQ(Inked(buffer), Block(10, 5, 12, 6));
}

TEST(Painter, MarksWhatItChangedDirty) {
    FrameBuffer buffer = MakeBuffer(30, 30);
    Painter painter(buffer);
    painter.FillRect(BRect(3, 4, 8, 6), kInk);
    // Taking the dirty area also clears it, so each check below sees only what was drawn since the
    // last take.
    const platform::PixelRect dirty = buffer.TakeDirty();
    EXPECT_EQ(dirty.x, 3);
    EXPECT_EQ(dirty.y, 4);
    // Columns 3 to 8 are 6 wide and rows 4 to 6 are 3 high, since both edges are included.
    EXPECT_EQ(dirty.width, 6);
    EXPECT_EQ(dirty.height, 3);
    // Row 40 and columns from 31 on lie outside the 30 x 30 buffer. Drawing that is clipped away
    // entirely must mark nothing.
    painter.StrokeLine({-5, 40}, {40, 40}, kInk);
    painter.FillRect(BRect(31, 0, 40, 5), kInk);
    EXPECT_FALSE(buffer.HasDirty());
    painter.StrokeLine({2, 2}, {6, 9}, kInk);
    // A sloped line is marked by the box around it, here columns 2 to 6 and rows 2 to 9.
    const platform::PixelRect line = buffer.TakeDirty();
    EXPECT_EQ(line.x, 2);
    EXPECT_EQ(line.y, 2);
    EXPECT_EQ(line.width, 5);
    EXPECT_EQ(line.height, 8);
}

// A 3 x 2 bitmap: palette indices with one transparent pixel.
BBitmap SmallBitmap() {
    BBitmap bitmap(BRect(0, 0, 2, 1), B_CMAP8);
    auto* bits = static_cast<uint8*>(bitmap.Bits());
    const uint8 row0[] = {0, 5, B_TRANSPARENT_MAGIC_CMAP8};
    const uint8 row1[] = {200, 215, 230};
    std::copy_n(row0, 3, bits);
    // The second row starts at BytesPerRow, not at byte 3, because a row may be padded beyond its
    // three pixels.
    std::copy_n(row1, 3, bits + bitmap.BytesPerRow());
    return bitmap;
}

TEST(DrawBitmap, DrawsThroughThePaletteAndLeavesTransparentPixels) {
    FrameBuffer buffer = MakeBuffer(10, 10);
    const BBitmap bitmap = SmallBitmap();
    Painter(buffer).DrawBitmap(bitmap, BPoint(4, 2.5f));  // 2.5 rounds to row 3
    const uint32_t* palette = platform::Palette();
    EXPECT_EQ(buffer.Pixel(4, 3), palette[0]);
    EXPECT_EQ(buffer.Pixel(5, 3), palette[5]);
    EXPECT_EQ(buffer.Pixel(6, 3), kBack);
    EXPECT_EQ(buffer.Pixel(4, 4), palette[200]);
    EXPECT_EQ(buffer.Pixel(5, 4), palette[215]);
    EXPECT_EQ(buffer.Pixel(6, 4), palette[230]);
    // Six pixels less the transparent one. The count also relies on none of the five palette
    // colours being equal to kBack.
    EXPECT_EQ(Inked(buffer).size(), 5u);
}

TEST(DrawBitmap, ClipsAtTheBufferEdges) {
    const BBitmap bitmap = SmallBitmap();
    const uint32_t* palette = platform::Palette();
    FrameBuffer buffer = MakeBuffer(10, 10);
    Painter painter(buffer);
    // The bitmap's last pixel, column 2 of row 1, moves to (0, 0); the others fall at negative
    // coordinates.
    painter.DrawBitmap(bitmap, BPoint(-2, -1));  // only index 230 lands, at (0, 0)
    EXPECT_EQ(Inked(buffer), Block(0, 0, 0, 0));
    EXPECT_EQ(buffer.Pixel(0, 0), palette[230]);
    painter.DrawBitmap(bitmap, BPoint(9, 9));  // only index 0 lands, at (9, 9)
    EXPECT_EQ(buffer.Pixel(9, 9), palette[0]);
    EXPECT_EQ(Inked(buffer).size(), 2u);
    // The first three just miss: columns 10 and rows 10 are the first past the edge, and a bitmap
    // 3 wide placed at -3 ends at column -1. The last two are positions that no buffer can
    // contain.
    for (BPoint far :
         {BPoint(10, 0), BPoint(0, 10), BPoint(-3, 0), BPoint(-1e30f, 1e30f), BPoint(std::nanf(""), 0)})
        painter.DrawBitmap(bitmap, far);
    EXPECT_EQ(Inked(buffer).size(), 2u);
    // A bitmap with no pixels is accepted and draws nothing, so the count stays at the two pixels
    // from before.
    painter.DrawBitmap(BBitmap(BRect(0, 0, -1, -1), B_CMAP8), BPoint(0, 0));
    EXPECT_EQ(Inked(buffer).size(), 2u);
}

}  // namespace
