// Text: the test face's exact boxes, and the Pango face's safety with any bytes.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "src/text.h"
#include "test_helpers.h"

namespace {

using platform::FrameBuffer;
using platform::TextFace;

constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kBlack = 0xff000000;

using trelin_test::Block;
using trelin_test::Pixels;
using trelin_test::PrintTo;
using trelin_test::TestFont;

FrameBuffer WhiteBuffer(int width, int height) {
    return trelin_test::FilledBuffer(width, height, kWhite);
}

// Any pixel that is not exactly white counts, so the faint grey edges of smoothed letters are
// included.
Pixels Changed(const FrameBuffer& buffer) {
    return trelin_test::PixelsOtherThan(buffer, kWhite);
}

// Nine points at 96 dpi are 9 * 96 / 72 = 12 pixels; at 192 dpi they are 24.
platform::FontSpec RealFont(double dpi = 96.0) {
    platform::FontSpec font;
    font.family = "DejaVu Sans";
    font.sizePoints = 9.0;
    font.dpi = dpi;
    return font;
}

// The line height of this face is 10 + 3 + 0 = 13 pixels, a figure the cases for Reaches rely on.
TEST(TestFace, MetricsAreTheOnesSet) {
    const TextFace face(TestFont(10, 3));
    EXPECT_EQ(face.Height().ascent, 10.0f);
    EXPECT_EQ(face.Height().descent, 3.0f);
    EXPECT_EQ(face.Height().leading, 0.0f);
}

TEST(TestFace, BoxesSitOnTheBaselineAndSpacesOnlyAdvance) {
    const TextFace face(TestFont(10, 3));
    FrameBuffer buffer = WhiteBuffer(60, 30);
    const float advance = face.Draw(buffer, "AB C", 4, 18, kBlack);
    // The space is counted: four glyphs of 7 make 28, though only three boxes are drawn.
    EXPECT_EQ(advance, 4.0f * platform::kTestAdvance);
    Pixels expected;
    for (int left : {4, 11, 25}) {  // pen x of glyphs 0, 1 and 3; glyph 2 is the space
        // Each box is 5 columns wide, which leaves 2 of the 7 clear. With an ascent of 10 and the
        // baseline at 18 it covers rows 8 to 17; the descent adds no ink.
        const Pixels box = Block(left, 8, left + 4, 17);
        expected.insert(box.begin(), box.end());
    }
    EXPECT_EQ(Changed(buffer), expected);
    EXPECT_EQ(buffer.Pixel(4, 18), kWhite);  // the baseline row itself stays clear
    EXPECT_EQ(buffer.Pixel(4, 17), kBlack);
    EXPECT_EQ(buffer.Pixel(4, 8), kBlack);
    EXPECT_EQ(buffer.Pixel(4, 7), kWhite);
}

TEST(TestFace, FractionalStartRoundsLikeEveryOtherCoordinate) {
    const TextFace face(TestFont(4.5f, 1));
    FrameBuffer buffer = WhiteBuffer(30, 30);
    face.Draw(buffer, "x", 2.5f, 10.4f, kBlack);  // columns from 3; rows PixelOf(5.9)=6 to PixelOf(10.4)-1=9
    // Top and bottom are rounded separately, so an ascent of 4.5 gives four rows here, 6 to 9.
    EXPECT_EQ(Changed(buffer), Block(3, 6, 7, 9));
}

TEST(TestFace, DrawsInTheGivenColourAndMarksItDirty) {
    const TextFace face(TestFont(10, 3));
    FrameBuffer buffer = WhiteBuffer(60, 30);
    face.Draw(buffer, "ab", 1, 20, 0xff336699);
    EXPECT_EQ(buffer.Pixel(1, 19), 0xff336699u);
    // The dirty region is that of the ink, not of the advance. The boxes start at columns 1 and 8
    // and the second ends at 12, so the width is 12 and not 14. The rows run from 20 - 10 = 10 up
    // to 19.
    const platform::PixelRect dirty = buffer.TakeDirty();
    EXPECT_EQ(dirty.x, 1);
    EXPECT_EQ(dirty.y, 10);
    EXPECT_EQ(dirty.width, 12);  // 7 + 5
    EXPECT_EQ(dirty.height, 10);
}

struct GlyphCase {
    const char* label;
    // A std::string and not a char pointer, because one case holds a NUL in the middle.
    std::string bytes;
    int glyphs;
};

class TestFaceGlyphs : public testing::TestWithParam<GlyphCase> {};

// Measuring and drawing have to split the bytes in the same way, so the advance returned by Draw
// is compared with Width as well as with the expected count.
TEST_P(TestFaceGlyphs, OneGlyphPerCodePointOrInvalidByte) {
    const TextFace face(TestFont(10, 3));
    EXPECT_EQ(face.Width(GetParam().bytes), float(GetParam().glyphs * platform::kTestAdvance));
    FrameBuffer buffer = WhiteBuffer(200, 30);
    EXPECT_EQ(face.Draw(buffer, GetParam().bytes, 0, 20, kBlack), face.Width(GetParam().bytes));
}

// A byte that starts no valid character counts as one glyph by itself, and decoding goes on at the
// next byte. So the truncated case gives 3, for the letter and two stray bytes, and the surrogate
// gives 3 for its three bytes. The case with the NUL is five bytes long but stops after two.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TestFaceGlyphs,
    testing::Values(GlyphCase{"empty", "", 0}, GlyphCase{"ascii", "Hello", 5},
                    GlyphCase{"twoByte", "caf\xc3\xa9", 4}, GlyphCase{"threeByte", "\xe2\x82\xac", 1},
                    GlyphCase{"fourByte", "\xf0\x9f\x98\x80!", 2}, GlyphCase{"strayBytes", "\xff\xfe", 2},
                    GlyphCase{"overlong", "\xc0\xaf", 2}, GlyphCase{"surrogate", "\xed\xa0\x80", 3},
                    GlyphCase{"truncated", "a\xe2\x82", 3}, GlyphCase{"beyondUnicode", "\xf4\x90\x80\x80", 4},
                    GlyphCase{"loneContinuation", "\x80z", 2},
                    GlyphCase{"endsAtNul", std::string("ab\0cd", 5), 2}),
    [](const testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.label); });

// Where the pen starts never changes the advance (found by fuzz_text: a NaN
// pen gave a NaN advance, a far one an advance of 0).
struct PenCase {
    const char* label;
    float x;
    float y;
};

class AdvanceAtAnyPen : public testing::TestWithParam<PenCase> {};

TEST_P(AdvanceAtAnyPen, IsTheWidthOfTheText) {
    FrameBuffer buffer = WhiteBuffer(50, 20);
    // Both faces work out the pen in their own way, so each is tried. The empty string must give 0
    // from any pen, and EXPECT_EQ also catches a NaN, which equals nothing.
    for (const platform::FontSpec& font : {TestFont(10, 3), RealFont()}) {
        const TextFace face(font);
        for (const char* text : {"", "Hello"})
            EXPECT_EQ(face.Draw(buffer, text, GetParam().x, GetParam().y, kBlack), face.Width(text)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Pens, AdvanceAtAnyPen,
                         testing::Values(PenCase{"inside", 3.5f, 12}, PenCase{"nan", std::nanf(""), 12},
                                         PenCase{"infinite", INFINITY, 12},
                                         PenCase{"minusInfinite", -INFINITY, 12}, PenCase{"far", 1e30f, 12},
                                         PenCase{"farLeft", -1e30f, 12},
                                         PenCase{"nanBaseline", 3, std::nanf("")}),
                         [](const testing::TestParamInfo<PenCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(TestFace, HugeTextIsCapped) {
    const TextFace face(TestFont(10, 3));
    const std::string huge(1 << 20, 'W');
    // The string is 1,048,576 bytes long, yet only the first kMaxTextBytes of them count, at one
    // glyph each.
    EXPECT_EQ(face.Width(huge), float(platform::kMaxTextBytes * platform::kTestAdvance));
    FrameBuffer buffer = WhiteBuffer(50, 30);
    face.Draw(buffer, huge, 0, 20, kBlack);
    // The eighth box starts at 7 * 7 = 49, the last column of the buffer. It is cut off there but
    // still has to be drawn, and row 19 is the one just above the baseline.
    EXPECT_EQ(buffer.Pixel(49, 19), kBlack);
}

struct SafeCase {
    const char* label;
    std::string in, out;
};

class SafeTextCase : public testing::TestWithParam<SafeCase> {};

// The validity check is separate from the expected text, so a mistake in the table cannot hide bad
// output. Given an explicit length, g_utf8_validate also refuses a NUL, so none may be carried
// over.
TEST_P(SafeTextCase, IsValidUtf8) {
    const std::string safe = platform::SafeText(GetParam().in);
    EXPECT_EQ(safe, GetParam().out);
    EXPECT_TRUE(g_utf8_validate(safe.data(), gssize(safe.size()), nullptr));
}

// Each bad byte becomes one replacement character of three bytes, so the output can be longer than
// the input. Markup is passed through as it is. Text ends at a NUL before what follows is looked
// at, so the bad byte after it leaves no replacement.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SafeTextCase,
    testing::Values(SafeCase{"valid", "T\xc3\xadtulo \xe2\x9c\x93", "T\xc3\xadtulo \xe2\x9c\x93"},
                    SafeCase{"strayByte", "a\xffz", "a\xef\xbf\xbdz"},
                    SafeCase{"eachBadByteReplaced", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
                    SafeCase{"markupStaysText", "<b>&amp;</b>", "<b>&amp;</b>"},
                    SafeCase{"nulEnds", std::string("ok\0\xff", 4), "ok"}),
    [](const testing::TestParamInfo<SafeCase>& info) { return std::string(info.param.label); });

// With kMaxTextBytes - 1 letters in front, only one byte of the next character fits under the cap.
// Cutting there would leave half a character, so the result must stop one byte short.
TEST(SafeText, CapsOnACharacterBoundary) {
    std::string text(platform::kMaxTextBytes - 1, 'a');
    text += "\xe2\x82\xac\xe2\x82\xac";  // a three-byte character straddles the cap
    const std::string safe = platform::SafeText(text);
    EXPECT_EQ(safe.size(), platform::kMaxTextBytes - 1);
    EXPECT_TRUE(g_utf8_validate(safe.data(), gssize(safe.size()), nullptr));
}

// The limits are wide because the exact metrics depend on the installed font and library. Twice
// the resolution should give twice the ascent, with 1.5 pixels allowed for rounding.
TEST(PangoFace, MetricsArePlausibleAndFollowTheResolution) {
    const TextFace normal(RealFont(96));
    const TextFace doubled(RealFont(192));
    const font_height h = normal.Height();
    EXPECT_GT(h.ascent, 5.0f);
    EXPECT_LT(h.ascent, 20.0f);
    EXPECT_GT(h.descent, 1.0f);
    EXPECT_LT(h.descent, h.ascent);
    EXPECT_GE(h.leading, 0.0f);
    EXPECT_NEAR(doubled.Height().ascent, 2 * h.ascent, 1.5f);
}

// If the text were parsed as markup, the entity would be as wide as a single sign and the empty
// bold element would have no width at all.
TEST(PangoFace, WidthGrowsWithTextAndIgnoresMarkup) {
    const TextFace face(RealFont());
    EXPECT_EQ(face.Width(""), 0.0f);
    EXPECT_GT(face.Width("Hello"), 10.0f);
    EXPECT_GT(face.Width("Hello World"), face.Width("Hello"));
    EXPECT_GT(face.Width("&lt;"), face.Width("<") * 2);  // the entity is four characters, not one
    EXPECT_GT(face.Width("<b></b>"), 0.0f);
}

TEST(PangoFace, HelloIsInkedDarkJustAboveTheBaselineAndNowhereFar) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(200, 60);
    const float x = 10, baseline = 30;
    const float advance = face.Draw(buffer, "Hello", x, baseline, kBlack);
    EXPECT_EQ(advance, face.Width("Hello"));
    const font_height h = face.Height();
    int darkNearBaseline = 0;
    for (const auto& [px, py] : Changed(buffer)) {
        // The two pixels of slack on each side allow for smoothing and for letters that lean
        // slightly out of their advance.
        EXPECT_GE(px, int(x) - 2);
        EXPECT_LE(px, int(x + advance) + 2);
        EXPECT_GE(py, int(baseline - h.ascent) - 2);
        EXPECT_LE(py, int(baseline + h.descent) + 2);
        const uint32_t pixel = buffer.Pixel(px, py);
        // All three colour channels must be low, so that the grey edges of letters do not count as
        // solid ink.
        const bool dark = ((pixel >> 16) & 0xff) < 100 && ((pixel >> 8) & 0xff) < 100 && (pixel & 0xff) < 100;
        // Rows 27 to 30 are where the feet of the letters stand. Ink there shows that y is taken
        // as the baseline and not as the top of the text.
        if (dark && py >= baseline - 3 && py <= baseline)
            ++darkNearBaseline;
    }
    EXPECT_GT(darkNearBaseline, 5);
    // What changed lies inside the region marked dirty.
    const platform::PixelRect dirty = buffer.TakeDirty();
    // The right and bottom edges of the region are exclusive, hence < there. A changed pixel
    // outside it could be left out when only the dirty part is passed on.
    for (const auto& [px, py] : Changed(buffer)) {
        EXPECT_TRUE(px >= dirty.x && px < dirty.x + dirty.width && py >= dirty.y &&
                    py < dirty.y + dirty.height);
    }
}

TEST(PangoFace, ANewlineDoesNotStartASecondLine) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(300, 80);
    // A second line would put its ink about a line height lower, well past the descent and two
    // pixels allowed below the first baseline.
    face.Draw(buffer, "top\nbottom\nmore", 5, 20, kBlack);
    for (const auto& [px, py] : Changed(buffer))
        EXPECT_LE(py, 20 + int(face.Height().descent) + 2);
}

TEST(PangoFace, AnyBytesDrawSafelyAndHugeTextStaysBounded) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(120, 40);
    // Invalid bytes, markup, an unknown entity and characters of several bytes stand side by side,
    // so that handling one kind cannot upset the next.
    const std::string nasty =
        "\xff\xfe<span>\xc0\xaf&bogus;\xed\xa0\x80\xf0\x9f\x98\x80 \xe2\x80\xae\xd8\xa7";
    EXPECT_TRUE(std::isfinite(face.Draw(buffer, nasty, 2, 20, kBlack)));
    // The unit is five bytes long and mixes a letter, a bad byte and a three-byte character, so
    // the cap may fall inside a character.
    std::string huge;
    while (huge.size() < (1u << 20))
        huge += "W\xff\xe2\x82\xac";
    const float hugeWidth = face.Draw(buffer, huge, 2, 20, kBlack);
    EXPECT_EQ(hugeWidth, face.Width(huge));
    EXPECT_LT(hugeWidth, float(platform::kMaxTextBytes) * 20);
    // Cutting the string at the cap beforehand must measure the same as leaving the cut to the
    // face, even if that cut splits a character.
    EXPECT_EQ(face.Width(huge), face.Width(huge.substr(0, platform::kMaxTextBytes)));
}

TEST(PangoFace, TextThatCannotReachTheBufferChangesNothing) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(50, 20);
    // The pens lie too far right, too far left, on no number, above and below. The buffer must
    // stay white and also free of a dirty region, since a region without ink would cause needless
    // repainting.
    face.Draw(buffer, "Hello", 1e30f, 10, kBlack);
    face.Draw(buffer, "Hello", -1e30f, 10, kBlack);
    face.Draw(buffer, "Hello", 10, std::nanf(""), kBlack);
    face.Draw(buffer, "Hello", 10, -500, kBlack);
    face.Draw(buffer, "Hello", 10, 5000, kBlack);
    // A buffer made without a size has no pixels at all, so the call has to return before it
    // touches any.
    FrameBuffer empty;
    face.Draw(empty, "Hello", 0, 10, kBlack);
    EXPECT_TRUE(Changed(buffer).empty());
    EXPECT_FALSE(buffer.HasDirty());
}

// ---- strings off the buffer: known before anything is laid out

struct ReachCase {
    const char* label;
    float x;
    // Given in line heights because the two faces differ in height, so one table serves for both.
    float y;  // in line heights below the buffer's top (negative: above it)
    bool reaches;
};

class ReachesTheBuffer : public testing::TestWithParam<ReachCase> {};

// A buffer of 100 x 40; the band is kInkReach line heights either side of
// the baseline.
TEST_P(ReachesTheBuffer, AsItsBandSays) {
    // Reaches works from the pen and the metrics alone, not from the string. It may therefore say
    // yes to text that turns out to leave no ink, but a no must hold for any text.
    for (const platform::FontSpec& font : {TestFont(10, 3), RealFont()}) {
        const TextFace face(font);
        const font_height h = face.Height();
        const float line = h.ascent + h.descent + h.leading;
        const float y = GetParam().y * line;
        FrameBuffer buffer = WhiteBuffer(100, 40);
        EXPECT_EQ(face.Reaches(buffer, GetParam().x, y), GetParam().reaches) << font.testFont;
        // What Reaches refuses draws nothing and lays nothing out.
        if (!GetParam().reaches) {
            // The combining marks stack up and stretch the ink further from the baseline than
            // plain letters would.
            face.Draw(buffer, "Hello \xcc\x81\xcc\x81", GetParam().x, y, kBlack);
            EXPECT_TRUE(Changed(buffer).empty()) << font.testFont;
        }
    }
}

// The bottom of the buffer is 40 / 13 line heights down in the test face, so the refused case just
// below lies 0.2 lines, or 2.6 pixels, past the band. A pen at 101 is beyond the width of 100 and
// text runs to the right, so it is refused. One at -500 is accepted, because a long string could
// still run into view.
INSTANTIATE_TEST_SUITE_P(
    Baselines, ReachesTheBuffer,
    testing::Values(ReachCase{"inside", 4, 1, true}, ReachCase{"justBelowTheBottom", 4, 4.5f, true},
                    ReachCase{"aBandBelowTheBottom", 4, 40.0f / 13 + platform::kInkReach + 0.2f, false},
                    ReachCase{"farBelow", 4, 1000, false}, ReachCase{"justAbove", 4, -1.5f, true},
                    ReachCase{"aBandAbove", 4, -platform::kInkReach - 0.1f, false},
                    ReachCase{"rightOfIt", 101, 1, false}, ReachCase{"startsLeftOfIt", -500, 1, true},
                    ReachCase{"nan", std::nanf(""), 1, false},
                    ReachCase{"nanBaseline", 4, std::nanf(""), false},
                    ReachCase{"infinite", INFINITY, 1, false}),
    [](const testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.label); });

TEST(PangoFace, InkStaysWithinItsBandOfTheBaseline) {
    const TextFace face(RealFont());
    const font_height h = face.Height();
    // The band in pixels, taken from the same line height that Reaches is tested with.
    const float reach = platform::kInkReach * (h.ascent + h.descent + h.leading);
    // A letter under a stack of a hundred combining marks, and one with a
    // hundred below it.
    std::string above = "A", below = "g";
    for (int i = 0; i < 100; ++i) {
        above += "\xcc\x81";  // U+0301 combining acute
        below += "\xcc\xa3";  // U+0323 combining dot below
    }
    for (const std::string& text : {above, below}) {
        // The baseline in the middle of 600 rows leaves room on both sides, so marks that went
        // beyond the band would show up instead of being cut off by the buffer.
        FrameBuffer buffer = WhiteBuffer(60, 600);
        const float baseline = 300;
        face.Draw(buffer, text, 10, baseline, kBlack);
        const Pixels inked = Changed(buffer);
        // Without any ink the loop below would pass without checking a thing.
        ASSERT_FALSE(inked.empty());
        for (const auto& [px, py] : inked) {
            EXPECT_GE(float(py), baseline - reach - 1);
            EXPECT_LE(float(py), baseline + reach + 1);
        }
        const platform::PixelRect dirty = buffer.TakeDirty();
        // The region may be a pixel wider than the ink from rounding outwards, and its bottom edge
        // is exclusive, which accounts for the third pixel.
        EXPECT_GE(float(dirty.y), baseline - reach - 2);
        EXPECT_LE(float(dirty.y + dirty.height), baseline + reach + 3);
    }
}

// ---- the real face's layouts, kept per string

std::vector<std::string> Titles(size_t count, const std::string& stem = "window number ") {
    // The number at the end makes every title different, so each one needs a layout of its own.
    std::vector<std::string> titles;
    for (size_t i = 0; i < count; ++i)
        titles.push_back(stem + std::to_string(i));
    return titles;
}

TEST(PangoLayouts, EachDistinctStringIsLaidOutOnceAcrossPaints) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(300, 600);
    const std::vector<std::string> titles = Titles(21);
    for (int paint = 0; paint < 3; ++paint) {
        for (size_t i = 0; i < titles.size(); ++i) {
            // Width and Draw have to share one layout. The count is thus 21 after the first paint,
            // not 42, and stays 21 after the second and third. The last baseline is 20 + 25 * 20 =
            // 520, inside the 600 rows.
            face.Width(titles[i]);
            face.Draw(buffer, titles[i], 4, 20 + 25 * float(i), kBlack);
        }
        EXPECT_EQ(face.LayoutsMade(), titles.size()) << "paint " << paint;
    }
    EXPECT_EQ(face.LayoutsKept(), titles.size());
}

TEST(PangoLayouts, AKeptLayoutDrawsTheSamePixelsAsANewOne) {
    const TextFace face(RealFont());
    const std::string text = "Keep \xe2\x82\xac me, \xff bytes and all";
    // The string in the top half; the bottom half is for other strings.
    FrameBuffer first = WhiteBuffer(220, 80);
    const float advance = face.Draw(first, text, 3.5f, 22, kBlack);
    ASSERT_EQ(face.LayoutsMade(), 1u);
    // Rows below 40 only, so that the other string, drawn with its baseline at 70, stays out of
    // the comparison.
    const auto topHalf = [](const FrameBuffer& buffer) {
        Pixels top;
        for (const auto& pixel : Changed(buffer)) {
            if (pixel.second < 40)
                top.insert(pixel);
        }
        return top;
    };
    const Pixels inked = topHalf(first);
    ASSERT_FALSE(inked.empty());
    // Another buffer in between, then one with another string already in it
    // and a pixel of ours changed since.
    FrameBuffer other = WhiteBuffer(90, 30);
    // Drawing elsewhere in between shows that a kept layout is not tied to the buffer it was first
    // drawn into.
    face.Draw(other, "elsewhere", 0, 15, kBlack);
    FrameBuffer second = WhiteBuffer(220, 80);
    face.Draw(second, "below", 3, 70, kBlack);
    // The pixel is written straight into the memory, without the face knowing, and turned white
    // again afterwards because it would otherwise count as ink in the top half.
    second.Data()[0] = kBlack;
    EXPECT_EQ(face.Draw(second, text, 3.5f, 22, kBlack), advance);
    second.Data()[0] = kWhite;
    // Three strings were laid out: the text, the one in the other buffer and the one below.
    // Drawing the text a second time added none.
    EXPECT_EQ(face.LayoutsMade(), 3u);
    // A fresh face draws what the kept layout drew.
    const TextFace fresh(RealFont());
    FrameBuffer third = WhiteBuffer(220, 80);
    fresh.Draw(third, text, 3.5f, 22, kBlack);
    EXPECT_EQ(topHalf(second), inked);
    EXPECT_EQ(topHalf(third), inked);
    // Equal positions are not enough: the shades of the smoothed edges must match too.
    for (const auto& [px, py] : inked) {
        EXPECT_EQ(second.Pixel(px, py), first.Pixel(px, py)) << px << "," << py;
        EXPECT_EQ(third.Pixel(px, py), first.Pixel(px, py)) << px << "," << py;
    }
}

TEST(PangoLayouts, ABufferResizedOrReplacedIsDrawnWhereItNowIs) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(200, 40);
    face.Draw(buffer, "Hello", 10, 25, kBlack);
    const Pixels before = Changed(buffer);
    ASSERT_FALSE(before.empty());
    // Smaller, larger, then back to the first size, so that a stale width, height or pixel address
    // would show as misplaced ink or as writes outside the buffer.
    for (const auto& size : {std::pair{40, 30}, std::pair{400, 80}, std::pair{200, 40}}) {
        buffer.Resize(size.first, size.second, kWhite);
        // Filled by hand after Resize, so that no ink from the draw before can be taken for new
        // ink.
        std::fill_n(buffer.Data(), size_t(buffer.Width()) * size_t(buffer.Height()), kWhite);
        face.Draw(buffer, "Hello", 10, 25, kBlack);
        const Pixels after = Changed(buffer);
        ASSERT_FALSE(after.empty()) << size.first << "x" << size.second;
        for (const auto& [px, py] : after) {
            EXPECT_LT(px, buffer.Width());
            EXPECT_LT(py, buffer.Height());
        }
        // Only the last size equals the first, so only there can the pixels be compared one by
        // one.
        if (size.first == 200) {
            EXPECT_EQ(after, before);
        }
    }
    // A layout depends on the string and the font, not on the buffer, so three resizes need no new
    // one.
    EXPECT_EQ(face.LayoutsMade(), 1u);
}

TEST(PangoLayouts, TheLeastRecentlyUsedGoFirstAndTheCountStaysBounded) {
    const TextFace face(RealFont());
    // Forty more than are kept, so measuring them in order must push out the first forty.
    const std::vector<std::string> titles = Titles(platform::kCachedLayouts + 40);
    for (const std::string& title : titles)
        face.Width(title);
    EXPECT_EQ(face.LayoutsKept(), platform::kCachedLayouts);
    EXPECT_EQ(face.LayoutsMade(), titles.size());
    // The latest are kept; the first were let go and are laid out anew.
    face.Width(titles.back());
    // This is the oldest title still kept, at index 40. Finding it without a new layout shows that
    // not one too many was let go.
    face.Width(titles[titles.size() - platform::kCachedLayouts]);
    EXPECT_EQ(face.LayoutsMade(), titles.size());
    // Index 0 was pushed out, so it is made again. One other has to leave for it, which is why the
    // number kept does not change.
    face.Width(titles.front());
    EXPECT_EQ(face.LayoutsMade(), titles.size() + 1);
    EXPECT_EQ(face.LayoutsKept(), platform::kCachedLayouts);
}

TEST(PangoLayouts, LongStringsAreBoundedByTheirBytesAndShareTheirCappedPrefix) {
    const TextFace face(RealFont());
    const size_t longest = platform::kMaxTextBytes;
    for (int i = 0; i < 40; ++i) {
        // The first two characters number the strings so that none repeats, although the filling
        // letter does after 26: for i = 13 they are 3 and B, for i = 39 they are 9 and D.
        std::string text(longest, char('a' + i % 26));
        text[0] = char('0' + i % 10);
        text[1] = char('A' + i / 10);
        face.Width(text);
        // Every string here has the greatest length, so the number kept times that length is the
        // total of bytes held. It must stay within its own bound after each addition, whatever the
        // bound on the count allows.
        EXPECT_LE(face.LayoutsKept() * longest, platform::kCachedLayoutBytes);
    }
    EXPECT_EQ(face.LayoutsMade(), 40u);
    // A string past the cap is the layout of its first kMaxTextBytes bytes.
    std::string huge(3 * longest, 'x');
    face.Width(huge.substr(0, longest));
    // Noted after the prefix has been laid out. If the long string were looked up by its full
    // length, measuring it would raise this count.
    const uint64_t made = face.LayoutsMade();
    EXPECT_EQ(face.Width(huge), face.Width(huge.substr(0, longest)));
    EXPECT_EQ(face.LayoutsMade(), made);
}

// Paints of more strings than kCachedLayouts: each paint draws all of them
// into a buffer tall enough, one title new each time.
TEST(PangoLayouts, APaintOfManyStringsLaysOutOnlyTheNewOnes) {
    const TextFace face(RealFont());
    // Three times kCachedLayouts strings at 15 rows each have to fit into 6000 rows. A larger
    // kCachedLayouts needs a taller buffer, because strings that leave no ink are not held.
    FrameBuffer buffer = WhiteBuffer(200, 6000);
    std::vector<std::string> titles = Titles(3 * platform::kCachedLayouts);
    for (int paint = 0; paint < 4; ++paint) {
        // Marks where one paint ends and the next begins. What the last paint drew has to stay
        // available to this one, even beyond kCachedLayouts; otherwise going through the titles in
        // order would push out each one just before it is needed again.
        face.NextPaint();
        // The first paint keeps the titles as they are. Each later one changes a single title, 97
        // places on from the last and wrapped round the list.
        if (paint > 0)
            titles[size_t(paint) * 97 % titles.size()] = "retitled " + std::to_string(paint);
        for (size_t i = 0; i < titles.size(); ++i)
            face.Draw(buffer, titles[i], 4, 14 + 15 * float(i), kBlack);
        // The first paint makes all the layouts and each later one adds exactly one, so after the
        // fourth the count is the number of titles plus 3.
        EXPECT_EQ(face.LayoutsMade(), titles.size() + size_t(paint)) << "paint " << paint;
    }
    // Paints of one string each let the others go, down to the usual bound.
    for (int paint = 0; paint < 3; ++paint) {
        // The extra layouts are held only while paints still use them. Three paints leave time for
        // the large one to stop counting as recent.
        face.NextPaint();
        face.Draw(buffer, "alone " + std::to_string(paint), 4, 14, kBlack);
    }
    EXPECT_LE(face.LayoutsKept(), platform::kCachedLayouts);
}

TEST(PangoLayouts, StringsDrawnOffTheBufferAreNotHeldForTheNextPaint) {
    const TextFace face(RealFont());
    FrameBuffer buffer = WhiteBuffer(200, 40);
    const std::vector<std::string> titles = Titles(3 * platform::kCachedLayouts);
    for (int paint = 0; paint < 2; ++paint) {
        // A baseline at 60 is within the band around 40 rows, so the strings are laid out, but
        // letters of about 12 pixels stay below the last row. Such strings must not raise the
        // number kept, or scrolled-away text would fill the memory.
        face.NextPaint();
        // Laid out (the baseline is near enough), but their ink misses the buffer.
        for (const std::string& title : titles)
            face.Draw(buffer, title, 4, 60, kBlack);
        EXPECT_LE(face.LayoutsKept(), platform::kCachedLayouts);
    }
    EXPECT_TRUE(Changed(buffer).empty());
}

TEST(PangoLayouts, NoPaintHoldsMoreThanTheLargestBound) {
    const TextFace face(RealFont());
    // The lowest baseline is 12 + 7 * 2299 = 16105, so every string leaves ink inside the 16384
    // rows and counts as used by this paint.
    FrameBuffer buffer = WhiteBuffer(100, 16384);
    face.NextPaint();
    const std::vector<std::string> titles = Titles(platform::kMaxCachedLayouts + 100);
    // The row starts again after 2300 strings. They may overlap, since only the number of layouts
    // is checked.
    for (size_t i = 0; i < titles.size(); ++i)
        face.Draw(buffer, titles[i], 2, 12 + 7 * float(i % 2300), kBlack);
    // Exactly the largest bound and not merely below it: one paint may fill the store up to there,
    // and the hundred strings beyond that must push others out.
    EXPECT_EQ(face.LayoutsKept(), platform::kMaxCachedLayouts);
}

// The boxes come straight from the bytes, so both counters stay at zero and tests with this face
// do not depend on what is kept.
TEST(PangoLayouts, TheTestFaceKeepsNone) {
    const TextFace face(TestFont(10, 3));
    FrameBuffer buffer = WhiteBuffer(100, 20);
    face.Draw(buffer, "boxes", 0, 12, kBlack);
    EXPECT_EQ(face.LayoutsMade(), 0u);
    EXPECT_EQ(face.LayoutsKept(), 0u);
}

}  // namespace
