// Icon scaling: area averages weighted by alpha, the palette mapping, and
// every kind of bad image a desktop might hand over.
#include <gtest/gtest.h>

#include <string>

#include "kit/bitmap.h"
#include "src/icon_scale.h"
#include "src/palette.h"
#include "test_helpers.h"

namespace {

using trelin_test::PrintTo;

using platform::ArgbImage;

using trelin_test::Solid;

// Checks the scaling of ARGB images to square icons and the turning of images into palette
// indices. Tables of cases feed three parameterised tests: one compares exact pixels, one expects
// both functions to refuse, and one compares which cells stay opaque when line art shrinks to a
// third. Drawn and Frame build the sources for that last test, and Opaque turns its indices back
// into text. Expected palette indices come from the lookup function, so they follow the palette if
// it changes.
struct ScaleCase {
    const char* label;
    ArgbImage source;
    int size;
    std::vector<uint32_t> expected;
};

class ScaleIconCase : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleIconCase, AveragesTheAreaEachTargetPixelCovers) {
    const ScaleCase& c = GetParam();
    const std::optional<ArgbImage> scaled = platform::ScaleIcon(c.source, c.size);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, c.size);
    EXPECT_EQ(scaled->height, c.size);
    EXPECT_EQ(scaled->pixels, c.expected);
}

// In colourWeightedByAlpha, one opaque pixel of four gives alpha 255 / 4 = 63.75, rounded to 64 or
// 0x40, and the red stays at full strength. The partlyTransparent results round to 192, 85 and
// 170, which are 0xc0, 0x55 and 0xaa. At the same size even a pixel with alpha 1 comes through
// unchanged, and an image with no alpha at all gives plain zeros, without its hidden colour.
INSTANTIATE_TEST_SUITE_P(
    Images, ScaleIconCase,
    testing::Values(
        // (255 + 0 + 0 + 255) / 4 = 127.5 in each channel, rounded to 128.
        ScaleCase{"twoByTwoToOne", {2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}}, 1, {0xff808080}},
        // Transparent pixels add to the area but not to the colour.
        ScaleCase{"colourWeightedByAlpha",
                  {2, 2, {0xffff0000, 0x000000ff, 0x0000ff00, 0x00ffffff}},
                  1,
                  {0x40ff0000}},
        // Alpha (128 + 255) / 2 = 191.5; red 128 x 255 / 383 = 85.2, blue 255 x 255 / 383 = 169.8.
        ScaleCase{"partlyTransparent", {2, 1, {0x80ff0000, 0xff0000ff}}, 1, {0xc05500aa}},
        // Three columns into two: each target holds one and a half sources,
        // (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 = 150.
        ScaleCase{"fractionalCover",
                  {3, 1, {0xff000000, 0xff5a5a5a, 0xffb4b4b4}},
                  2,
                  {0xff1e1e1e, 0xff969696, 0xff1e1e1e, 0xff969696}},
        ScaleCase{"onePixelUp", Solid(1, 1, 0xff123456), 3, std::vector<uint32_t>(9, 0xff123456)},
        ScaleCase{"sameSize",
                  {2, 2, {1u << 24 | 7, 0xffabcdef, 0, 0xff000001}},
                  2,
                  {1u << 24 | 7, 0xffabcdef, 0, 0xff000001}},
        ScaleCase{"allTransparent", Solid(5, 7, 0x00ff00ff), 2, std::vector<uint32_t>(4, 0)}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.label); });

TEST(ScaleIcon, WideStripKeepsItsHalves) {
    ArgbImage strip = Solid(1000, 3, 0xff0000ff);
    for (int y = 0; y < 3; ++y)
        std::fill_n(strip.pixels.begin() + y * 1000, 500, 0xffff0000);
    // Each target column covers 1000 / 16 = 62.5 source columns, and eight of them end exactly at
    // 500, where red turns to blue, so no target pixel mixes the two.
    const std::optional<ArgbImage> scaled = platform::ScaleIcon(strip, 16);
    ASSERT_TRUE(scaled);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(scaled->pixels[y * 16 + x], x < 8 ? 0xffff0000 : 0xff0000ffu) << x << "," << y;
    }
}

struct BadCase {
    const char* label;
    ArgbImage source;
    int size;
};

class BadIcon : public testing::TestWithParam<BadCase> {};

TEST_P(BadIcon, GivesNothing) {
    EXPECT_FALSE(platform::ScaleIcon(GetParam().source, GetParam().size));
    EXPECT_FALSE(platform::IconToPalette(GetParam().source, GetParam().size));
}

// Some cases get past a test of the pixel count alone: 0 x 4 needs no pixels, and -4 x -4 gives
// 16, just what is supplied. 65536 x 65537 is 2^32 + 65536, which 32-bit arithmetic would cut to
// 65536. The shortPixels case holds 15 pixels where 4 x 4 needs 16.
INSTANTIATE_TEST_SUITE_P(
    Images, BadIcon,
    testing::Values(BadCase{"empty", {0, 0, {}}, 16}, BadCase{"zeroWidth", {0, 4, {1, 2, 3, 4}}, 16},
                    BadCase{"negativeHeight", {4, -1, {1, 2, 3, 4}}, 16},
                    BadCase{"bothNegative", {-4, -4, std::vector<uint32_t>(16)}, 16},
                    BadCase{"shortPixels", {4, 4, std::vector<uint32_t>(15, 0xffffffff)}, 16},
                    BadCase{"noPixels", {16, 16, {}}, 16},
                    BadCase{"sizeOverflows32Bits", {65536, 65537, std::vector<uint32_t>(64, 0xffffffff)}, 16},
                    BadCase{"pastTheCap", Solid(platform::kMaxIconSourceSide + 1, 1, 0xffffffff), 16},
                    BadCase{"zeroTarget", Solid(4, 4, 0xffffffff), 0},
                    BadCase{"negativeTarget", Solid(4, 4, 0xffffffff), -16},
                    BadCase{"hugeTarget", Solid(4, 4, 0xffffffff), 100000}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.label); });

TEST(ScaleIcon, LargestAcceptedSizesWork) {
    // The limits themselves are accepted; pastTheCap above is one pixel wider and is refused.
    EXPECT_TRUE(platform::ScaleIcon(Solid(platform::kMaxIconSourceSide, 2, 0xff00ff00), 16));
    EXPECT_TRUE(platform::ScaleIcon(Solid(3, 3, 0xff00ff00), platform::kMaxIconTargetSide));
}

TEST(ScaleIcon, ExtraPixelsBeyondTheSizeAreIgnored) {
    ArgbImage image = Solid(2, 2, 0xff00ff00);
    // A fifth pixel for a 2 x 2 image: too many is allowed, too few is refused, and the extra red
    // must not tint the green.
    image.pixels.push_back(0xffff0000);
    EXPECT_EQ(platform::ScaleIcon(image, 1)->pixels, std::vector<uint32_t>{0xff00ff00});
}

TEST(IconToPalette, SolidRedBecomesTheNearestRedIndex) {
    const std::optional<std::vector<uint8_t>> indices =
        platform::IconToPalette(Solid(32, 32, 0xffff0000), 16);
    ASSERT_TRUE(indices);
    ASSERT_EQ(indices->size(), 256u);
    const uint8_t red = platform::NearestPaletteIndex(0xff0000);
    EXPECT_EQ(platform::Palette()[red], 0xffff0000u);  // pure red is one of the palette's colours
    for (uint8_t index : *indices)
        EXPECT_EQ(index, red);
}

struct AlphaCase {
    uint32_t argb;
    bool transparent;
};

TEST(IconToPalette, AlphaBelowHalfIsTransparent) {
    // The limit lies between 127 and 128: 0x7f is transparent and 0x80 is not. Each image is one
    // flat colour, so scaling from 4 to 2 leaves its alpha as it was.
    const AlphaCase cases[] = {{0x00000000, true},  {0x64ff0000, true},  {0x7fffffff, true},
                               {0x80ffffff, false}, {0xc8ff0000, false}, {0xff00ff00, false}};
    for (const AlphaCase& c : cases) {
        const std::optional<std::vector<uint8_t>> indices = platform::IconToPalette(Solid(4, 4, c.argb), 2);
        ASSERT_TRUE(indices);
        for (uint8_t index : *indices) {
            if (c.transparent) {
                EXPECT_EQ(index, B_TRANSPARENT_MAGIC_CMAP8) << std::hex << c.argb;
            } else {
                // The alpha is masked off before the lookup, so white at alpha 0x80 gets the index
                // of plain white.
                EXPECT_EQ(index, platform::NearestPaletteIndex(c.argb & 0xffffff)) << std::hex << c.argb;
            }
        }
    }
}

// ---- line art: strokes thinner than a target pixel stay, shapes keep their outline

// A picture a row a string: '#' ink of `ink`, 'o' a faint shadow, '.' clear.
ArgbImage Drawn(const std::vector<std::string>& rows, uint32_t ink = 0xff000000) {
    // The width comes from the first row, so there must be one, and the others must be as long, or
    // the pixels would no longer match the size.
    ArgbImage image{int(rows[0].size()), int(rows.size()), {}};
    for (const std::string& row : rows)
        for (char c : row)
            image.pixels.push_back(c == '#' ? ink : c == 'o' ? 0x60000000u : 0u);
    return image;
}

// Which palette indices are opaque, as '#' and '.'.
std::vector<std::string> Opaque(const std::vector<uint8_t>& indices, int size) {
    std::vector<std::string> rows;
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x)
            row += indices[size_t(y) * size + x] == B_TRANSPARENT_MAGIC_CMAP8 ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

// A square outline one pixel wide, `inset` pixels in from each side.
ArgbImage Frame(int side, int inset) {
    ArgbImage image = Solid(side, side, 0);
    // One pass draws all four sides: i runs along a side while at picks the near and then the far
    // line. Side 48 and inset 4 give lines at 4 and 43, which fall in target cells 1 and 14.
    for (int i = inset; i < side - inset; ++i) {
        for (int at : {inset, side - 1 - inset}) {
            image.pixels[size_t(at) * side + i] = 0xff000000;
            image.pixels[size_t(i) * side + at] = 0xff000000;
        }
    }
    return image;
}

struct LineCase {
    const char* label;
    ArgbImage source;
    std::vector<std::string> expected;  // at the source's side / 3, '#' opaque
};

class LineArtCase : public testing::TestWithParam<LineCase> {};

TEST_P(LineArtCase, KeepsStrokesAndOutlines) {
    const LineCase& c = GetParam();
    // Each target cell then covers 3 x 3 source pixels, so a straight one-pixel line fills 3 of 9.
    // Its average alpha is 255 / 3 = 85, under the limit of 128, so averaging alone would lose it.
    const int size = c.source.width / 3;
    const std::optional<std::vector<uint8_t>> indices = platform::IconToPalette(c.source, size);
    ASSERT_TRUE(indices);
    EXPECT_EQ(Opaque(*indices, size), c.expected);
}

// To follow a case, divide source positions by 3. The lines in crossingLines at column 6 and row 4
// land in cell column 2 and cell row 1. The diagonal also leaves a single pixel in some cells
// beside it, such as row 2, column 3, and that is too little to count. The solid square spans
// columns 2 to 9, so cells 0 and 3 get one column each and stay clear. Around the speck, alpha
// averages (255 + 8 x 96) / 9 = 113.7, below half.
INSTANTIATE_TEST_SUITE_P(
    Images, LineArtCase,
    testing::Values(
        // Each line covers a third of the target pixels it crosses.
        LineCase{"crossingLines",
                 Drawn({"......#.....", "......#.....", "......#.....", "......#.....", "############",
                        "......#.....", "......#.....", "......#.....", "......#.....", "......#.....",
                        "......#.....", "......#....."}),
                 {"..#.", "####", "..#.", "..#."}},
        // Two ink pixels of nine where the line passes a corner: still a line.
        LineCase{"diagonal",
                 Drawn({".#..........", "..#.........", "...#........", "....#.......", ".....#......",
                        "......#.....", ".......#....", "........#...", ".........#..", "..........#.",
                        "...........#", "............"}),
                 {"#...", ".#..", "..#.", "...#"}},
        // A third of each edge pixel is ink, but along the side of a solid one: the square stays 2 x 2.
        LineCase{"solidSquareKeepsItsOutline",
                 Drawn({"............", "............", "..########..", "..########..", "..########..",
                        "..########..", "..########..", "..########..", "..########..", "..########..",
                        "............", "............"}),
                 {"....", ".##.", ".##.", "...."}},
        // A line that runs into a solid square touches it.
        LineCase{"lineIntoASquare",
                 Drawn({".......#....", ".......#....", ".......#....", ".......#....", ".......#....",
                        ".......#....", "......######", "......######", "......######", "......######",
                        "......######", "......######"}),
                 {"..#.", "..#.", "..##", "..##"}},
        // Faint shadows and lone specks are no strokes.
        LineCase{"shadowAndSpeck",
                 Drawn({"oooooooooooo", "oooooooooooo", "oooooooooooo", "oooooooooooo", "oooooooooooo",
                        "oooooooooooo", "oooooooooooo", "oooooooooooo", "oooooo#ooooo", "oooooooooooo",
                        "oooooooooooo", "oooooooooooo"}),
                 {"....", "....", "....", "...."}},
        // A window frame of thin lines, as in a terminal's 48 x 48 icon.
        LineCase{"frame48",
                 Frame(48, 4),
                 {"................", ".##############.", ".#............#.", ".#............#.",
                  ".#............#.", ".#............#.", ".#............#.", ".#............#.",
                  ".#............#.", ".#............#.", ".#............#.", ".#............#.",
                  ".#............#.", ".#............#.", ".##############.", "................"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

TEST(IconToPalette, AStrokeTakesTheLinesColour) {
    // The line fills a third of each upper cell. Those cells take its full red and not a shade
    // mixed with the clear pixels, and the lower two, with no ink, stay transparent.
    const ArgbImage red = Drawn({"......", "######", "......", "......", "......", "......"}, 0xffff0000);
    const std::optional<std::vector<uint8_t>> indices = platform::IconToPalette(red, 2);
    ASSERT_TRUE(indices);
    const uint8_t redIndex = platform::NearestPaletteIndex(0xff0000);
    EXPECT_EQ(*indices, (std::vector<uint8_t>{redIndex, redIndex, B_TRANSPARENT_MAGIC_CMAP8,
                                              B_TRANSPARENT_MAGIC_CMAP8}));
}

}  // namespace
