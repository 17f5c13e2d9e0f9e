// The pointer's image over trelin: on every entry trelin gives the default
// image of the user's cursor theme (XCURSOR_THEME, XCURSOR_SIZE, at the
// output's scale), or asks for the default shape where the compositor offers
// cursor shapes, so the pointer never keeps what it showed over the last
// surface. Read from what our compositor was given, and from the screen of
// sway and phoc after the pointer came from a terminal's text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "cursor_theme.h"
#include "wl_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace {

using trelin_test::CursorImage;
using trelin_test::Process;
using trelin_test::WaylandSession;

constexpr const char* kTheme = "trelin-test-pointers";
const std::vector<CursorImage> kImages = {
    {24, 0x2040C0, 3, 4}, {32, 0x30A030, 5, 7}, {48, 0xC04020, 7, 9}, {64, 0xE0C020, 9, 11}};

bool Poll(const std::function<bool()>& check, double seconds = 20) {
    return trelin_test::WaitUntil(check, seconds, trelin_test::Pause);
}

struct TempHome {
    std::string dir;
    TempHome() {
        char name[] = "/tmp/trelin-pointer-XXXXXX";
        if (mkdtemp(name))
            dir = name;
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
    }
    ~TempHome() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// ---- on our compositor: what set_cursor or set_shape gave

struct ImageCase {
    const char* label;
    bool shapes;       // the compositor offers wp_cursor_shape_manager_v1
    const char* size;  // XCURSOR_SIZE ("": unset)
    std::string want;  // after "image SERIAL " (or "shape SERIAL ")
};
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.label;
}

class PointerImageTest : public testing::TestWithParam<ImageCase> {};

TEST_P(PointerImageTest, EveryEntryGetsTheDefaultImage) {
    const ImageCase& c = GetParam();
    WaylandSession::Options options;
    options.compositor = "bare";
    options.bareProgram = TRELIN_TOPLEVEL_COMPOSITOR;
    if (c.shapes)
        options.bareArguments = {"cursor-shape"};
    WaylandSession session(options);
    ASSERT_TRUE(session.Ok()) << session.Error();
    TempHome home;
    ASSERT_TRUE(trelin_test::WriteCursorTheme(home.dir, kTheme, kImages));
    const std::string runtime = session.Environment()["XDG_RUNTIME_DIR"];
    Process trelin = session.Start({TRELIN_EXECUTABLE}, {.pipeStdout = true,
                                                         .pipeStderr = true,
                                                         .env = {{"XDG_STATE_HOME", home.dir},
                                                                 {"HOME", home.dir},
                                                                 {"XCURSOR_THEME", kTheme},
                                                                 {"XCURSOR_SIZE", c.size},
                                                                 {"XCURSOR_PATH", ""}}});
    ASSERT_TRUE(Poll([&] {
        std::error_code error;
        return std::filesystem::file_size(runtime + "/surface.ppm", error) > 0 && !error;
    })) << "trelin's surface was not committed";
    auto lines = [&] {
        std::ifstream in(runtime + "/cursor");
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    };
    auto pointer = [&](const std::string& command) {
        std::ofstream out(runtime + "/pointer");
        out << command << "\n";
        return static_cast<bool>(out);
    };
    // Entered twice, left between: each entry answered with its own serial.
    for (int entry = 1; entry <= 2; ++entry) {
        ASSERT_TRUE(pointer(entry == 1 ? "enter 50 5" : "enter 20 5"));
        std::vector<std::string> seen;
        EXPECT_TRUE(Poll([&] { return (seen = lines()).size() >= 2u * entry; }))
            << testing::PrintToString(seen);
        ASSERT_EQ(seen.size(), 2u * entry) << testing::PrintToString(seen);
        const std::string enter = seen[2 * entry - 2];
        ASSERT_EQ(enter.rfind("enter ", 0), 0u) << enter;
        const std::string serial = enter.substr(6);
        EXPECT_EQ(seen[2 * entry - 1], (c.shapes ? "shape " : "image ") + serial + " " + c.want);
        ASSERT_TRUE(pointer("leave"));
    }
    EXPECT_EQ(waitpid(trelin.pid, nullptr, WNOHANG), 0) << "trelin ended";
    trelin_test::Stop(trelin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerImageTest,
    testing::Values(ImageCase{"ThemeAtItsDefaultSize", false, "", "24 24 3 4 2040C0"},
                    ImageCase{"ThemeAtTheSizeAsked", false, "32", "32 32 5 7 30A030"},
                    ImageCase{"ThemeAtALargerSizeAsked", false, "48", "48 48 7 9 C04020"},
                    ImageCase{"ThemeWithASizeThatIsNoNumber", false, "32px", "24 24 3 4 2040C0"},
                    ImageCase{"TheDefaultShapeWhereShapesAreOffered", true, "32", "1"}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.label); });

// ---- on sway and phoc: the screen under the pointer

class PointerImageOnScreenTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

// The pointer comes from a terminal (foot: a text beam, which our theme draws
// grey) onto trelin's header: the screen under it shows our theme's default
// image, at the size that suits the output's scale (32 at scale 1; at scale
// 2 the 64 image, at half the scale's pixels a logical point).
TEST_P(PointerImageOnScreenTest, OverTrelinTheDefaultImageAfterATerminalsBeam) {
    const int scale = std::get<1>(GetParam());
    TempHome home;
    ASSERT_TRUE(trelin_test::WriteCursorTheme(home.dir, kTheme, kImages));
    WaylandSession::Options options;
    options.compositor = std::get<0>(GetParam());
    options.scale = scale;
    // sway 1.9 and later draw the images clients ask for by shape (foot's
    // beam, trelin's default) from the compositor's own theme: ours too.
    options.environment = {
        {"XCURSOR_THEME", kTheme}, {"XCURSOR_SIZE", "32"}, {"XCURSOR_PATH", home.dir + "/.icons"}};
    WaylandSession session(options);
    ASSERT_TRUE(session.Ok()) << session.Error();
    trelin_test::WlClient client(session, TRELIN_WL_CLIENT);
    ASSERT_TRUE(client.Ok());
    ASSERT_TRUE(client.Send("window backdrop org.trelin.Backdrop " + trelin_test::TitleHex("backdrop")));
    ASSERT_TRUE(client.Send("move 900 700"));
    const std::map<std::string, std::string> env = {{"HOME", home.dir},
                                                    {"XDG_STATE_HOME", home.dir},
                                                    {"XCURSOR_THEME", kTheme},
                                                    {"XCURSOR_SIZE", "32"},
                                                    {"XCURSOR_PATH", ""}};
    const std::string socket = home.dir + "/foot.sock";
    session.Start({"foot", "--server=" + socket}, {.env = env});
    ASSERT_TRUE(Poll([&] { return std::filesystem::exists(socket); })) << "foot's server did not start";
    session.Start({"footclient", "--server-socket=" + socket, "--title", "beam", "sleep", "600"});
    auto listed = [&](const std::string& title) {
        for (const std::string& line : client.List())
            if (line.rfind(title + " ", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(Poll([&] { return listed("beam"); })) << "footclient's window did not show";
    Process trelin = session.Start({TRELIN_EXECUTABLE}, {.pipeStdout = true, .pipeStderr = true, .env = env});
    // The count of each theme colour around a point (in the output's pixels).
    auto colours = [&](int x, int y) {
        std::map<uint32_t, int> count;
        if (auto p = session.Read(x / scale - 20, y / scale - 20, 80, 80, true))
            for (uint32_t pixel : p->pixels)
                ++count[pixel & 0xFFFFFF];
        return count;
    };
    // Foot is beside the backdrop (sway tiles) or over it (phoc): on the right half of the output. Its beam
    // is the theme's grey. (Positions in the output's pixels.)
    const int footX = 800, footY = 400;
    ASSERT_TRUE(client.Send("move " + std::to_string(footX) + " " + std::to_string(footY)));
    EXPECT_TRUE(Poll([&] { return colours(footX, footY)[0x808080] > 0; })) << "no beam over the terminal";
    // Onto trelin's header row, at (10, 10) on the output.
    const int overX = 40, overY = 15;
    std::map<uint32_t, int> seen;
    ASSERT_TRUE(Poll([&] {
        return waitpid(trelin.pid, nullptr, WNOHANG) == 0 && colours(20, 20).size() > 3;
    })) << "trelin did not show";
    ASSERT_TRUE(client.Send("move " + std::to_string(overX) + " " + std::to_string(overY)));
    const CursorImage want = scale == 1 ? kImages[1] : kImages[3];
    EXPECT_TRUE(Poll([&] {
        seen = colours(overX, overY);
        return seen[want.rgb] >= static_cast<int>(want.size * want.size) * 3 / 4 && seen[0x808080] == 0;
    })) << "of the default image: "
        << seen[want.rgb] << " pixels, of the beam: " << seen[0x808080];
    trelin_test::Stop(trelin);
}

INSTANTIATE_TEST_SUITE_P(Compositors, PointerImageOnScreenTest,
                         testing::Combine(testing::Values("sway", "phoc"), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                             return std::string(std::get<0>(info.param)) + "AtScale" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
