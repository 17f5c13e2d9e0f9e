// IconCache on the sim desktop: the trace of misses and hits, newest-entry
// eviction, teams that are not running, deleting every bitmap exactly once,
// and the debug file the module creates at start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "icon_cache.h"
#include "kit_testing.h"
#include "sim_desktop.h"
#include "sim_fixture.h"
#include "src/palette.h"
#include "test_helpers.h"

extern char** environ;

namespace {

using platform::ArgbImage;
using platform::sim::Sim;
using platform::testing::LiveBitmapCount;

using trelin_test::PrintTo;

ArgbImage Solid(uint32_t argb) {
    return {16, 16, std::vector<uint32_t>(256, argb)};
}

// The lines GetItemIndex prints when it passes over `n` entries.
std::string Counters(int n) {
    std::string lines;
    for (int i = 1; i <= n; i++)
        lines += std::to_string(i) + "\n";
    return lines;
}

// One request, with what it printed.
struct Answer {
    BBitmap* bitmap;
    std::string trace;
};

Answer Ask(IconCache& cache, team_id team) {
    testing::internal::CaptureStdout();
    BBitmap* bitmap = cache.GetAppIcon(team);
    return {bitmap, testing::internal::GetCapturedStdout()};
}

// True when every pixel of a 16 x 16 B_CMAP8 bitmap holds `index`.
bool AllPixels(const BBitmap* bitmap, uint8 index) {
    if (bitmap == nullptr || bitmap->Width() != 16 || bitmap->Height() != 16 ||
        bitmap->ColorSpace() != B_CMAP8)
        return false;
    const auto* bits = static_cast<const uint8*>(bitmap->Bits());
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            if (bits[y * bitmap->BytesPerRow() + x] != index)
                return false;
        }
    }
    return true;
}

class IconCacheTest : public platform::sim::SimTest {
protected:
    // Adds `n` running teams, each with its own executable and a solid icon.
    std::vector<team_id> AddTeams(int n) {
        std::vector<team_id> teams;
        for (int k = 0; k < n; k++) {
            const uint32_t rgb = kColours[size_t(k) % std::size(kColours)];
            teams.push_back(Sim().AddTeam("/apps/App" + std::to_string(k), Solid(0xff000000 | rgb)));
        }
        return teams;
    }
    static constexpr uint32_t kColours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff};
};

// The first request for a team misses after passing every entry; the second
// hits after passing the entries ahead of it, with the same bitmap.
class FirstAndSecondRequest : public IconCacheTest, public testing::WithParamInterface<int> {};

TEST_P(FirstAndSecondRequest, MissLoadsThenHitReturnsTheSameBitmap) {
    const int cachedBefore = GetParam();
    std::vector<team_id> teams = AddTeams(cachedBefore + 1);
    IconCache cache(10);
    for (int k = 0; k < cachedBefore; k++)
        Ask(cache, teams[size_t(k)]);
    const team_id team = teams.back();
    const int64_t live = LiveBitmapCount();

    const Answer first = Ask(cache, team);
    EXPECT_EQ(first.trace, Counters(cachedBefore) + "Cache miss\n");
    ASSERT_NE(first.bitmap, nullptr);
    EXPECT_EQ(LiveBitmapCount(), live + 1);
    const uint32_t rgb = kColours[size_t(cachedBefore) % std::size(kColours)];
    EXPECT_TRUE(AllPixels(first.bitmap, platform::NearestPaletteIndex(rgb)));

    const Answer second = Ask(cache, team);
    EXPECT_EQ(second.trace, Counters(cachedBefore) + "Cache Hit\n");
    EXPECT_EQ(second.bitmap, first.bitmap);
    EXPECT_EQ(LiveBitmapCount(), live + 1);

    if (cachedBefore > 0) {  // the oldest entry is found without a counter
        EXPECT_EQ(Ask(cache, teams[0]).trace, "Cache Hit\n");
    }
}

INSTANTIATE_TEST_SUITE_P(EntriesAhead, FirstAndSecondRequest, testing::Values(0, 1, 4, 9));

TEST_F(IconCacheTest, FullCacheEvictsItsNewestEntry) {
    std::vector<team_id> teams = AddTeams(11);
    IconCache cache(10);
    std::vector<BBitmap*> bitmaps;
    for (int k = 0; k < 10; k++)
        bitmaps.push_back(Ask(cache, teams[size_t(k)]).bitmap);
    const int64_t live = LiveBitmapCount();

    // The eleventh team takes the tenth's place: one bitmap made, one deleted.
    const Answer eleventh = Ask(cache, teams[10]);
    EXPECT_EQ(eleventh.trace, Counters(10) + "Cache miss\n");
    EXPECT_EQ(LiveBitmapCount(), live);

    // The first nine stay, with their own bitmaps; the eleventh sits last.
    for (int k = 0; k < 9; k++) {
        const Answer hit = Ask(cache, teams[size_t(k)]);
        EXPECT_EQ(hit.trace, Counters(k) + "Cache Hit\n") << "team " << k;
        EXPECT_EQ(hit.bitmap, bitmaps[size_t(k)]) << "team " << k;
    }
    const Answer eleventhAgain = Ask(cache, teams[10]);
    EXPECT_EQ(eleventhAgain.trace, Counters(9) + "Cache Hit\n");
    EXPECT_EQ(eleventhAgain.bitmap, eleventh.bitmap);

    // The tenth is gone: asking for it again misses and evicts the eleventh.
    const Answer tenthAgain = Ask(cache, teams[9]);
    EXPECT_EQ(tenthAgain.trace, Counters(10) + "Cache miss\n");
    EXPECT_EQ(LiveBitmapCount(), live);
    EXPECT_EQ(Ask(cache, teams[10]).trace, Counters(10) + "Cache miss\n");
    EXPECT_EQ(Ask(cache, teams[10]).trace, Counters(9) + "Cache Hit\n");
    EXPECT_EQ(LiveBitmapCount(), live);
}

// Teams that name no running application, or one without an icon.
struct AbsentCase {
    const char* label;
    team_id (*team)();
};

class TeamWithoutIcon : public IconCacheTest, public testing::WithParamInterface<AbsentCase> {};

TEST_P(TeamWithoutIcon, IsCachedAndReturnedWithoutAnErrorLine) {
    const team_id team = GetParam().team();
    IconCache cache(10);
    const int64_t live = LiveBitmapCount();
    const Answer first = Ask(cache, team);
    EXPECT_EQ(first.trace, "Cache miss\n");
    ASSERT_NE(first.bitmap, nullptr);
    EXPECT_EQ(LiveBitmapCount(), live + 1);
    EXPECT_TRUE(AllPixels(first.bitmap, B_TRANSPARENT_MAGIC_CMAP8));  // as it was made

    const Answer second = Ask(cache, team);
    EXPECT_EQ(second.trace, "Cache Hit\n");
    EXPECT_EQ(second.bitmap, first.bitmap);
}

INSTANTIATE_TEST_SUITE_P(
    Teams, TeamWithoutIcon,
    testing::Values(AbsentCase{"neverRan", [] { return team_id(987654); }},
                    AbsentCase{"negative", [] { return team_id(-1); }},
                    AbsentCase{"lowest", [] { return team_id(INT32_MIN); }},
                    AbsentCase{"quit",
                               [] {
                                   const team_id team = Sim().AddTeam("/apps/Gone", Solid(0xffff0000));
                                   Sim().RemoveTeam(team);
                                   return team;
                               }},
                    AbsentCase{"noIcon", [] { return team_id(Sim().AddTeam("/apps/Plain")); }}),
    [](const testing::TestParamInfo<AbsentCase>& info) { return std::string(info.param.label); });

// Destroying the cache deletes what it holds, each bitmap once: the live
// count returns exactly to where it was (a second delete would take it lower).
struct LifetimeCase {
    const char* label;
    int32 limit;
    int requests;  // distinct teams, each asked twice
    int held;      // bitmaps alive while the cache lives
};

class Lifetime : public IconCacheTest, public testing::WithParamInterface<LifetimeCase> {};

TEST_P(Lifetime, DestructionDeletesEveryBitmapOnce) {
    const LifetimeCase& c = GetParam();
    std::vector<team_id> teams = AddTeams(c.requests);
    const int64_t before = LiveBitmapCount();
    {
        IconCache cache(c.limit);
        testing::internal::CaptureStdout();
        for (team_id team : teams) {
            cache.GetAppIcon(team);
            cache.GetAppIcon(team);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(LiveBitmapCount(), before + c.held);
    }
    EXPECT_EQ(LiveBitmapCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Lifetime,
                         testing::Values(LifetimeCase{"empty", 10, 0, 0}, LifetimeCase{"one", 10, 1, 1},
                                         LifetimeCase{"full", 10, 10, 10},
                                         LifetimeCase{"afterEvictions", 10, 14, 10},
                                         LifetimeCase{"limitOne", 1, 3, 1}),
                         [](const testing::TestParamInfo<LifetimeCase>& info) {
                             return std::string(info.param.label);
                         });

// A limit below 1 is raised to 1: each new team replaces the only entry.
class LowLimit : public IconCacheTest, public testing::WithParamInterface<int32> {};

TEST_P(LowLimit, HoldsOneEntry) {
    std::vector<team_id> teams = AddTeams(2);
    IconCache cache(GetParam());
    const int64_t before = LiveBitmapCount();
    EXPECT_EQ(Ask(cache, teams[0]).trace, "Cache miss\n");
    EXPECT_EQ(Ask(cache, teams[1]).trace, "1\nCache miss\n");
    EXPECT_EQ(LiveBitmapCount(), before + 1);
    EXPECT_EQ(Ask(cache, teams[1]).trace, "Cache Hit\n");
    EXPECT_EQ(Ask(cache, teams[0]).trace, "1\nCache miss\n");
    EXPECT_EQ(LiveBitmapCount(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, LowLimit, testing::Values(1, 0, -1, INT32_MIN));

// FlushAppIcon drops the entry but not its bitmap, which stays with whoever
// still shows it; here the test deletes it.
TEST_F(IconCacheTest, FlushForgetsTheEntryButLeavesItsBitmap) {
    std::vector<team_id> teams = AddTeams(2);
    IconCache cache(10);
    BBitmap* flushed = Ask(cache, teams[0]).bitmap;
    Ask(cache, teams[1]);
    const int64_t live = LiveBitmapCount();
    testing::internal::CaptureStdout();
    cache.FlushAppIcon(teams[0]);
    cache.FlushAppIcon(987654);  // no entry: nothing happens
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(LiveBitmapCount(), live);
    EXPECT_EQ(Ask(cache, teams[1]).trace, "Cache Hit\n");
    const Answer again = Ask(cache, teams[0]);
    EXPECT_EQ(again.trace, "1\nCache miss\n");
    EXPECT_NE(again.bitmap, flushed);
    delete flushed;
}

// The debug file is opened during static initialisation, before main, so a
// child process of this test program (running no test at all) shows it.
struct DebugFileCase {
    const char* label;
    bool existedBefore;
};

class DebugFile : public testing::TestWithParam<DebugFileCase> {};

TEST_P(DebugFile, IsCreatedOrEmptiedAtStart) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/trelin-icon-cache-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const fs::path file = root + "/trelin/boot/apps/of.icon_cache";
    if (GetParam().existedBefore) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "left over from an earlier run\n";
        fs::permissions(file, fs::perms(0600));
    }

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
        if (std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0)
            env.push_back(*e);
    }
    env.push_back("XDG_STATE_HOME=" + root);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=NoSuchSuite.NoSuchTest";
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const mode_t oldMask = umask(0);  // so that the mode asked for shows whole
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, envp.data());
    umask(oldMask);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    // An existing file keeps its mode; a new one gets the mode asked for.
    EXPECT_EQ(info.st_mode & 0777, GetParam().existedBefore ? 0600u : 0664u);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Start, DebugFile,
                         testing::Values(DebugFileCase{"absent", false}, DebugFileCase{"heldData", true}),
                         [](const testing::TestParamInfo<DebugFileCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
