// The window server's private calls over the sim desktop: token lists,
// window descriptions from untrusted titles, window actions.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "deskbar_misc.h"
#include "kit/looper.h"
#include "kit/roster.h"
#include "sim_fixture.h"

namespace {

using platform::sim::Sim;

// The tests release the blocks from get_token_list and get_window_info with free, so a unique_ptr
// to one needs this deleter; its default, delete, would not match.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Info = std::unique_ptr<window_info, FreeDeleter>;
using Tokens = std::unique_ptr<int32, FreeDeleter>;

class WindowServer : public platform::sim::SimTest {};

TEST_F(WindowServer, TokensComeFrontMostFirstForThatTeamOnly) {
    int32 a = Sim().AddTeam("/apps/A");
    int32 b = Sim().AddTeam("/apps/B");
    int32 a1 = Sim().AddWindow(a, "a1");
    int32 b1 = Sim().AddWindow(b, "b1");
    int32 a2 = Sim().AddWindow(a, "a2");
    // Starts at a value no list can have, so the check on 2 shows that the call filled it in.
    int32 count = -1;
    Tokens tokens(get_token_list(a, &count));
    ASSERT_EQ(count, 2);
    // A window added later stands in front of the earlier ones, so a2 comes before a1.
    EXPECT_EQ(tokens.get()[0], a2);
    EXPECT_EQ(tokens.get()[1], a1);

    // The list given is front to back and includes the other team's b1, which has to be left out
    // without disturbing the order of a1 and a2.
    Sim().SetStacking({a1, b1, a2});
    tokens.reset(get_token_list(a, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(tokens.get()[0], a1);
    EXPECT_EQ(tokens.get()[1], a2);
}

// A team id that owns no window: one nobody has, the one a freshly constructed app_info holds, and
// a negative one.
struct NoTokensCase {
    const char* what;
    team_id team;
};

class NoTokens : public WindowServer, public ::testing::WithParamInterface<NoTokensCase> {};

TEST_P(NoTokens, ATeamWithoutWindowsGivesZeroTokensInABlockThatCanBeFreed) {
    // Another team does have a window, so a call that ignored the team would return one token
    // instead of none.
    Sim().AddWindow(Sim().AddTeam("/apps/Other"), "other");
    int32 count = 77;
    int32* tokens = get_token_list(GetParam().team, &count);
    EXPECT_EQ(count, 0) << GetParam().what;
    // Even with no tokens the caller gets a real block, which it has to free like any other.
    EXPECT_NE(tokens, nullptr);
    std::free(tokens);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoTokens,
                         ::testing::Values(NoTokensCase{"unknown team", 31337},
                                           NoTokensCase{"constructed app_info", app_info().team},
                                           NoTokensCase{"negative", -2147483647}));

TEST_F(WindowServer, DescribesTheWindowWithEveryFieldMapped) {
    int32 team = Sim().AddTeam("/apps/A");
    // The last two arguments make the window hidden and minimised, so both start out true and can
    // be seen to change below.
    int32 token = Sim().AddWindow(team, "Document 1", 1026, true, true);
    Info info(get_window_info(token));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->team, team);
    EXPECT_EQ(info->id, token);
    EXPECT_EQ(info->w_type, 1026u);
    // Only the sign is checked: above 0 means hidden, 0 or below means visible.
    EXPECT_GT(info->show_hide_level, 0);
    EXPECT_TRUE(info->is_mini);
    EXPECT_STREQ(info->name, "Document 1");

    Sim().SetHidden(token, false);
    Sim().SetMinimized(token, false);
    Sim().SetType(token, 0);
    Sim().SetTitle(token, "Renamed");
    // The description is asked for again after the changes; reset frees the first block once the
    // new one is there.
    info.reset(get_window_info(token));
    ASSERT_NE(info, nullptr);
    EXPECT_LE(info->show_hide_level, 0);
    EXPECT_FALSE(info->is_mini);
    EXPECT_EQ(info->w_type, 0u);
    EXPECT_STREQ(info->name, "Renamed");
}

// Titles are std::string, so they can carry NUL bytes and bytes that are not UTF-8; expected is
// what is left when the name is read as a C string.
struct TitleCase {
    const char* what;
    std::string title;
    std::string expected;
};

class Titles : public WindowServer, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, SurviveAsCStringsInABlockSizedForThem) {
    int32 token = Sim().AddWindow(Sim().AddTeam("/apps/T"), GetParam().title);
    Info info(get_window_info(token));
    ASSERT_NE(info, nullptr) << GetParam().what;
    // Reading the whole title stays inside the block (ASan checks it).
    size_t length = std::strlen(info->name);
    EXPECT_EQ(length, GetParam().expected.size()) << GetParam().what;
    EXPECT_EQ(std::string(info->name, length), GetParam().expected) << GetParam().what;
}

// The cap is 65536 bytes. In the last case 65535 letters and a two byte character make 65537; a
// cut at the cap would split the character, so it is dropped whole and 65535 remain. The inner NUL
// case passes the length 10 explicitly, as the literal would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Titles,
    ::testing::Values(TitleCase{"empty", "", ""}, TitleCase{"one byte", "x", "x"},
                      TitleCase{"1000 bytes", std::string(1000, 'w'), std::string(1000, 'w')},
                      TitleCase{"inner NUL", std::string("left\0right", 10), "left"},
                      TitleCase{"invalid UTF-8 kept as bytes", "\xff\xfe title \xc3", "\xff\xfe title \xc3"},
                      TitleCase{"beyond the cap", std::string(70000, 'a'), std::string(65536, 'a')},
                      TitleCase{"cap inside a character", std::string(65535, 'a') + "\xc3\xa9",
                                std::string(65535, 'a')}));

// Null is expected for a window that was removed, for a token of -1, and for a window whose team
// was removed.
TEST_F(WindowServer, AVanishedWindowGivesNull) {
    int32 token = Sim().AddWindow(Sim().AddTeam("/apps/A"), "going");
    Sim().RemoveWindow(token);
    EXPECT_EQ(get_window_info(token), nullptr);
    EXPECT_EQ(get_window_info(-1), nullptr);
    int32 team = Sim().AddTeam("/apps/B");
    int32 other = Sim().AddWindow(team, "with its team");
    Sim().RemoveTeam(team);
    EXPECT_EQ(get_window_info(other), nullptr);
}

// Collects the team of each activation notice, in order of arrival. The vector is filled on the
// looper's thread, so the test reads it after WaitUntilIdle.
class ActivationCounter : public BLooper {
public:
    void MessageReceived(BMessage* m) override {
        int32 team;
        if (m->what == B_SOME_APP_ACTIVATED && m->FindInt32("be:team", &team) == B_OK)
            teams.push_back(team);
    }
    std::vector<int32> teams;
};

TEST_F(WindowServer, BringToFrontRaisesUnminimisesAndActivatesTheTeam) {
    int32 a = Sim().AddTeam("/apps/A");
    int32 b = Sim().AddTeam("/apps/B");
    // a1 starts minimised and behind a2, with the other team active, so each of the three effects
    // has something to change.
    int32 a1 = Sim().AddWindow(a, "a1", 0, false, true);
    Sim().AddWindow(b, "b1");
    Sim().AddWindow(a, "a2");
    Sim().Activate(b);
    // A looper that has been run deletes itself when it quits, so it is created with new and ended
    // with Quit.
    auto* watcher = new ActivationCounter;
    watcher->Run();
    be_roster->StartWatching(BMessenger(watcher));

    EXPECT_EQ(do_window_action(a1, B_BRING_TO_FRONT, BRect(0, 0, 10, 10), false), B_OK);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    int32 count = 0;
    Tokens tokens(get_token_list(a, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(tokens.get()[0], a1);
    Info info(get_window_info(a1));
    EXPECT_FALSE(info->is_mini);
    EXPECT_EQ(platform::TheDesktop().Windows().ActiveTeam(), a);
    // The team active when watching started, then the one brought forward.
    EXPECT_EQ(watcher->teams, (std::vector<int32>{b, a}));
    // size is an ASSERT because the next lines index the first entry.
    ASSERT_EQ(Sim().Actions().size(), 1u);
    EXPECT_EQ(Sim().Actions()[0].token, a1);
    EXPECT_EQ(Sim().Actions()[0].action, 1);

    // Its team is active already: no new notice.
    do_window_action(a1, B_BRING_TO_FRONT, BRect(0, 0, 10, 10), false);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(watcher->teams.size(), 2u);
    // Stopped while the looper still exists, since the messenger is made from its pointer.
    be_roster->StopWatching(BMessenger(watcher));
    watcher->Quit();
}

// An action, the status it must return, whether the window ends up minimised, and how many actions
// the desktop has recorded. A refused action, 2 or -1, returns B_BAD_VALUE and leaves no record.
struct ActionCase {
    int32 action;
    status_t expected;
    bool minimised;
    size_t recorded;
};

class Actions : public WindowServer, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(Actions, DoWindowActionDoesWhatItIsAskedOrRefuses) {
    int32 token = Sim().AddWindow(Sim().AddTeam("/apps/A"), "w");
    EXPECT_EQ(do_window_action(token, GetParam().action, BRect(0, 0, 10, 10), false), GetParam().expected);
    Info info(get_window_info(token));
    EXPECT_EQ(info->is_mini, GetParam().minimised);
    EXPECT_EQ(Sim().Actions().size(), GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(Cases, Actions,
                         ::testing::Values(ActionCase{B_MINIMIZE_WINDOW, B_OK, true, 1},
                                           ActionCase{B_BRING_TO_FRONT, B_OK, false, 1},
                                           ActionCase{2, B_BAD_VALUE, false, 0},
                                           ActionCase{-1, B_BAD_VALUE, false, 0}));

// No window has this token, yet the call returns B_OK and the request is recorded. With no window
// there is no team to bring forward, so the active team stays unset.
TEST_F(WindowServer, ActionsOnAVanishedWindowAreRecordedAndHarmless) {
    EXPECT_EQ(do_window_action(424242, B_BRING_TO_FRONT, BRect(0, 0, 10, 10), false), B_OK);
    EXPECT_EQ(platform::TheDesktop().Windows().ActiveTeam(), std::nullopt);
    EXPECT_EQ(Sim().Actions().size(), 1u);
}

}  // namespace
