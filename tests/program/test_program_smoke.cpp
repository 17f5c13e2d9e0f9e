// The whole program starts on the sim desktop and ends when its window is
// closed.
#include "program_fixture.h"

namespace program_test {
namespace {

class ProgramSmoke : public ProgramTest {};

TEST_F(ProgramSmoke, StartsShowsItsWindowAndEndsWithStatusZeroWhenClosed) {
    int32 team = Sim().AddTeam("/usr/bin/editor");
    Sim().AddWindow(team, "beta");
    Sim().AddWindow(team, "alpha");
    StartProgram();
    Sim().Activate(team);
    Idle();
    EXPECT_STREQ(global::g_cAppName, "editor");
    EXPECT_EQ(TrelinWindowTestAccess::NumData(Window()), 2);
    Sim().PointerEnter(Surface(), 50, 10);
    Idle();
    Sim().WritePng(Surface(), "/tmp/trelin-smoke.png");
    StopProgram();
    EXPECT_EQ(ExitCode(), 0);
}

}  // namespace
}  // namespace program_test
