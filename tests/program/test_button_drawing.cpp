// The button primitives, DrawBorder and DrawButton, drawn by a plain window's
// view on the sim desktop with the test font (ascent 10, descent 3: a glyph
// is a box from baseline - 10 to baseline - 1, five columns wide, seven
// apart) and read back from what the window presented.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TrelinView.h"
#include "globals.h"
#include "kit/application.h"
#include "kit/view.h"
#include "kit/window.h"
#include "program_fixture.h"
#include "sim_fixture.h"
#include "test_helpers.h"

namespace button_drawing_test {
namespace {

using platform::sim::Sim;

using trelin_test::Argb;

constexpr uint32_t kWhite = Argb(255, 255, 255);
constexpr uint32_t kShade = Argb(130, 130, 130);
constexpr uint32_t kStrip = Argb(230, 230, 230);
constexpr uint32_t kBlack = Argb(0, 0, 0);
// The view's own colour, filled before every paint: none of the buttons'
// colours, so an untouched pixel is told apart from a drawn one.
constexpr rgb_color kViewColour{20, 40, 60, 255};
constexpr uint32_t kUntouched = Argb(20, 40, 60);

constexpr int kWide = 120;  // room right of the bevel's right edge at 100
constexpr int kHigh = 100;  // room for four rows of 23

using DrawFunction = std::function<void(BView*)>;

// A view whose paint runs what the test gives it.
class FunctionView : public BView {
public:
    FunctionView(BRect frame, DrawFunction draw)
        : BView(frame, "function view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), draw_(std::move(draw)) {
        SetViewColor(kViewColour);
    }
    void Draw(BRect) override { draw_(this); }

private:
    DrawFunction draw_;
};

struct Frame {
    std::vector<uint32_t> pixels;  // kWide x kHigh, row by row
    uint32_t At(int x, int y) const { return pixels[size_t(y) * kWide + size_t(x)]; }
};

class ButtonDrawing : public platform::sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        program_test::ResetProgramState();
        app_ = std::make_unique<BApplication>("application/x-vnd.trelin-button-drawing-test");
        runner_ = platform::sim::StartApplication(*app_);
    }
    void TearDown() override {
        platform::sim::QuitApplication(*app_, runner_);
        app_.reset();
        SimTest::TearDown();
        program_test::ResetProgramState();
    }

    // Shows a window whose view paints with `draw`, waits for that paint,
    // reads every pixel presented and closes the window again.
    Frame Paint(DrawFunction draw) {
        auto* window = new BWindow(BRect(0, 0, kWide - 1, kHigh - 1), "buttons", B_FLOATING_WINDOW_LOOK,
                                   B_FLOATING_ALL_WINDOW_FEEL, 0);
        window->AddChild(new FunctionView(window->Bounds(), std::move(draw)));
        window->Show();
        EXPECT_TRUE(Sim().WaitUntilIdle());
        platform::SurfaceId surface = Sim().SurfaceIds().back();
        EXPECT_EQ(Sim().Surface(surface).width, kWide);
        EXPECT_EQ(Sim().Surface(surface).height, kHigh);
        Frame frame;
        for (int y = 0; y < kHigh; ++y) {
            for (int x = 0; x < kWide; ++x)
                frame.pixels.push_back(Sim().Pixel(surface, x, y));
        }
        window->PostMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(Sim().WaitUntilIdle());
        return frame;
    }

private:
    std::unique_ptr<BApplication> app_;
    std::thread runner_;
};

// The bevel from (0, 22) to (100, 44): which edge a pixel lies on, with the
// side edges winning the corners because they are stroked last.
enum class Edge { None, Top, Bottom, Left, Right };

Edge EdgeAt(int x, int y) {
    if (y < 22 || y > 44 || x < 0 || x > 100)
        return Edge::None;
    if (x == 0)
        return Edge::Left;
    if (x == 100)
        return Edge::Right;
    if (y == 22)
        return Edge::Top;
    if (y == 44)
        return Edge::Bottom;
    return Edge::None;
}

// Raised: light top and left, shaded bottom and right; pressed the reverse.
uint32_t BevelColour(Edge edge, bool depressed) {
    bool light = edge == Edge::Top || edge == Edge::Left;
    return light != depressed ? kWhite : kShade;
}

struct BevelPoint {
    const char* name;
    int x, y;
    Edge edge;
};

const BevelPoint kBevelPoints[] = {
    {"left_top_corner", 0, 22, Edge::Left},
    {"right_top_corner", 100, 22, Edge::Right},
    {"left_bottom_corner", 0, 44, Edge::Left},
    {"right_bottom_corner", 100, 44, Edge::Right},
    {"top_middle", 50, 22, Edge::Top},
    {"bottom_middle", 50, 44, Edge::Bottom},
    {"left_middle", 0, 33, Edge::Left},
    {"right_middle", 100, 33, Edge::Right},
    {"top_next_to_right", 99, 22, Edge::Top},
    {"bottom_next_to_left", 1, 44, Edge::Bottom},
    {"inside", 50, 33, Edge::None},
    {"above", 50, 21, Edge::None},
    {"below", 50, 45, Edge::None},
    {"right_of", 101, 33, Edge::None},
    {"inside_below_top", 1, 23, Edge::None},
    {"inside_above_bottom", 99, 43, Edge::None},
};

class Bevel : public ButtonDrawing, public ::testing::WithParamInterface<bool> {};

TEST_P(Bevel, HundredByTwentyTwoAtZeroTwentyTwoCoversItsEdgesOnly) {
    const bool depressed = GetParam();
    Frame frame = Paint([depressed](BView* v) {
        v->MovePenTo(0, 22);
        DrawBorder(v, 12, 100, 22, depressed);
    });
    for (const BevelPoint& p : kBevelPoints) {
        uint32_t expected = p.edge == Edge::None ? kUntouched : BevelColour(p.edge, depressed);
        EXPECT_EQ(frame.At(p.x, p.y), expected) << p.name;
    }
    // Every pixel of the window: the four edges in their colours, nothing else.
    int wrong = 0;
    for (int y = 0; y < kHigh; ++y) {
        for (int x = 0; x < kWide; ++x) {
            Edge edge = EdgeAt(x, y);
            uint32_t expected = edge == Edge::None ? kUntouched : BevelColour(edge, depressed);
            wrong += frame.At(x, y) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, Bevel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pressed" : "Raised"; });

// A button with an empty title at (0, 22), 100 x 22: only the strip and the
// raised bevel, so every pixel is known.
struct StripPoint {
    const char* name;
    int x, y;
    uint32_t colour;
};

const StripPoint kStripPoints[] = {
    {"column_94_left_of_strip", 94, 30, kUntouched},
    {"first_strip_column", 95, 30, kStrip},
    {"last_strip_column", 99, 30, kStrip},
    {"bevel_right_edge_after_strip", 100, 30, kShade},
    {"strip_first_row_under_top_edge", 97, 23, kStrip},
    {"strip_last_row", 97, 43, kStrip},
    {"bevel_bottom_edge_below_strip", 97, 44, kShade},
    {"top_edge_over_strip", 97, 22, kWhite},
    {"right_of_bevel", 101, 30, kUntouched},
};

TEST_F(ButtonDrawing, StripEndsOneColumnAndOneRowShortOfTheBevel) {
    Frame frame = Paint([](BView* v) {
        v->MovePenTo(0, 22);
        DrawButton(v, const_cast<char*>(""), 12, 100, 22, 5);
    });
    for (const StripPoint& p : kStripPoints)
        EXPECT_EQ(frame.At(p.x, p.y), p.colour) << p.name;
    for (int y = 23; y <= 43; ++y) {
        for (int x = 95; x <= 99; ++x)
            EXPECT_EQ(frame.At(x, y), kStrip) << x << "," << y;
    }
}

// Whole frame, empty title: the raised bevel, the strip, and not one pixel
// of text anywhere else.
TEST_F(ButtonDrawing, EmptyTitleDrawsNoTextButTheStripAndBevelAllTheSame) {
    Frame frame = Paint([](BView* v) {
        v->SetHighColor(0, 0, 0);
        v->MovePenTo(0, 22);
        DrawButton(v, const_cast<char*>(""), 12, 100, 22, 5);
    });
    int wrong = 0;
    for (int y = 0; y < kHigh; ++y) {
        for (int x = 0; x < kWide; ++x) {
            Edge edge = EdgeAt(x, y);
            bool inStrip = x >= 95 && x <= 99 && y >= 23 && y <= 43;
            uint32_t expected = edge != Edge::None ? BevelColour(edge, false) : inStrip ? kStrip : kUntouched;
            wrong += frame.At(x, y) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Labels stand on a baseline `height` - g_ButtonPad below the row's top and
// start at `pad`; with the test font's rows (23 high) that is 18 below.
struct LabelCase {
    const char* name;
    float top;
    int height;
    float pad;
    int inkTop, inkBottom;  // the glyph boxes' first and last pixel rows
    int inkLeft;            // the first glyph's first column
};

class Label : public ButtonDrawing, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(Label, StandsOnItsBaselineAtThePad) {
    const LabelCase c = GetParam();
    Frame frame = Paint([c](BView* v) {
        v->SetHighColor(0, 0, 0);
        v->MovePenTo(0, c.top);
        DrawButton(v, const_cast<char*>("ab"), 12, 100, c.height, c.pad);
    });
    for (int y = c.inkTop; y <= c.inkBottom; ++y) {
        for (int glyph = 0; glyph < 2; ++glyph) {
            int x = c.inkLeft + 7 * glyph;
            EXPECT_EQ(frame.At(x, y), kBlack) << "glyph " << glyph << " row " << y;
            EXPECT_EQ(frame.At(x + 4, y), kBlack) << "glyph " << glyph << " row " << y;
            EXPECT_NE(frame.At(x + 5, y), kBlack) << "gap after glyph " << glyph << " row " << y;
        }
        EXPECT_NE(frame.At(c.inkLeft - 1, y), kBlack) << y;
    }
    EXPECT_NE(frame.At(c.inkLeft, c.inkTop - 1), kBlack);
    EXPECT_NE(frame.At(c.inkLeft, c.inkBottom + 1), kBlack);
}

INSTANTIATE_TEST_SUITE_P(Rows, Label,
                         ::testing::Values(LabelCase{"first_row", 23, 23, 5, 31, 40, 5},
                                           LabelCase{"second_row", 46, 23, 5, 54, 63, 5},
                                           LabelCase{"third_row", 69, 23, 5, 77, 86, 5},
                                           LabelCase{"header_row_place", 0, 23, 5, 8, 17, 5},
                                           LabelCase{"half_row_and_pad", 22.5f, 22, 7.5f, 30, 39, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A title longer than the row: the strip cuts it, so inside the bevel
// nothing of it shows right of column 94; the label itself is not shortened,
// so it goes on beyond the bevel's right edge.
TEST_F(ButtonDrawing, TitleWiderThanTheRowIsCutByTheStrip) {
    Frame frame = Paint([](BView* v) {
        v->SetHighColor(0, 0, 0);
        v->MovePenTo(0, 22);
        DrawButton(v, const_cast<char*>("WWWWWWWWWWWWWWWWWWWW"), 12, 100, 22, 5);
    });
    const int inkTop = 22 + 22 - 5 - 10, inkBottom = 22 + 22 - 5 - 1;
    for (int y = 23; y <= 43; ++y) {
        for (int x = 95; x <= 100; ++x)
            EXPECT_NE(frame.At(x, y), kBlack) << x << "," << y;
    }
    for (int y = inkTop; y <= inkBottom; ++y) {
        EXPECT_EQ(frame.At(93, y), kBlack) << "the 13th glyph reaches column 93, row " << y;
        EXPECT_EQ(frame.At(103, y), kBlack) << "the 15th glyph right of the bevel, row " << y;
    }
}

// Whatever the high colour before, black after; a label takes the colour
// the caller set.
struct HighColourCase {
    const char* name;
    rgb_color before;
    int function;  // 0 DrawBorder raised, 1 DrawBorder pressed, 2 DrawButton
};

class HighColour : public ButtonDrawing, public ::testing::WithParamInterface<HighColourCase> {};

TEST_P(HighColour, IsBlackAfterEitherFunction) {
    const HighColourCase c = GetParam();
    rgb_color after{1, 1, 1, 1};
    Frame frame = Paint([c, &after](BView* v) {
        v->SetHighColor(c.before);
        v->MovePenTo(0, 22);
        if (c.function == 2)
            DrawButton(v, const_cast<char*>("x"), 12, 100, 22, 5);
        else
            DrawBorder(v, 12, 100, 22, c.function == 1);
        after = v->HighColor();
    });
    EXPECT_EQ(after, (rgb_color{0, 0, 0, 255}));
    if (c.function == 2) {
        const uint32_t label = Argb(c.before.red, c.before.green, c.before.blue);
        EXPECT_EQ(frame.At(5, 22 + 22 - 5 - 1), label);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HighColour,
                         ::testing::Values(HighColourCase{"raised_from_red", {200, 0, 0, 255}, 0},
                                           HighColourCase{"pressed_from_red", {200, 0, 0, 255}, 1},
                                           HighColourCase{"button_from_red", {200, 0, 0, 255}, 2},
                                           HighColourCase{"raised_from_white_clear", {255, 255, 255, 0}, 0},
                                           HighColourCase{"pressed_from_background", {230, 230, 230, 255}, 1},
                                           HighColourCase{"button_from_blue", {0, 0, 200, 255}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// fHeight is carried, never used: any value leaves every pixel as the
// label area's true height does.
class LabelAreaHeight : public ButtonDrawing, public ::testing::WithParamInterface<float> {};

TEST_P(LabelAreaHeight, ChangesNoPixel) {
    auto draw = [](float fHeight) {
        return [fHeight](BView* v) {
            v->SetHighColor(0, 0, 0);
            v->MovePenTo(0, 23);
            DrawButton(v, const_cast<char*>("Title"), fHeight, 100, 23, 5);
            v->MovePenTo(0, 46);
            DrawBorder(v, fHeight, 100, 23, true);
            v->MovePenTo(0, 0);
            DrawBorder(v, fHeight, 100, 23, false);
        };
    };
    Frame reference = Paint(draw(13.0f));
    Frame other = Paint(draw(GetParam()));
    int differing = 0;
    for (size_t i = 0; i < reference.pixels.size(); ++i)
        differing += reference.pixels[i] != other.pixels[i];
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(reference.At(5, 23 + 23 - 5 - 1), kBlack);  // something was drawn
}

INSTANTIATE_TEST_SUITE_P(Values, LabelAreaHeight,
                         ::testing::Values(0.0f, -13.0f, 0.5f, 1e9f, std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()));

}  // namespace
}  // namespace button_drawing_test
