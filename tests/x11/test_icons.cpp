// The /proc parsing behind teams: no X server needed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "teams.h"

namespace {

using platform::x11::StartTimeFromStat;

TEST(StartTime, FieldTwentyTwoCountedFromTheLastParenthesis) {
    struct Case {
        std::string stat;
        std::optional<uint64_t> start;
    };
    // Counting the state letter S as field 3, the numbers 1 to 18 fill fields 4 to 21, so 987654
    // lands on field 22.
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
    // Input that stops before field 22 gives no value, and neither does 12ab in that place: digits
    // followed by letters are refused whole, not read as 12.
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
    // Process and connection teams come from one registry, so their numbers must differ.
    const int32_t conn = teams.ForConnection(0x400000);
    EXPECT_NE(conn, me);
    EXPECT_EQ(teams.ForConnection(0x400000), conn);
    EXPECT_NE(teams.ForConnection(0x600000), conn);
    // The class name stands in for an executable here, cut to what follows its last slash.
    teams.NoteClassName(conn, "../../Odd/Name");
    EXPECT_EQ(teams.ExecutableOf(conn), "Name");
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the returned length bounds the string.
    EXPECT_EQ(teams.ExecutableOf(me), std::string(exe, static_cast<size_t>(n)));
}

}  // namespace
