// The road of the pointer, end to end: entering the window expands it to the
// header and one row per listed window, moving inside changes nothing, and
// leaving collapses it to the header, each with its trace line.
#include "road_helpers.h"

namespace program_test {
namespace {

class Pointer : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app_ = App::Open("/usr/bin/editor", {"delta", "alpha", "charlie"});
        StartProgram();
        Sim().Activate(app_.team);
        Idle();
        font_ = Sim().DefaultFont();
        ASSERT_EQ(SurfaceHeight(), SurfaceHeightFor(font_, 1)) << "collapsed after the activation";
    }

    // Runs `input` and returns what the program wrote meanwhile.
    template <typename Input>
    std::string Traced(Input input) {
        testing::internal::CaptureStdout();
        input();
        Idle();
        return testing::internal::GetCapturedStdout();
    }

    int ExpandedRows() const { return static_cast<int>(app_.titles.size()) + 1; }

    App app_;
    platform::FontSpec font_;
};

TEST_F(Pointer, EnteringExpandsMovingChangesNothingLeavingCollapses) {
    EXPECT_EQ(Traced([&] { Sim().PointerEnter(Surface(), 50, 10); }), "Make big\n");
    EXPECT_EQ(global::g_WindowState, static_cast<uint32>(GS_BIG));
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(font_, ExpandedRows()));
    EXPECT_EQ(SurfaceWidth(), static_cast<int>(global::g_WindowWidth) + 1);

    const int presents = Sim().PresentCount(Surface());
    EXPECT_EQ(Traced([&] {
                  for (float y : {12.0f, 30.0f, 60.0f, 90.0f})
                      Sim().PointerMove(Surface(), 40, y);
              }),
              "");
    EXPECT_EQ(global::g_WindowState, static_cast<uint32>(GS_BIG));
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(font_, ExpandedRows()));
    EXPECT_EQ(Sim().PresentCount(Surface()), presents) << "a move inside repainted the window";

    EXPECT_EQ(Traced([&] { Sim().PointerLeave(Surface()); }), "Make small\n");
    EXPECT_EQ(global::g_WindowState, static_cast<uint32>(GS_SMALL));
    EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(font_, 1));
}

TEST_F(Pointer, EveryEntryAndExitActsOnce) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Traced([&] { Sim().PointerEnter(Surface(), 50, 10); }), "Make big\n");
        EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(font_, ExpandedRows())) << "round " << round;
        EXPECT_EQ(Traced([&] { Sim().PointerLeave(Surface()); }), "Make small\n");
        EXPECT_EQ(SurfaceHeight(), SurfaceHeightFor(font_, 1)) << "round " << round;
    }
}

}  // namespace
}  // namespace program_test
