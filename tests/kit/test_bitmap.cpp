// BBitmap sizes and contents, the live count, and the palette's nearest match.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/bitmap.h"
#include "kit_testing.h"
#include "src/palette.h"
#include "test_helpers.h"

namespace {

using trelin_test::PrintTo;

// Checks the geometry a bitmap reports, its first contents and the count of live bitmaps, then the
// colour table behind the 8-bit format. The size table feeds one parameterised test, which builds
// a bitmap from each row and compares the numbers. The live-count test works in differences from a
// starting value, so bitmaps alive before it do not matter. The palette tests hold the
// nearest-index lookup against a plain search over the first 255 entries.
struct SizeCase {
    const char* label;
    BRect bounds;
    color_space space;
    int32 width, height, bytesPerRow;  // 0 x 0 x 0: an invalid bitmap
};

class BitmapSize : public testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSize, HasTheSizeItsRectAsks) {
    const SizeCase& c = GetParam();
    BBitmap bitmap(c.bounds, c.space);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
    EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * c.height);
    EXPECT_EQ(bitmap.IsValid(), c.width > 0);
    if (c.width > 0) {  // a NaN bound never compares equal
        EXPECT_EQ(bitmap.Bounds(), c.bounds);
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Bounds are inclusive: 0 to 4 is 5 pixels, and rows are padded to a multiple of 4 bytes, so 5
// becomes 8. Fractions go before the one is added: 2.9 gives 2, then 3 columns. At the limit, a
// right edge of 4095 makes 4096 columns and is taken, while 4096 makes one more and is refused.
INSTANTIATE_TEST_SUITE_P(
    Rects, BitmapSize,
    testing::Values(SizeCase{"icon", BRect(0, 0, 15, 15), B_CMAP8, 16, 16, 16},
                    SizeCase{"oddWidthPadsRows", BRect(0, 0, 4, 1), B_CMAP8, 5, 2, 8},
                    SizeCase{"onePixel", BRect(3, 3, 3, 3), B_CMAP8, 1, 1, 4},
                    SizeCase{"fractionTruncates", BRect(0, 0, 2.9f, 0.5f), B_CMAP8, 3, 1, 4},
                    SizeCase{"rgb32", BRect(0, 0, 2, 1), B_RGB32, 3, 2, 12},
                    SizeCase{"inverted", BRect(0, 0, -1, -1), B_CMAP8, 0, 0, 0},
                    SizeCase{"negativeWidth", BRect(10, 0, 0, 5), B_CMAP8, 0, 0, 0},
                    SizeCase{"notANumber", BRect(0, 0, kNaN, 15), B_CMAP8, 0, 0, 0},
                    SizeCase{"infinite", BRect(0, 0, kInf, 15), B_RGB32, 0, 0, 0},
                    SizeCase{"absurd", BRect(0, 0, 1e9f, 1e9f), B_RGB32, 0, 0, 0},
                    SizeCase{"justTooWide", BRect(0, 0, 4096, 0), B_CMAP8, 0, 0, 0},
                    SizeCase{"widest", BRect(0, 0, 4095, 0), B_CMAP8, 4096, 1, 4096},
                    SizeCase{"unknownSpace", BRect(0, 0, 15, 15), B_NO_COLOR_SPACE, 0, 0, 0}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

TEST(Bitmap, NewCmap8IsAllTransparent) {
    BBitmap bitmap(BRect(0, 0, 6, 4), B_CMAP8);
    const auto* bits = static_cast<const uint8*>(bitmap.Bits());
    // A 7 x 5 bitmap has rows of 8 bytes, so this covers 40 bytes, the padding at the end of each
    // row included.
    for (int32 i = 0; i < bitmap.BitsLength(); ++i)
        ASSERT_EQ(bits[i], B_TRANSPARENT_MAGIC_CMAP8) << i;
}

TEST(Bitmap, LiveCountFollowsEveryConstructionAndDeletion) {
    const int64_t before = platform::testing::LiveBitmapCount();
    auto* a = new BBitmap(BRect(0, 0, 15, 15), B_CMAP8);
    auto* invalid = new BBitmap(BRect(0, 0, -5, -5), B_CMAP8);
    // The invalid bitmap counts too, as the count follows objects and not pixels.
    EXPECT_EQ(platform::testing::LiveBitmapCount(), before + 2);
    {
        BBitmap copy(*a);
        EXPECT_EQ(platform::testing::LiveBitmapCount(), before + 3);
        EXPECT_EQ(copy.BitsLength(), a->BitsLength());
    }
    EXPECT_EQ(platform::testing::LiveBitmapCount(), before + 2);
    delete a;
    delete invalid;
    EXPECT_EQ(platform::testing::LiveBitmapCount(), before);
}

TEST(Palette, TransparentIndexHasNoAlphaAndEveryOtherIsOpaque) {
    const uint32_t* palette = platform::Palette();
    EXPECT_EQ(palette[B_TRANSPARENT_MAGIC_CMAP8] >> 24, 0u);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(palette[i] >> 24, 0xffu) << i;
}

TEST(Palette, EveryPaletteColourIsItsOwnNearest) {
    const uint32_t* palette = platform::Palette();
    for (int i = 0; i < 255; ++i) {
        const uint8 found = platform::NearestPaletteIndex(palette[i] & 0xffffff);
        // Colours are compared, not indices, so a colour held twice may be found at either place.
        EXPECT_EQ(palette[found], palette[i]) << i;
    }
}

TEST(Palette, NearestIsTheMinimumSquaredDistanceAndNeverTransparent) {
    const uint32_t* palette = platform::Palette();
    // The channels become int before the subtraction, since an unsigned difference would wrap
    // below zero.
    auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift : {16, 8, 0}) {
            const int delta = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
            d += delta * delta;
        }
        return d;
    };
    // A walk through colour space with a stride that visits odd values.
    for (uint32_t rgb = 0; rgb <= 0xffffff; rgb += 0x0b0d07) {
        const uint8 found = platform::NearestPaletteIndex(rgb);
        ASSERT_NE(found, B_TRANSPARENT_MAGIC_CMAP8);
        // Above any possible distance, which is at most 3 x 255 x 255 = 195075.
        int best = 1 << 30;
        for (int i = 0; i < 255; ++i)
            best = std::min(best, distance(palette[i], rgb));
        // Two entries may lie equally near, so the distance has to match and the index is free.
        ASSERT_EQ(distance(palette[found], rgb), best) << std::hex << rgb;
    }
    // White is in the palette; the transparent entry's colour must not win.
    EXPECT_EQ(palette[platform::NearestPaletteIndex(0xffffff)] & 0xffffff, 0xffffffu);
}

}  // namespace
