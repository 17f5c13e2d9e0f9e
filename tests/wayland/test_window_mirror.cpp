// The window mirror any window-list source feeds, fed by hand: teams per key,
// each with the identity it was made with, the token order, activation
// notices, dialogs, minimised, and titles and keys of any bytes; and the
// wlroots state array as the mirror's flags.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "utf8.h"
#include "window_mirror.h"
#include "wlr/wlr_states.h"

namespace {

using platform::AppIdentity;
using platform::kDialogType;
using platform::kOwnTeam;
using platform::kTitleMaxBytes;
using platform::WindowFlags;
using platform::WindowMirror;

WindowFlags Activated() {
    WindowFlags flags;
    flags.activated = true;
    return flags;
}

// The identity a source would give a key: its name marks whose it is.
AppIdentity IdentityOf(const std::string& key, const std::string& name) {
    AppIdentity identity;
    identity.appId = key;
    identity.name = name;
    return identity;
}

class MirrorTest : public testing::Test {
protected:
    // A toplevel announced and described in one group.
    int32_t Open(const std::string& appId, const std::string& title, bool activated = false) {
        const int32_t token = mirror_.Add();
        mirror_.SetTeamKey(token, appId);
        mirror_.SetTitle(token, title);
        if (activated)
            mirror_.SetFlags(token, Activated());
        notice_ = mirror_.Done(token, IdentityOf(appId, "exe-" + appId));
        return token;
    }
    void Activate(int32_t token) {
        mirror_.SetFlags(token, Activated());
        notice_ = mirror_.Done(token, IdentityOf("unused", "unused"));
    }
    void Deactivate(int32_t token) {
        mirror_.SetFlags(token, WindowFlags{});
        notice_ = mirror_.Done(token, IdentityOf("unused", "unused"));
    }
    int32_t TeamOf(int32_t token) { return mirror_.Describe(token)->team; }

    WindowMirror mirror_;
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
    EXPECT_EQ(mirror_.NameOf(TeamOf(a)), "exe-org.example.Edit");
    EXPECT_EQ(mirror_.NameOf(TeamOf(d)), "");
    EXPECT_EQ(mirror_.IdentityOf(TeamOf(c))->appId, "org.example.View");
    EXPECT_EQ(mirror_.IdentityOf(TeamOf(d))->appId, "") << "no key: an empty identity";
    EXPECT_EQ(mirror_.NameOf(kOwnTeam), "trelin");
}

// Two applications whose entries run one launcher have one name: each team
// still has its own identity, the one it was made with, whichever came first.
TEST_F(MirrorTest, TeamsOfOneNameKeepTheirOwnIdentities) {
    for (bool calculatorFirst : {true, false}) {
        WindowMirror mirror;
        auto open = [&](const std::string& key, const std::string& icon) {
            const int32_t token = mirror.Add();
            mirror.SetTeamKey(token, key);
            AppIdentity identity = IdentityOf(key, "flatpak");
            identity.entryIcon = icon;
            EXPECT_TRUE(mirror.StartsTeam(token));
            (void)mirror.Done(token, identity);
            return mirror.Describe(token)->team;
        };
        const int32_t calculator = calculatorFirst ? open("org.example.Calc", "calc") : -1;
        const int32_t browser = open("org.example.Browser", "browser");
        const int32_t calc = calculatorFirst ? calculator : open("org.example.Calc", "calc");
        EXPECT_NE(calc, browser);
        EXPECT_EQ(mirror.IdentityOf(calc)->entryIcon, "calc");
        EXPECT_EQ(mirror.IdentityOf(browser)->entryIcon, "browser");
        EXPECT_EQ(mirror.IdentityOf(browser)->appId, "org.example.Browser");
        // A second window of a known key joins its team, whatever identity it is offered.
        const int32_t again = mirror.Add();
        mirror.SetTeamKey(again, "org.example.Browser");
        EXPECT_FALSE(mirror.StartsTeam(again));
        (void)mirror.Done(again, IdentityOf("org.example.Browser", "another"));
        EXPECT_EQ(mirror.Describe(again)->team, browser);
        EXPECT_EQ(mirror.IdentityOf(browser)->entryIcon, "browser");
    }
}

TEST_F(MirrorTest, TeamIdsAreNeverHandedOutAgain) {
    const int32_t a = Open("app", "one");
    const int32_t first = TeamOf(a);
    mirror_.Closed(a);
    EXPECT_FALSE(mirror_.NameOf(first).has_value());
    EXPECT_FALSE(mirror_.IdentityOf(first).has_value());
    const int32_t b = Open("app", "one again");
    EXPECT_NE(TeamOf(b), first);
    EXPECT_EQ(mirror_.TeamCount(), 1u);
}

TEST_F(MirrorTest, AToplevelIsListedOnlyAfterItsFirstDone) {
    const int32_t token = mirror_.Add();
    mirror_.SetTitle(token, "pending");
    EXPECT_FALSE(mirror_.Describe(token).has_value());
    (void)mirror_.Done(token);
    ASSERT_TRUE(mirror_.Describe(token).has_value());
    EXPECT_EQ(mirror_.Describe(token)->title, "pending");
    mirror_.SetTitle(token, "changed");
    EXPECT_EQ(mirror_.Describe(token)->title, "pending");
    (void)mirror_.Done(token);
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
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{b, c, a, d}));
    mirror_.Closed(b);
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{c, a, d}));
    EXPECT_TRUE(mirror_.TokensOf(team + 1000).empty());
}

// A source that knows the stacking order (KWin's) tells it: then the front-most
// window comes first whatever was activated last, and windows the order does
// not name come after, in order of appearance.
TEST_F(MirrorTest, OnceAStackingOrderIsToldTokensRunFrontFirst) {
    const int32_t a = Open("app", "a");
    const int32_t b = Open("app", "b");
    const int32_t c = Open("app", "c");
    const int32_t other = Open("other", "o");
    const int32_t team = TeamOf(a);
    Activate(a);
    mirror_.SetStacking({b, other, a, c});
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{c, a, b}));
    // A window raised without being activated, a new one not yet stacked, a
    // token that names nothing.
    const int32_t d = Open("app", "d");
    mirror_.SetStacking({c, 9999, a, b});
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{b, a, c, d}));
    Activate(c);
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{b, a, c, d}));
    mirror_.Closed(a);
    EXPECT_EQ(mirror_.TokensOf(team), (std::vector<int32_t>{b, c, d}));
    EXPECT_EQ(mirror_.TokensOf(TeamOf(other)), (std::vector<int32_t>{other}));
}

// The mirror keeps each team's order and answers a pulse's descriptions at
// a cursor: after every kind of change, what it answers is what a mirror
// told the same things and asked for the first time answers.
void OpenIn(WindowMirror& m, const char* key, const char* title) {
    const int32_t token = m.Add();
    m.SetTeamKey(token, key);
    m.SetTitle(token, title);
    m.Done(token, IdentityOf(key, key));
}

void FlagsOf(WindowMirror& m, int32_t token, bool activated, bool minimized) {
    WindowFlags f;
    f.activated = activated;
    f.minimized = minimized;
    m.SetFlags(token, f);
    m.Done(token);
}

void Retitle(WindowMirror& m, int32_t token, const char* title) {
    m.SetTitle(token, title);
    m.Done(token);
}

// What a pulse asks: a team's tokens, then each one's description, in order.
std::vector<std::string> Pulse(const WindowMirror& m, int32_t team) {
    std::vector<std::string> answers;
    std::vector<int32_t> tokens;
    m.TokensInto(team, &tokens);
    platform::WindowDescription d;
    for (int32_t token : tokens) {
        if (!m.DescribeInto(token, &d)) {
            answers.push_back(std::to_string(token) + " not described");
            continue;
        }
        answers.push_back(std::to_string(d.token) + " " + d.title + " team " + std::to_string(d.team) +
                          (d.minimized ? " minimised" : ""));
    }
    return answers;
}

// The mirror keeps each team's order and answers a pulse's descriptions at
// a cursor: after every kind of change, what it answers is what a mirror
// told the same things and asked for the first time answers.
TEST(MirrorOrders, KeptOrdersAndDescriptionsFollowEveryChange) {
    using Step = void (*)(WindowMirror&);
    const Step steps[] = {
        [](WindowMirror& m) { OpenIn(m, "app", "one"); },
        [](WindowMirror& m) { OpenIn(m, "app", "two"); },
        [](WindowMirror& m) { OpenIn(m, "other", "three"); },
        [](WindowMirror& m) { OpenIn(m, "app", "four"); },
        [](WindowMirror& m) { FlagsOf(m, 2, true, false); },   // activated
        [](WindowMirror& m) { FlagsOf(m, 2, false, false); },  // and no longer
        [](WindowMirror& m) { Retitle(m, 4, "four, renamed"); },
        [](WindowMirror& m) { FlagsOf(m, 1, false, true); },  // minimised
        [](WindowMirror& m) { FlagsOf(m, 4, true, false); },
        [](WindowMirror& m) {
            m.SetTeamKey(3, "app");  // joins the other team
            m.Done(3);
        },
        [](WindowMirror& m) { m.Closed(2); },
        [](WindowMirror& m) { m.Add(); },  // not listed yet
        [](WindowMirror& m) {
            m.SetStacking({4, 1, 3});
        },
        [](WindowMirror& m) { Retitle(m, 1, "one, renamed"); },
        [](WindowMirror& m) {
            m.SetStacking({3, 4, 1});
        },
        [](WindowMirror& m) { m.Closed(3); },
        [](WindowMirror& m) { OpenIn(m, "app", "five"); },
    };
    WindowMirror kept;
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i](kept);
        WindowMirror fresh;
        for (size_t j = 0; j <= i; ++j)
            steps[j](fresh);
        std::vector<int32_t> teams;
        for (int32_t token : fresh.AllTokens())
            teams.push_back(fresh.Describe(token)->team);
        for (const int32_t team : teams) {
            const std::vector<std::string> expected = Pulse(fresh, team);
            EXPECT_EQ(Pulse(kept, team), expected) << "after step " << i << ", team " << team;
            EXPECT_EQ(Pulse(kept, team), expected) << "asked again after step " << i;
        }
    }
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
    EXPECT_FALSE(notice_) << "the same team again";
    Deactivate(b);
    Activate(c);
    EXPECT_EQ(notice_, TeamOf(c));
    // A title change of the activated toplevel is no new activation.
    mirror_.SetTitle(c, "c2");
    mirror_.SetFlags(c, Activated());
    EXPECT_FALSE(mirror_.Done(c));
}

TEST_F(MirrorTest, AnAppIdChangeMovesTheToplevelToAnotherTeam) {
    const int32_t a = Open("first", "a", true);
    const int32_t before = TeamOf(a);
    mirror_.SetTeamKey(a, "second");
    EXPECT_TRUE(mirror_.StartsTeam(a));
    notice_ = mirror_.Done(a, IdentityOf("second", "exe-second"));
    EXPECT_NE(TeamOf(a), before);
    EXPECT_EQ(notice_, TeamOf(a)) << "the activated toplevel's team is now another";
    EXPECT_EQ(mirror_.TeamCount(), 1u);
    EXPECT_EQ(mirror_.NameOf(TeamOf(a)), "exe-second");
}

TEST_F(MirrorTest, ParentsMakeDialogsAndStatesMinimise) {
    const int32_t a = Open("app", "main");
    mirror_.SetHasParent(a, true);
    mirror_.SetMinimized(a, true);
    (void)mirror_.Done(a);
    EXPECT_EQ(mirror_.Describe(a)->type, kDialogType);
    EXPECT_TRUE(mirror_.Describe(a)->minimized);
    EXPECT_TRUE(mirror_.Minimized(a));
    mirror_.SetHasParent(a, false);
    mirror_.SetMinimized(a, false);
    (void)mirror_.Done(a);
    EXPECT_EQ(mirror_.Describe(a)->type, 0u);
    EXPECT_FALSE(mirror_.Describe(a)->minimized);
}

TEST(WlrStates, OnlyTheKnownValuesCountWhereverTheyStand) {
    using platform::wayland::FlagsOfWlrStates;
    using platform::wayland::kWlrStateActivated;
    using platform::wayland::kWlrStateMinimized;
    const uint32_t minimised[] = {77, kWlrStateMinimized, 0xFFFFFFFF};
    WindowFlags f = FlagsOfWlrStates(minimised, 3, true);
    EXPECT_TRUE(f.minimized);
    EXPECT_FALSE(f.activated);
    EXPECT_TRUE(f.hasParent);
    const uint32_t both[] = {kWlrStateActivated, 0, 3, kWlrStateMinimized};
    f = FlagsOfWlrStates(both, 4, false);
    EXPECT_TRUE(f.minimized && f.activated);
    EXPECT_FALSE(f.hasParent);
    const uint32_t neither[] = {0, 3, 4, 0xFFFFFFFF};
    f = FlagsOfWlrStates(neither, 4, false);
    EXPECT_FALSE(f.minimized || f.activated);
    f = FlagsOfWlrStates(nullptr, 0, false);
    EXPECT_FALSE(f.minimized || f.activated);
}

TEST_F(MirrorTest, EventsForAClosedOrUnknownHandleAreIgnored) {
    const int32_t a = Open("app", "a");
    mirror_.Closed(a);
    mirror_.SetTitle(a, "late");
    mirror_.SetFlags(a, Activated());
    EXPECT_FALSE(mirror_.StartsTeam(a));
    EXPECT_FALSE(mirror_.Done(a));
    mirror_.Closed(a);
    mirror_.Closed(12345);
    EXPECT_FALSE(mirror_.Describe(a).has_value());
    EXPECT_EQ(mirror_.HandleCount(), 0u);
    EXPECT_EQ(mirror_.TeamCount(), 0u);
}

TEST_F(MirrorTest, AThousandToplevelsComeAndGoWithoutATrace) {
    std::vector<int32_t> tokens;
    for (int i = 0; i < 1000; ++i)
        tokens.push_back(Open(i % 2 ? "app-" + std::to_string(i % 7) : "", std::to_string(i), i % 3 == 0));
    EXPECT_EQ(mirror_.HandleCount(), 1000u);
    for (int32_t t : tokens)
        mirror_.Closed(t);
    EXPECT_EQ(mirror_.HandleCount(), 0u);
    EXPECT_EQ(mirror_.TeamCount(), 0u);
}

struct TitleCase {
    const char* label;
    std::string bytes;
    std::string kept;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.label;
}

class MirrorTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(MirrorTitleTest, TitlesAreKeptAsValidUtf8) {
    WindowMirror mirror;
    const int32_t t = mirror.Add();
    mirror.SetTitle(t, GetParam().bytes);
    mirror.SetTeamKey(t, GetParam().bytes);
    (void)mirror.Done(t);
    const std::string title = mirror.Describe(t)->title;
    EXPECT_EQ(title, GetParam().kept);
    EXPECT_TRUE(platform::IsValidUtf8(title.data(), title.size()));
    EXPECT_LE(title.size(), kTitleMaxBytes);
}

const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kLong(5000, 'x');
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
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 5), 3u);
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 3), 3u);
    EXPECT_EQ(platform::Utf8PrefixLength(euros, 2), 0u);
    EXPECT_EQ(platform::MakeValidUtf8(std::string("a\0b", 3), 10), "ab");
}

}  // namespace

namespace {

// ---- the memory a burst of windows used, given back after it

struct ReturnCase {
    const char* label;
    // The number of windows after each change, and when (ms from the start).
    std::vector<std::pair<size_t, int>> counts;
    size_t returns;
};
void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.label;
}

class FreedMemoryReturnTest : public testing::TestWithParam<ReturnCase> {};

TEST_P(FreedMemoryReturnTest, ReturnsOnlyAfterTheCountFellFarEnoughFromItsHighestAndOnceMoreLater) {
    const ReturnCase& c = GetParam();
    platform::FreedMemoryReturn freed;
    const auto start = platform::FreedMemoryReturn::Clock::now();
    for (const auto& [count, ms] : c.counts)
        freed.Count(count, start + std::chrono::milliseconds(ms));
    EXPECT_EQ(freed.Returns(), c.returns);
}

// One change a millisecond, from 1 up to `high` and down to 0.
std::vector<std::pair<size_t, int>> UpThenDown(size_t high) {
    std::vector<std::pair<size_t, int>> counts;
    int ms = 0;
    for (size_t n = 1; n <= high; ++n)
        counts.emplace_back(n, ms++);
    for (size_t n = high; n-- > 0;)
        counts.emplace_back(n, ms++);
    return counts;
}

// Opening and closing 40 at a time around `around` windows, once a second.
std::vector<std::pair<size_t, int>> Churn(size_t around, int times) {
    std::vector<std::pair<size_t, int>> counts;
    for (int i = 0; i < times; ++i) {
        counts.emplace_back(around + 40, i * 1000);
        counts.emplace_back(around, i * 1000 + 500);
    }
    return counts;
}

std::vector<std::pair<size_t, int>> With(std::vector<std::pair<size_t, int>> counts,
                                         std::pair<size_t, int> more) {
    counts.push_back(more);
    return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreedMemoryReturnTest,
    testing::Values(
        ReturnCase{"NothingYet", {}, 0}, ReturnCase{"AFallOfSixtyThree", {{63, 0}, {0, 1}}, 0},
        ReturnCase{"AFallOfSixtyFour", {{64, 0}, {0, 1}}, 1},
        // Three times more: at the first calls 2 s on, 4 s after that, 8 s
        // after that; not before, and no more.
        ReturnCase{
            "AFallOfSixtyFourThenSettled",
            {{64, 0}, {0, 1}, {0, 1999}, {0, 2001}, {0, 5000}, {0, 6001}, {0, 14000}, {0, 14001}, {0, 60000}},
            4},
        // 2000 up, then down: at 1936, 1872, ... 16 (31 times); the last 16 stay
        // until the first settling return, 2 s after the last one.
        ReturnCase{"ABurstOf2000OpenedAndClosed", UpThenDown(2000), 31},
        ReturnCase{"ABurstOf2000OpenedClosedAndSettled", With(UpThenDown(2000), {0, 9000}), 32},
        // Opening and closing 40 at a time around 100 windows, a thousand times: never.
        ReturnCase{"ChurnWithinTheBand", Churn(100, 1000), 0},
        // The highest counts again after each return.
        ReturnCase{"FallRiseFall", {{200, 0}, {136, 1}, {190, 2}, {126, 3}}, 2}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.label); });

}  // namespace
