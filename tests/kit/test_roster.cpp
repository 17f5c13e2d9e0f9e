// BRoster over the sim desktop: activation notices to watchers, the active
// team, running applications and signatures.
#include <vector>

#include "kit/looper.h"
#include "kit/roster.h"
#include "sim_fixture.h"

namespace {

using platform::sim::Sim;

// The team starts at -1, so a notice whose team field could not be read does not pass for a real
// team. The two results have no starting value, because MessageReceived sets both before it stores
// the notice.
struct Notice {
    int32 team = -1;
    std::string path;
    std::string leaf;
    status_t teamResult, refResult;
};

// Its looper's thread fills the list without a lock, so a test reads it only after WaitUntilIdle
// has returned. The tests create it with new and end it with Quit, which also frees it, so the
// pointer must not be used afterwards.
class Watcher : public BLooper {
public:
    void MessageReceived(BMessage* m) override {
        // Other messages are passed over, so the size of the list is a count of activations.
        if (m->what != B_SOME_APP_ACTIVATED)
            return;
        Notice n;
        entry_ref ref;
        // The results are stored instead of checked here, so that the assertions run on the test's
        // own thread.
        n.teamResult = m->FindInt32("be:team", &n.team);
        n.refResult = m->FindRef("be:ref", &ref);
        n.path = ref.Path();
        n.leaf = ref.name;
        notices.push_back(n);
    }
    std::vector<Notice> notices;
};

class Roster : public platform::sim::SimTest {};

// No team is active when watching starts, so there is no opening notice and the two activations
// give exactly two entries, in the order they were made.
TEST_F(Roster, WatchersGetTeamAndRefOfEachActivationUntilTheyStop) {
    int32 editor = Sim().AddTeam("/apps/Editor");
    int32 shell = Sim().AddTeam("/bin/shell");
    auto* watcher = new Watcher;
    watcher->Run();
    BMessenger target(watcher);
    ASSERT_EQ(be_roster->StartWatching(target, B_REQUEST_ACTIVATED), B_OK);

    Sim().Activate(editor);
    Sim().Activate(shell);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    ASSERT_EQ(watcher->notices.size(), 2u);
    EXPECT_EQ(watcher->notices[0].team, editor);
    EXPECT_EQ(watcher->notices[0].path, "/apps/Editor");
    EXPECT_EQ(watcher->notices[0].leaf, "Editor");
    EXPECT_EQ(watcher->notices[1].team, shell);
    EXPECT_EQ(watcher->notices[1].leaf, "shell");
    for (const Notice& n : watcher->notices) {
        EXPECT_EQ(n.teamResult, B_OK);
        EXPECT_EQ(n.refResult, B_OK);
    }

    // After the stop a third activation must leave the count at 2. A second stop finds no such
    // watcher and reports B_BAD_VALUE.
    ASSERT_EQ(be_roster->StopWatching(target), B_OK);
    Sim().Activate(editor);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(watcher->notices.size(), 2u);
    EXPECT_EQ(be_roster->StopWatching(target), B_BAD_VALUE);
    watcher->Quit();
}

// Starting to watch tells the new watcher, in one notice, which application
// is active already, unless none is or it is this process itself.
struct StartCase {
    const char* name;
    int active;  // 0: none, 1: another application, 2: this process
    // A second StartWatching with the same target succeeds but must add neither a second opening
    // notice nor a second copy of later ones.
    bool watchTwice;
};

class RosterStart : public Roster, public testing::WithParamInterface<StartCase> {};

TEST_P(RosterStart, TellsTheNewWatcherOfTheActiveApplicationOnce) {
    const StartCase& c = GetParam();
    int32 editor = Sim().AddTeam("/apps/Editor");
    if (c.active == 1)
        Sim().Activate(editor);
    if (c.active == 2)
        Sim().Activate(Sim().OwnTeam());
    // The activation has to settle before the watcher exists; otherwise it could arrive as an
    // ordinary change and hide a missing opening notice.
    ASSERT_TRUE(Sim().WaitUntilIdle());
    auto* watcher = new Watcher;
    watcher->Run();
    BMessenger target(watcher);
    ASSERT_EQ(be_roster->StartWatching(target, B_REQUEST_ACTIVATED), B_OK);
    if (c.watchTwice) {
        ASSERT_EQ(be_roster->StartWatching(target, B_REQUEST_ACTIVATED), B_OK);
    }
    ASSERT_TRUE(Sim().WaitUntilIdle());
    if (c.active == 1) {
        ASSERT_EQ(watcher->notices.size(), 1u);
        EXPECT_EQ(watcher->notices[0].team, editor);
        EXPECT_EQ(watcher->notices[0].path, "/apps/Editor");
        EXPECT_EQ(watcher->notices[0].refResult, B_OK);
    } else {
        EXPECT_TRUE(watcher->notices.empty());
    }
    // Changes follow as before, after the first notice.
    int32 shell = Sim().AddTeam("/bin/shell");
    Sim().Activate(shell);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    // This has to be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(watcher->notices.empty());
    EXPECT_EQ(watcher->notices.back().team, shell);
    // With another application active the count is one opening notice plus one change, 2. In the
    // other cases it is the change alone, 1.
    EXPECT_EQ(watcher->notices.size(), c.active == 1 ? 2u : 1u);
    be_roster->StopWatching(target);
    watcher->Quit();
}

// The name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Active, RosterStart,
                         testing::Values(StartCase{"None", 0, false}, StartCase{"Another", 1, false},
                                         StartCase{"AnotherWatchedTwice", 1, true},
                                         StartCase{"ThisProcess", 2, false}),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(Roster, ATeamWithoutAKnownExecutableComesWithAnEmptyRef) {
    auto* watcher = new Watcher;
    watcher->Run();
    be_roster->StartWatching(BMessenger(watcher));
    Sim().Activate(987654);  // no such team
    ASSERT_TRUE(Sim().WaitUntilIdle());
    ASSERT_EQ(watcher->notices.size(), 1u);
    EXPECT_EQ(watcher->notices[0].team, 987654);
    // The ref is present in the message though it is empty, so a receiver has to look at the path,
    // not at the result of FindRef, to learn that the executable is unknown.
    EXPECT_EQ(watcher->notices[0].refResult, B_OK);
    EXPECT_EQ(watcher->notices[0].path, "");
    EXPECT_EQ(watcher->notices[0].leaf, "");
    be_roster->StopWatching(BMessenger(watcher));
    watcher->Quit();
}

TEST_F(Roster, AWatcherThatIsGoneIsDroppedAndOthersStillHear) {
    auto* gone = new Watcher;
    auto* alive = new Watcher;
    gone->Run();
    alive->Run();
    // The messenger is made while the looper still lives, and kept to name the same target after
    // Quit.
    BMessenger goneTarget(gone);
    be_roster->StartWatching(goneTarget);
    be_roster->StartWatching(BMessenger(alive));
    gone->Quit();
    Sim().Activate(Sim().AddTeam("/apps/A"));
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(alive->notices.size(), 1u);
    EXPECT_EQ(be_roster->StopWatching(goneTarget), B_BAD_VALUE);  // already dropped
    be_roster->StopWatching(BMessenger(alive));
    alive->Quit();
}

TEST_F(Roster, ActiveAppInfoFollowsTheDesktopAndIsUntouchedWhenNoneIsActive) {
    app_info info;
    // 4242 is a mark: if it is still there after the B_ERROR, the call wrote nothing to the team.
    info.team = 4242;
    EXPECT_EQ(be_roster->GetActiveAppInfo(&info), B_ERROR);
    EXPECT_EQ(info.team, 4242);

    int32 team = Sim().AddTeam("/apps/Mail");
    Sim().Activate(team);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(be_roster->GetActiveAppInfo(&info), B_OK);
    EXPECT_EQ(info.team, team);
    EXPECT_STREQ(info.ref.name, "Mail");

    // Removing the active team leaves none active. The answer is expected at once, with no wait,
    // and a new app_info keeps the -1 it was constructed with.
    Sim().RemoveTeam(team);
    app_info after;
    EXPECT_EQ(be_roster->GetActiveAppInfo(&after), B_ERROR);
    EXPECT_EQ(after.team, -1);
}

struct RunningCase {
    bool known;
    status_t expected;
};

class RunningAppInfo : public platform::sim::SimTest, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(RunningAppInfo, GivesTheExecutableOrLeavesTheInfoAsConstructed) {
    // 55555 was not added to the desktop, so the lookup must fail with B_BAD_TEAM_ID and leave the
    // team at -1 and the name empty.
    int32 team = GetParam().known ? Sim().AddTeam("/usr/bin/terminal") : 55555;
    app_info info;
    EXPECT_EQ(be_roster->GetRunningAppInfo(team, &info), GetParam().expected);
    if (GetParam().known) {
        EXPECT_EQ(info.team, team);
        EXPECT_EQ(info.ref.Path(), "/usr/bin/terminal");
        EXPECT_STREQ(info.ref.name, "terminal");
    } else {
        EXPECT_EQ(info.team, -1);
        EXPECT_STREQ(info.ref.name, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunningAppInfo,
                         ::testing::Values(RunningCase{true, B_OK}, RunningCase{false, B_BAD_TEAM_ID}));

// The test does not add this team itself; the roster must know it from the start. A signature that
// no application has gives B_ERROR.
TEST_F(Roster, TheOwnTeamIsRunningAsTheProgram) {
    app_info info;
    ASSERT_EQ(be_roster->GetRunningAppInfo(Sim().OwnTeam(), &info), B_OK);
    EXPECT_STREQ(info.ref.name, "trelin");
    EXPECT_EQ(be_roster->TeamFor("application/x-vnd.nobody"), B_ERROR);
}

}  // namespace
