// BView's drawing calls on a window's frame buffer, with the sim desktop's
// test font, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/bitmap.h"
#include "kit/view.h"
#include "kit/window.h"
#include "kit_testing.h"
#include "sim_desktop.h"
#include "src/palette.h"
#include "src/text.h"
#include "src/window_core.h"
#include "test_helpers.h"

namespace {

using trelin_test::Argb;
using trelin_test::TestFont;

// Gives a test a window that was never shown, filled edge to edge by one view. The background is
// one flat colour and the dirty area is emptied, so a changed pixel or a dirty buffer afterwards
// comes from the test's own drawing.
class ViewDrawing : public testing::Test {
protected:
    void SetUp() override {
        // The font goes in before the window is built. The widths and pen positions below rest on
        // this ascent of 10 and descent of 3.
        platform::sim::Sim().SetFont(TestFont(10, 3));
        window_ = new BWindow(BRect(10, 10, 129, 69), "drawing", B_FLOATING_WINDOW_LOOK,
                              B_FLOATING_ALL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
        view_ = new BView(window_->Bounds(), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        window_->AddChild(view_, nullptr);
        // Start every test from a known background.
        view_->SetHighColor(1, 2, 3);
        view_->FillRect(view_->Bounds());
        // Filling the background marked the buffer dirty. Taking that away here is what lets later
        // HasDirty checks speak for the test's calls alone.
        Buffer().TakeDirty();
    }
    void TearDown() override {
        window_->Quit();  // never shown: deletes the window and its view
        // The desktop is reset last, once no window of the test is left on it.
        platform::sim::Sim().Reset();
    }
    platform::FrameBuffer& Buffer() { return platform::testing::FrameBufferOf(*window_); }
    uint32_t Pixel(int x, int y) { return Buffer().Pixel(x, y); }

    BWindow* window_ = nullptr;
    BView* view_ = nullptr;
    // Must stay equal to the colour SetUp fills with, or every check for an untouched pixel fails.
    static constexpr uint32_t kBack = Argb(1, 2, 3);
};

// A BRect names its last pixel too: 129 - 10 = 119 is the right edge and the width is 119 + 1 =
// 120. Likewise 69 - 10 = 59 gives 60 rows, so (119, 59) is the last pixel and the background fill
// must have reached it.
TEST_F(ViewDrawing, BufferHoldsTheBoundsEdgesIncluded) {
    EXPECT_EQ(Buffer().Width(), 120);
    EXPECT_EQ(Buffer().Height(), 60);
    EXPECT_EQ(Pixel(119, 59), kBack);
}

// A raised bevel as the button code strokes it: top, bottom, left, right.
TEST_F(ViewDrawing, BevelCornersTakeTheSideEdgesColours) {
    // The four lines share their end pixels, so the order of strokes decides the corners. The left
    // line comes after the bottom one and turns (0, 44) white; the right line comes after the top
    // one and turns (100, 22) grey.
    const BPoint lt(0, 22), rt(100, 22), lb(0, 44), rb(100, 44);
    view_->SetHighColor(255, 255, 255);
    view_->StrokeLine(lt, rt, B_SOLID_HIGH);
    view_->SetHighColor(130, 130, 130);
    view_->StrokeLine(lb, rb, B_SOLID_HIGH);
    view_->SetHighColor(255, 255, 255);
    view_->StrokeLine(lb, lt, B_SOLID_HIGH);
    view_->SetHighColor(130, 130, 130);
    view_->StrokeLine(rb, rt, B_SOLID_HIGH);
    const uint32_t white = Argb(255, 255, 255), grey = Argb(130, 130, 130);
    EXPECT_EQ(Pixel(0, 22), white);
    EXPECT_EQ(Pixel(0, 44), white);
    EXPECT_EQ(Pixel(100, 22), grey);
    EXPECT_EQ(Pixel(100, 44), grey);
    EXPECT_EQ(Pixel(50, 22), white);
    EXPECT_EQ(Pixel(50, 44), grey);
    // The pixels just outside the right and bottom lines, and the first one inside the top left
    // corner, stay background: the lines are one pixel thick and do not spill.
    EXPECT_EQ(Pixel(101, 30), kBack);
    EXPECT_EQ(Pixel(50, 45), kBack);
    EXPECT_EQ(Pixel(1, 23), kBack);
    EXPECT_TRUE(Buffer().HasDirty());
}

TEST_F(ViewDrawing, FillRectUsesTheHighOrLowColourAsThePatternSays) {
    view_->SetHighColor(200, 10, 10);
    view_->SetLowColor(rgb_color{10, 200, 10, 255});
    // Both edges are filled, so 2 to 4 covers three columns and 6 to 8 three more. Column 5 lies
    // between them and must keep the background.
    view_->FillRect(BRect(2, 2, 4, 4), B_SOLID_HIGH);
    view_->FillRect(BRect(6, 2, 8, 4), B_SOLID_LOW);
    EXPECT_EQ(Pixel(2, 2), Argb(200, 10, 10));
    EXPECT_EQ(Pixel(4, 4), Argb(200, 10, 10));
    EXPECT_EQ(Pixel(8, 4), Argb(10, 200, 10));
    EXPECT_EQ(Pixel(5, 3), kBack);
}

TEST_F(ViewDrawing, ColourAlphaIsIgnoredForSolidDrawing) {
    // The last argument is an alpha of 0, yet the fill lands as the plain colour. The rectangle
    // from 0 to 0 still covers one pixel, since its edges are included.
    view_->SetHighColor(9, 8, 7, 0);
    view_->FillRect(BRect(0, 0, 0, 0));
    EXPECT_EQ(Pixel(0, 0), Argb(9, 8, 7));
}

TEST_F(ViewDrawing, FractionalRectRoundsHalvesUp) {
    view_->SetHighColor(0, 0, 0);
    // 22.5 becomes 23 and 44.5 becomes 45, so rows 23 to 45 are filled. Rounding halves to the
    // even number would give 22 and 44, which the checks on rows 22 and 45 would catch.
    view_->FillRect(BRect(0, 22.5f, 3, 44.5f));
    EXPECT_EQ(Pixel(0, 22), kBack);
    EXPECT_EQ(Pixel(0, 23), Argb(0, 0, 0));
    EXPECT_EQ(Pixel(3, 45), Argb(0, 0, 0));
    EXPECT_EQ(Pixel(3, 46), kBack);
}

TEST_F(ViewDrawing, TestFontMetricsAndWidths) {
    font_height height;
    view_->GetFontHeight(&height);
    EXPECT_EQ(height.ascent, 10.0f);
    EXPECT_EQ(height.descent, 3.0f);
    EXPECT_EQ(height.leading, 0.0f);
    // The test font advances 7 per character, so three characters measure 21. An empty and a null
    // string both measure 0.
    EXPECT_EQ(view_->StringWidth("abc"), 21.0f);
    EXPECT_EQ(view_->StringWidth(""), 0.0f);
    EXPECT_EQ(view_->StringWidth(nullptr), 0.0f);
    view_->GetFontHeight(nullptr);  // harmless
}

TEST_F(ViewDrawing, StringSitsOnItsBaselineInTheHighColourAndMovesThePen) {
    view_->SetHighColor(0, 0, 0);
    view_->DrawString("Hi", BPoint(25, 18), nullptr);
    const uint32_t black = Argb(0, 0, 0);
    // A character is a solid box 5 pixels wide in an advance of 7. The first covers columns 25 to
    // 29 and the second starts at 25 + 7 = 32. With an ascent of 10 the ink fills rows 8 to 17,
    // which leaves the baseline row 18 itself empty.
    for (int y = 8; y <= 17; ++y) {
        EXPECT_EQ(Pixel(25, y), black) << y;
        EXPECT_EQ(Pixel(29, y), black) << y;
        EXPECT_EQ(Pixel(30, y), kBack) << y;
        EXPECT_EQ(Pixel(32, y), black) << y;
    }
    EXPECT_EQ(Pixel(25, 18), kBack);
    EXPECT_EQ(Pixel(25, 7), kBack);
    EXPECT_EQ(Pixel(24, 12), kBack);
    // Two advances of 7 take the pen from 25 to 39, while its y stays on the baseline.
    EXPECT_EQ(view_->PenLocation(), BPoint(39, 18));
}

TEST_F(ViewDrawing, TheFontFollowsTheDesktopsDefault) {
    // The view already exists with the 10 and 3 font in force, so the new numbers show that it
    // does not hold on to the font it started with.
    platform::sim::Sim().SetFont(TestFont(4, 2));
    font_height height;
    view_->GetFontHeight(&height);
    EXPECT_EQ(height.ascent, 4.0f);
    EXPECT_EQ(height.descent, 2.0f);
}

TEST_F(ViewDrawing, RealFontDrawsDarkInkNearTheBaseline) {
    platform::FontSpec real;
    real.family = "DejaVu Sans";
    platform::sim::Sim().SetFont(real);
    view_->SetHighColor(255, 255, 255);
    view_->FillRect(view_->Bounds());
    view_->SetHighColor(0, 0, 0);
    view_->DrawString("Hello", BPoint(5, 30), nullptr);
    int dark = 0;
    for (int y = 26; y <= 30; ++y) {
        // Masking drops the alpha byte, and a grey pixel then counts as dark when its level is
        // below 0x40. The limits are loose because the exact shapes depend on how the font is
        // rasterised.
        for (int x = 5; x < 5 + int(view_->StringWidth("Hello")); ++x)
            dark += (Pixel(x, y) & 0xffffff) < 0x404040;
    }
    EXPECT_GT(dark, 5);
    EXPECT_GT(view_->PenLocation().x, 5 + 10.0f);
}

// A string wholly below, above or right of the window costs no layout and
// changes no pixel; the pen moves past it all the same, laid out only when
// asked where it is.
TEST_F(ViewDrawing, AStringOffTheWindowIsNotLaidOutAndThePenStillMovesPastIt) {
    platform::FontSpec real;
    real.family = "DejaVu Sans";
    platform::sim::Sim().SetFont(real);
    // Fetched after SetFont, so that the layouts counted below are those of the real font.
    const std::shared_ptr<const platform::TextFace> face = platform::ViewFont();
    font_height h;
    view_->GetFontHeight(&h);
    const float line = h.ascent + h.descent + h.leading;
    // Half a line further out than kInkReach line heights, past the bottom edge and past the top,
    // so the test follows the constant if it changes.
    const float below = 60 + (platform::kInkReach + 0.5f) * line,
                above = -(platform::kInkReach + 0.5f) * line;
    view_->SetHighColor(0, 0, 0);
    const uint64_t made = face->LayoutsMade();
    const BPoint offs[] = {BPoint(5, below), BPoint(5, above), BPoint(121, 30)};
    for (const BPoint& at : offs) {
        view_->DrawString("drawn where nobody sees it", at, nullptr);
        // Setting the pen outright replaces the position the string would have left, so no layout
        // is needed to work that out.
        view_->MovePenTo(0, 0);
    }
    EXPECT_EQ(face->LayoutsMade(), made);
    EXPECT_FALSE(Buffer().HasDirty());
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(Pixel(x, y), kBack) << x << "," << y;
    }
    view_->DrawString("the pen moves past this", BPoint(5, below), nullptr);
    EXPECT_EQ(face->LayoutsMade(), made);
    EXPECT_EQ(view_->PenLocation(), BPoint(5 + view_->StringWidth("the pen moves past this"), below));
    // PenLocation and StringWidth both need the width of the same string, yet the count rises by
    // one: they share a single layout.
    EXPECT_EQ(face->LayoutsMade(), made + 1);
    EXPECT_EQ(view_->PenLocation().y, below);  // asked again: moved once
    EXPECT_EQ(view_->PenLocation().x, 5 + view_->StringWidth("the pen moves past this"));
    // The same string on the window is drawn, from the layout already made.
    view_->DrawString("the pen moves past this", BPoint(5, 30), nullptr);
    EXPECT_TRUE(Buffer().HasDirty());
    EXPECT_EQ(face->LayoutsMade(), made + 1);
}

TEST_F(ViewDrawing, TestFaceStringsOffTheWindowChangeNothingAndMoveThePen) {
    view_->SetHighColor(0, 0, 0);
    // The baseline is 60 + 10 + 26 + 1 = 97, so the boxes would fill rows 87 to 96, well below the
    // last row, 59.
    view_->DrawString("abc", BPoint(2, 60 + 10 + 2 * 13 + 1), nullptr);
    EXPECT_FALSE(Buffer().HasDirty());
    EXPECT_EQ(view_->PenLocation(), BPoint(2 + 21, 60 + 10 + 2 * 13 + 1));
    // A baseline just below the bottom row: the boxes' tops still show.
    view_->DrawString("abc", BPoint(2, 65), nullptr);
    // With the baseline at 65 the boxes span rows 55 to 64, of which 55 to 59 are inside the
    // buffer.
    EXPECT_EQ(Pixel(2, 59), Argb(0, 0, 0));
    EXPECT_EQ(Pixel(2, 55), Argb(0, 0, 0));
    EXPECT_EQ(Pixel(2, 54), kBack);
}

TEST_F(ViewDrawing, BitmapDrawsUnscaledThroughThePaletteKeepingTransparentPixels) {
    BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
    auto* bits = static_cast<uint8*>(icon.Bits());
    bits[0] = 5;                               // (0, 0)
    // Rows are stepped by BytesPerRow rather than by 16, since a row of a bitmap may be padded.
    bits[15 * icon.BytesPerRow() + 15] = 200;  // (15, 15); all else transparent
    // The y of 2.5 rounds up to 3, so the bitmap's first pixel lands on (4, 3) and its last on (4
    // + 15, 3 + 15) = (19, 18).
    view_->DrawBitmapAsync(&icon, BPoint(4, 2.5f));
    view_->Sync();
    const uint32_t* palette = platform::Palette();
    EXPECT_EQ(Pixel(4, 3), palette[5]);
    EXPECT_EQ(Pixel(19, 18), palette[200]);
    EXPECT_EQ(Pixel(5, 3), kBack);
    EXPECT_EQ(Pixel(10, 10), kBack);
    // Columns 100 to 115 fit, but rows 60 to 65 of the target fall below the buffer and are
    // dropped.
    view_->DrawBitmap(&icon, BPoint(100, 50));  // clipped at the corner
    EXPECT_EQ(Pixel(100, 50), palette[5]);
    // A null bitmap has to be accepted; nothing is checked beyond getting through the call.
    view_->DrawBitmapAsync(nullptr, BPoint(0, 0));
}

// A view that was added to no window has no buffer to draw in, so the strokes, fills and bitmap
// only have to return. The string still moves the pen by four advances: 3 + 4 * 7 = 31.
TEST(ViewWithoutWindow, DrawsNothingButStillMovesThePen) {
    platform::sim::Sim().SetFont(TestFont(10, 3));
    BView view(BRect(0, 0, 50, 50), "loose", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view.StrokeLine(BPoint(0, 0), BPoint(10, 10));
    view.FillRect(BRect(0, 0, 10, 10));
    BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
    view.DrawBitmap(&icon, BPoint(0, 0));
    view.DrawString("abcd", BPoint(3, 9));
    EXPECT_EQ(view.PenLocation(), BPoint(31, 9));
    view.DrawString(nullptr, BPoint(0, 0));
    view.Sync();
    platform::sim::Sim().Reset();
}

// The view's own (0, 0) is pixel (10, 5) of the window, so its two pixel wide fill lands on
// columns 10 and 11 of row 5.
TEST(ViewOffset, AChildViewDrawsAtItsFrameCorner) {
    platform::sim::Sim().SetFont(TestFont(10, 3));
    BWindow* window = new BWindow(BRect(0, 0, 59, 39), "offset", B_FLOATING_WINDOW_LOOK,
                                  B_FLOATING_ALL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    BView* view = new BView(BRect(10, 5, 40, 30), "inner", B_FOLLOW_NONE, B_WILL_DRAW);
    window->AddChild(view, nullptr);
    view->SetHighColor(7, 7, 7);
    view->FillRect(BRect(0, 0, 1, 0));
    view->DrawString("x", BPoint(0, 20));
    platform::FrameBuffer& buffer = platform::testing::FrameBufferOf(*window);
    EXPECT_EQ(buffer.Pixel(10, 5), Argb(7, 7, 7));
    EXPECT_EQ(buffer.Pixel(11, 5), Argb(7, 7, 7));
    // This test sets no background of its own, so it asks only that the neighbours differ from the
    // drawn colour.
    EXPECT_NE(buffer.Pixel(9, 5), Argb(7, 7, 7));
    EXPECT_EQ(buffer.Pixel(10, 15), Argb(7, 7, 7));  // the box's top row: 5 + 20 - 10
    EXPECT_NE(buffer.Pixel(10, 14), Argb(7, 7, 7));
    window->Quit();
    platform::sim::Sim().Reset();
}

}  // namespace
