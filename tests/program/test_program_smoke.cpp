// The whole program starts on the sim desktop and ends when its window is
// closed.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    // A picture of the expanded window in the test's own folder, so that
    // runs side by side do not share it.
    std::string folder = testing::TempDir() + "trelin-smoke-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string png = folder + "/expanded.png";
    EXPECT_TRUE(Sim().WritePng(Surface(), png));
    std::ifstream written(png, std::ios::binary);
    char signature[8] = {};
    written.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, sizeof signature), "\x89PNG\r\n\x1a\n");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    StopProgram();
    EXPECT_EQ(ExitCode(), 0);
}

}  // namespace
}  // namespace program_test
