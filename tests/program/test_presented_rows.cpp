// What the program's paints put on the surface when the kit draws and
// presents only the rows that changed: after every kind of paint the surface
// shows exactly what a paint that knows nothing of the buffer shows, and a
// title change draws a few rows of the window, not all of it.
#include <string>
#include <vector>

#include "program_fixture.h"
#include "src/window_core.h"
#include "test_helpers.h"

namespace program_test {
namespace {

constexpr const char* kEditor = "/usr/bin/editor";

platform::FontSpec Font(bool real) {
    if (!real)
        return trelin_test::TestFont(10, 3);
    platform::FontSpec font;
    font.family = "sans-serif";
    font.sizePoints = 8;
    return font;
}

class PresentedRows : public ProgramTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Sim().SetFont(Font(GetParam()));
        team_ = Sim().AddTeam(kEditor, trelin_test::Solid(16, 16, 0xFFFF0000u));
        for (int i = 0; i < 40; ++i)
            tokens_.push_back(Sim().AddWindow(team_, "window " + std::to_string(100 + i)));
        StartProgram();
        Sim().Activate(team_);
        Idle();
        Expand();
    }

    void Expand() {
        Sim().PointerEnter(Surface(), 50, 10);
        Idle();
    }

    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < SurfaceHeight(); ++y) {
            for (int x = 0; x < SurfaceWidth(); ++x)
                pixels.push_back(Sim().Pixel(Surface(), x, y));
        }
        return pixels;
    }

    // Every pixel drawn was presented: the surface is the frame buffer.
    void ExpectShownIsTheBuffer() {
        const platform::FrameBuffer& buffer = platform::testing::FrameBufferOf(*Window());
        ASSERT_EQ(buffer.Width(), SurfaceWidth());
        ASSERT_EQ(buffer.Height(), SurfaceHeight());
        for (int y = 0; y < buffer.Height(); ++y) {
            for (int x = 0; x < buffer.Width(); ++x)
                ASSERT_EQ(Sim().Pixel(Surface(), x, y), buffer.Pixel(x, y)) << x << "," << y;
        }
    }

    // The surface against a paint that draws every row: the record is told
    // it knows nothing, and an exposure presents the whole buffer.
    void ExpectShownIsWhatAFullPaintShows(const char* step) {
        SCOPED_TRACE(step);
        ExpectShownIsTheBuffer();
        const int width = SurfaceWidth(), height = SurfaceHeight();
        const std::vector<uint32_t> shown = Shown();
        platform::WindowCore& core = platform::WindowCore::Of(*Window());
        core.Record().Forget();  // the window's loop is idle
        Sim().Expose(Surface());
        Idle();
        ASSERT_EQ(core.Record().RowsDrawn(), height);
        ASSERT_EQ(SurfaceWidth(), width);
        ASSERT_EQ(SurfaceHeight(), height);
        const std::vector<uint32_t> full = Shown();
        for (size_t i = 0; i < full.size(); ++i)
            ASSERT_EQ(shown[i], full[i]) << "at " << i % size_t(width) << "," << i / size_t(width);
    }

    int RowsDrawn() { return platform::WindowCore::Of(*Window()).Record().RowsDrawn(); }

    int32_t team_ = 0;
    std::vector<int32_t> tokens_;
};

TEST_P(PresentedRows, EveryPaintLeavesOnTheSurfaceWhatAFullPaintWould) {
    const int height = SurfaceHeight();
    ASSERT_GT(height, 40 * 20);

    Sim().SetTitle(tokens_[20], "window 120 renamed");  // keeps its place
    Pulse();
    EXPECT_GT(RowsDrawn(), 0);
    EXPECT_LT(RowsDrawn(), height / 8);
    ExpectShownIsWhatAFullPaintShows("a title changed in place");

    Sim().SetTitle(tokens_[3], "zz last");  // every row below it moves up
    Pulse();
    ExpectShownIsWhatAFullPaintShows("a title that sorts last");

    // A click's paint draws two bevels over what is there (where two rows
    // share an edge that is not what a full paint leaves): every row it
    // changed is presented.
    Sim().Click(Surface(), 50, float(height) * 0.5f);
    Idle();
    EXPECT_GT(RowsDrawn(), 0);
    EXPECT_LT(RowsDrawn(), height / 8);
    ExpectShownIsTheBuffer();

    // The click's window comes to the front, and a window closes.
    Sim().RemoveWindow(tokens_[30]);
    Pulse();
    Pulse();
    ASSERT_EQ(TrelinViewState::numWindowData, 39);
    ExpectShownIsWhatAFullPaintShows("a window closed");

    Sim().PointerLeave(Surface());
    Idle();
    ASSERT_LT(SurfaceHeight(), height / 10);
    Sim().SetTitle(tokens_[5], "window 105 while collapsed");
    Pulse();
    ExpectShownIsWhatAFullPaintShows("collapsed");
    Expand();
    ExpectShownIsWhatAFullPaintShows("expanded again");

    // The same list painted again changes no row, so nothing is presented.
    const int presents = Sim().PresentCount(Surface());
    global::g_RefreshWhy = GR_DATA_CHANGED;  // the loops are idle
    TrelinWindowTestAccess::ViewOf(Window())->Invalidate();
    Idle();
    EXPECT_EQ(RowsDrawn(), 0);
    EXPECT_EQ(Sim().PresentCount(Surface()), presents);
}

INSTANTIATE_TEST_SUITE_P(Faces, PresentedRows, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Real" : "Test";
                         });

}  // namespace
}  // namespace program_test
