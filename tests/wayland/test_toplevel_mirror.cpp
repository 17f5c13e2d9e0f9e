// The Wayland desktop's mirror of foreign toplevels, fed events by hand: teams
// per app id, the token order, activation notices, dialogs, minimised, and
// titles and app ids of any bytes.
#include <gtest/gtest.h>

#include <string>

#include "toplevel_mirror.h"
#include "utf8.h"

namespace {

using platform::wayland::kDialogType;
using platform::wayland::kOwnTeam;
using platform::wayland::kStateActivated;
using platform::wayland::kStateMinimized;
using platform::wayland::kTitleMaxBytes;
using platform::wayland::ToplevelMirror;

// Drives a ToplevelMirror by hand and compares what its queries answer with what the events should
// have produced. Setters describe a token, and Done closes the group and returns the team to
// announce, if any. The fixture's helpers bundle these steps and keep that answer in notice_,
// while tests that need to look between a setter and Done, or pass odd values, call the mirror
// directly, which leaves notice_ as it was unless they assign it. The parameterised cases then
// feed raw bytes as titles, and the last test checks the UTF-8 functions on their own.
class MirrorTest : public testing::Test {
protected:
    // A toplevel announced and described in one group.
    int32_t Open(const std::string& appId, const std::string& title, bool activated = false) {
        const int32_t token = mirror_.Add();
        mirror_.SetAppId(token, appId);
        mirror_.SetTitle(token, title);
        if (activated)
            mirror_.SetStates(token, &kStateActivated, 1);
        // The executable is derived from the app id, so "app" gives "exe-app"; without an app id
        // it is empty, which lets a test tell which toplevel a team's executable came from.
        notice_ = mirror_.Done(token, appId.empty() ? "" : "exe-" + appId);
        return token;
    }
    void Activate(int32_t token) {
        mirror_.SetStates(token, &kStateActivated, 1);
        notice_ = mirror_.Done(token, "");
    }
    void Deactivate(int32_t token) {
        // SetStates takes the whole set of states, not a change to it, so an empty list is what
        // clears the activation.
        mirror_.SetStates(token, nullptr, 0);
        notice_ = mirror_.Done(token, "");
    }
    // Dereferences without a check, so the token must have had its first Done and must not be
    // closed yet.
    int32_t TeamOf(int32_t token) { return mirror_.Describe(token)->team; }

    // GoogleTest builds a new fixture for each test, so tokens, teams and the last announced team
    // never carry over from one test to another.
    ToplevelMirror mirror_;
    std::optional<int32_t> notice_;
};

TEST_F(MirrorTest, OneTeamPerAppIdAndOneForEachToplevelWithout) {
    const int32_t a = Open("org.example.Edit", "one");
    const int32_t b = Open("org.example.Edit", "two");
    const int32_t c = Open("org.example.View", "three");
    const int32_t d = Open("", "no app id");
    const int32_t e = Open("", "no app id either");
    EXPECT_EQ(TeamOf(a), TeamOf(b));
    EXPECT_NE(TeamOf(a), TeamOf(c));
    EXPECT_NE(TeamOf(d), TeamOf(e));
    EXPECT_NE(TeamOf(d), TeamOf(a));
    EXPECT_NE(TeamOf(a), kOwnTeam);
    EXPECT_EQ(mirror_.ExecutableOf(TeamOf(a)), "exe-org.example.Edit");
    EXPECT_EQ(mirror_.ExecutableOf(TeamOf(d)), "");
    EXPECT_EQ(mirror_.AppIdOf(TeamOf(c)), "org.example.View");
    EXPECT_EQ(mirror_.AppIdOf(TeamOf(d)), "");
    // An unknown team gives no value, whereas a known team without an app id gives an empty
    // string; callers can tell the two apart.
    EXPECT_FALSE(mirror_.AppIdOf(-5).has_value());
}

TEST_F(MirrorTest, TeamIdsAreNeverHandedOutAgain) {
    const int32_t a = Open("app", "one");
    const int32_t first = TeamOf(a);
    mirror_.Closed(a);
    // Closing the only toplevel of a team removes the team as well, so its old id no longer
    // answers.
    EXPECT_FALSE(mirror_.ExecutableOf(first).has_value());
    const int32_t b = Open("app", "one again");
    EXPECT_NE(TeamOf(b), first);
    EXPECT_EQ(mirror_.TeamCount(), 1u);
}

TEST_F(MirrorTest, AToplevelIsListedOnlyAfterItsFirstDone) {
    const int32_t token = mirror_.Add();
    mirror_.SetTitle(token, "pending");
    EXPECT_FALSE(mirror_.Describe(token).has_value());
    (void)mirror_.Done(token, "");
    ASSERT_TRUE(mirror_.Describe(token).has_value());
    EXPECT_EQ(mirror_.Describe(token)->title, "pending");
    mirror_.SetTitle(token, "changed");
    // Once a toplevel is listed, a new title still waits for the next Done, so readers never see
    // half of a group.
    EXPECT_EQ(mirror_.Describe(token)->title, "pending");
    (void)mirror_.Done(token, "");
    EXPECT_EQ(mirror_.Describe(token)->title, "changed");
}

TEST_F(MirrorTest, TokensRunFromTheMostRecentlyActivatedThenInOrderOfAppearance) {
    const int32_t a = Open("app", "a");
    const int32_t b = Open("app", "b");
    const int32_t c = Open("app", "c");
    const int32_t d = Open("app", "d");
    const int32_t team = TeamOf(a);
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{a, b, c, d}));
    Activate(c);
    Deactivate(c);
    Activate(b);
    // c was activated first and b after it, so b leads and c follows, keeping its place although
    // it was deactivated; a and d were never activated and stay in order of appearance.
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{b, c, a, d}));
    mirror_.Closed(b);
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{c, a, d}));
    EXPECT_TRUE(mirror_.TokensOf(team + 1000).empty());
}

TEST_F(MirrorTest, AnActivationNoticeComesOnlyWhenTheTeamChanges) {
    const int32_t a = Open("one", "a");
    const int32_t b = Open("one", "b");
    const int32_t c = Open("two", "c");
    Activate(a);
    EXPECT_EQ(notice_, TeamOf(a));
    EXPECT_EQ(mirror_.ActiveTeam(), TeamOf(a));
    Deactivate(a);
    EXPECT_FALSE(notice_);
    Activate(b);
    // The last announced team outlives the deactivation of a, so b, which shares the app id "one",
    // brings nothing new.
    EXPECT_FALSE(notice_) << "the same team again";
    Deactivate(b);
    Activate(c);
    EXPECT_EQ(notice_, TeamOf(c));
    // A title change of the activated toplevel is no new activation.
    mirror_.SetTitle(c, "c2");
    // The activated state is sent again with the new title, as a repeated state must not count as
    // a fresh activation.
    mirror_.SetStates(c, &kStateActivated, 1);
    EXPECT_FALSE(mirror_.Done(c, ""));
}

TEST_F(MirrorTest, AnAppIdChangeMovesTheToplevelToAnotherTeam) {
    const int32_t a = Open("first", "a", true);
    const int32_t before = TeamOf(a);
    mirror_.SetAppId(a, "second");
    notice_ = mirror_.Done(a, "second");
    EXPECT_NE(TeamOf(a), before);
    EXPECT_EQ(notice_, TeamOf(a)) << "the activated toplevel's team is now another";
    // The toplevel was the only member of its first team, so that team goes as the new one comes
    // and the count stays at 1.
    EXPECT_EQ(mirror_.TeamCount(), 1u);
}

TEST_F(MirrorTest, ParentsMakeDialogsAndStatesMinimise) {
    const int32_t a = Open("app", "main");
    mirror_.SetParent(a, true);
    // The two values after the minimised state stand for states the mirror does not know; they
    // must neither fail nor hide the one it does.
    const uint32_t states[] = {kStateMinimized, 77, 0xFFFFFFFF};
    mirror_.SetStates(a, states, 3);
    (void)mirror_.Done(a, "");
    EXPECT_EQ(mirror_.Describe(a)->type, kDialogType);
    EXPECT_TRUE(mirror_.Describe(a)->minimized);
    EXPECT_TRUE(mirror_.Minimized(a));
    mirror_.SetParent(a, false);
    mirror_.SetStates(a, nullptr, 0);
    (void)mirror_.Done(a, "");
    EXPECT_EQ(mirror_.Describe(a)->type, 0u);
    EXPECT_FALSE(mirror_.Describe(a)->minimized);
}

TEST_F(MirrorTest, EventsForAClosedOrUnknownHandleAreIgnored) {
    const int32_t a = Open("app", "a");
    mirror_.Closed(a);
    mirror_.SetTitle(a, "late");
    mirror_.SetStates(a, &kStateActivated, 1);
    EXPECT_FALSE(mirror_.Done(a, ""));
    // A second close of the same token, and the close of one never handed out, must both leave the
    // counts at zero.
    mirror_.Closed(a);
    mirror_.Closed(12345);
    EXPECT_FALSE(mirror_.Describe(a).has_value());
    EXPECT_EQ(mirror_.HandleCount(), 0u);
    EXPECT_EQ(mirror_.TeamCount(), 0u);
}

TEST_F(MirrorTest, AThousandToplevelsComeAndGoWithoutATrace) {
    std::vector<int32_t> tokens;
    // Odd numbers share the seven app ids app-0 to app-6 and even ones have none, so shared teams
    // and single ones are both torn down. Every third toplevel opens activated and is never
    // deactivated before it closes.
    for (int i = 0; i < 1000; ++i)
        tokens.push_back(Open(i % 2 ? "app-" + std::to_string(i % 7) : "", std::to_string(i), i % 3 == 0));
    EXPECT_EQ(mirror_.HandleCount(), 1000u);
    for (int32_t t : tokens)
        mirror_.Closed(t);
    EXPECT_EQ(mirror_.HandleCount(), 0u);
    EXPECT_EQ(mirror_.TeamCount(), 0u);
}

struct TitleCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores.
    const char* label;
    std::string bytes;
    std::string kept;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.label;
}

class MirrorTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(MirrorTitleTest, TitlesAreKeptAsValidUtf8) {
    ToplevelMirror mirror;
    const int32_t t = mirror.Add();
    mirror.SetTitle(t, GetParam().bytes);
    mirror.SetAppId(t, GetParam().bytes);
    (void)mirror.Done(t, "");
    const std::string title = mirror.Describe(t)->title;
    EXPECT_EQ(title, GetParam().kept);
    EXPECT_TRUE(platform::IsValidUtf8(title.data(), title.size()));
    EXPECT_LE(title.size(), kTitleMaxBytes);
}

// U+FFFD in UTF-8. The cases expect one for each bad byte, not one for each broken sequence: the
// surrogate's three bytes give three, and the truncated tail's two bytes give two.
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kLong(5000, 'x');
// 2000 characters of three bytes make 6000 bytes. The expected title is cut at kTitleMaxBytes / 3
// * 3, where the integer division rounds down to whole characters, so a limit that falls inside a
// character drops all of it.
const std::string kLongEuro = [] {
    std::string s;
    for (int i = 0; i < 2000; ++i)
        s += "\xE2\x82\xAC";
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Bytes, MirrorTitleTest,
    testing::Values(TitleCase{"plain", "hello", "hello"}, TitleCase{"empty", "", ""},
                    TitleCase{"accented", "caf\xC3\xA9", "caf\xC3\xA9"},
                    TitleCase{"latin1", "caf\xE9", "caf" + kReplacement},
                    TitleCase{"lone_continuation", "a\x80z", "a" + kReplacement + "z"},
                    TitleCase{"overlong", "\xC0\xAF", kReplacement + kReplacement},
                    TitleCase{"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
                    TitleCase{"truncated_tail", "ok\xE2\x82", "ok" + kReplacement + kReplacement},
                    TitleCase{"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                    TitleCase{"long_ascii", kLong, std::string(kTitleMaxBytes, 'x')},
                    TitleCase{"long_euros", kLongEuro, kLongEuro.substr(0, kTitleMaxBytes / 3 * 3)}),
    [](const testing::TestParamInfo<TitleCase>& info) { return info.param.label; });

TEST(Utf8, PrefixesNeverEndInsideACharacter) {
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC";
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 6), 6u);
    // Five bytes hold one whole character and two bytes of the next, so the prefix steps back to
    // 3; with a limit of 2 not even the first fits and the result is 0.
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 5), 3u);
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 3), 3u);
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 2), 0u);
    // The explicit length of 3 keeps the NUL inside the input, which a plain literal would end at;
    // the NUL is dropped, not replaced.
    EXPECT_EQ(platform::MakeValidUtf8(std::string("a\0b", 3), 10), "ab");
}

}  // namespace
