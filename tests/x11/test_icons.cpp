// Icons that come from files (the theme folders, read through cairo) and the
// /proc parsing behind teams: no X server needed.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "icons.h"
#include "teams.h"

namespace {

using platform::x11::StartTimeFromStat;
using platform::x11::ThemeIcon;

class ThemeIconTest : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/trelin-icons-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        Mkdirs(root_ + "/icons/hicolor/22x22/apps");
        Mkdirs(root_ + "/icons/hicolor/48x48/apps");
        Mkdirs(root_ + "/pixmaps");
        Png(root_ + "/icons/hicolor/22x22/apps/tool.png", 22, 0.0, 0.0, 1.0, 1.0);
        Png(root_ + "/icons/hicolor/48x48/apps/tool.png", 48, 1.0, 0.0, 0.0, 1.0);
        Png(root_ + "/pixmaps/legacy.png", 32, 0.0, 1.0, 0.0, 0.5);
    }
    void TearDown() override { (void)!system(("rm -rf '" + root_ + "'").c_str()); }
    static void Mkdirs(const std::string& path) { (void)!system(("mkdir -p '" + path + "'").c_str()); }
    static void Png(const std::string& path, int side, double r, double g, double b, double a) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(s);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, r, g, b, a);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
    }
    std::optional<platform::ArgbImage> Find(const std::string& exe) {
        return ThemeIcon(exe, root_ + "/icons", root_ + "/pixmaps");
    }
    std::string root_;
};

TEST_F(ThemeIconTest, SmallestThemeSizeFirstThenPixmaps) {
    auto tool = Find("/usr/bin/tool");
    ASSERT_TRUE(tool.has_value());
    EXPECT_EQ(tool->width, 22);
    EXPECT_EQ(tool->pixels[0], 0xFF0000FFu);
    // A bare name (from WM_CLASS) finds the same; half alpha comes back unpremultiplied.
    auto legacy = Find("legacy");
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(legacy->width, 32);
    EXPECT_EQ(legacy->pixels[0] >> 24, 0x80u);
    EXPECT_GE((legacy->pixels[0] >> 8) & 0xFF, 0xFEu);
}

TEST_F(ThemeIconTest, NamesThatCouldEscapeFindNothing) {
    for (const char* name : {"", "/", "..", ".", "/usr/bin/..", "/usr/bin/", "missing"})
        EXPECT_FALSE(Find(name).has_value()) << name;
}

TEST(GenericIcon, IsASixteenSquareWithTransparentCorners) {
    auto icon = platform::x11::GenericIcon();
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.pixels.size(), 256u);
    EXPECT_EQ(icon.pixels[0] >> 24, 0u);
    EXPECT_EQ(icon.pixels[8 * 16 + 8] >> 24, 0xFFu);
}

TEST(StartTime, FieldTwentyTwoCountedFromTheLastParenthesis) {
    struct Case {
        std::string stat;
        std::optional<uint64_t> start;
    };
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
    const std::vector<Case> cases{
        {"123 (xterm)" + tail, 987654},
        {"123 (a) b (c d)" + tail, 987654},  // a command that looks like more fields
        {"123 (x) (y)" + tail, 987654},
        {"123 (x) S 1 2", std::nullopt},
        {"no parenthesis", std::nullopt},
        {"", std::nullopt},
        {"1 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 12ab", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartTimeFromStat(c.stat), c.start) << c.stat;
    EXPECT_TRUE(platform::x11::ProcessStartTime(getpid()).has_value());
    EXPECT_FALSE(platform::x11::ProcessStartTime(-1).has_value());
}

TEST(Teams, OnePerProcessLifetimeAndPerConnection) {
    platform::x11::TeamRegistry teams;
    const int32_t me = teams.ForProcess(getpid());
    EXPECT_EQ(teams.ForProcess(getpid()), me);
    const int32_t conn = teams.ForConnection(0x400000);
    EXPECT_NE(conn, me);
    EXPECT_EQ(teams.ForConnection(0x400000), conn);
    EXPECT_NE(teams.ForConnection(0x600000), conn);
    teams.NoteClassName(conn, "../../Odd/Name");
    EXPECT_EQ(teams.ExecutableOf(conn), "Name");
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    ASSERT_GT(n, 0);
    EXPECT_EQ(teams.ExecutableOf(me), std::string(exe, static_cast<size_t>(n)));
}

}  // namespace
