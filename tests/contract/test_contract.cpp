// The checks every window-list source passes, on whichever desktop the
// driver linked beside them puts its applications (contract_driver.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contract_driver.h"
#include "utf8.h"

namespace trelin_contract {

using platform::WindowDescription;

// The longest title a source hands over, on every desktop.
constexpr size_t kTitleCap = 4096;

void Contract::SetUp() {
    driver_ = GetParam().make();
    std::string why;
    const bool started = driver_->Start(&why);
    if (!started)
        driver_.reset();  // no source to stop listening to
    ASSERT_TRUE(started) << GetParam().name << ": " << why;
    Windows().SetRosterListener(&notices_);
}

void Contract::TearDown() {
    if (driver_)
        Windows().SetRosterListener(nullptr);
    driver_.reset();
}

int32_t Contract::TeamOf(int32_t token) {
    std::optional<WindowDescription> d;
    EXPECT_TRUE(Until([&] { return (d = Windows().Describe(token)).has_value(); })) << "token " << token;
    return d ? d->team : -1;
}

namespace {

bool Holds(const std::vector<int32_t>& tokens, int32_t token) {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

std::vector<int32_t> Sorted(std::vector<int32_t> tokens) {
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

}  // namespace

// A new application's windows are one team, not ours and not another
// application's; activated, it becomes the active team, and the notice names
// it and its executable once per change.
TEST_P(Contract, ATeamAppearsAndBecomesActive) {
    const int one = driver_->StartApp("org.trelin.One");
    const int two = driver_->StartApp("org.trelin.Two");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    const int32_t alpha = driver_->OpenWindow(one, "alpha");
    const int32_t beta = driver_->OpenWindow(one, "beta");
    const int32_t gamma = driver_->OpenWindow(two, "gamma");
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    ASSERT_GE(gamma, 0);
    const int32_t teamOne = TeamOf(alpha);
    const int32_t teamTwo = TeamOf(gamma);
    EXPECT_EQ(TeamOf(beta), teamOne);
    EXPECT_NE(teamOne, teamTwo);
    EXPECT_NE(teamOne, Windows().OwnTeam());
    EXPECT_NE(teamTwo, Windows().OwnTeam());
    EXPECT_TRUE(Until([&] { return Sorted(Windows().TokensOf(teamOne)) == Sorted({alpha, beta}); }));
    EXPECT_EQ(Windows().TokensOf(teamTwo), std::vector<int32_t>{gamma});
    EXPECT_TRUE(Windows().TokensOf(123456).empty()) << "a team nobody has";
    EXPECT_FALSE(Windows().ExecutableOf(123456).has_value());

    auto lastNotice = [&] {
        const auto seen = notices_.Seen();
        return seen.empty() ? -1 : seen.back().team;
    };
    ASSERT_TRUE(driver_->Activate(alpha));
    EXPECT_TRUE(Until([&] { return Windows().ActiveTeam() == teamOne && lastNotice() == teamOne; }));
    ASSERT_TRUE(driver_->Activate(beta));  // the same team: no second notice
    ASSERT_TRUE(driver_->Activate(gamma));
    EXPECT_TRUE(Until([&] { return Windows().ActiveTeam() == teamTwo && lastNotice() == teamTwo; }));
    ASSERT_TRUE(driver_->Activate(alpha));
    EXPECT_TRUE(Until([&] { return Windows().ActiveTeam() == teamOne && lastNotice() == teamOne; }));

    const auto seen = notices_.Seen();
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i].team, seen[i - 1].team) << "a notice for the team already active, at " << i;
    for (const platform::Activation& notice : seen) {
        EXPECT_NE(notice.team, Windows().OwnTeam());
        EXPECT_EQ(notice.executable, Windows().ExecutableOf(notice.team).value_or(""))
            << "the notice names what ExecutableOf names";
    }
}

// A team's windows are listed front first by the desktop's rule, whichever
// was activated last in front.
TEST_P(Contract, ItsWindowsListFrontFirst) {
    const int app = driver_->StartApp("org.trelin.One");
    ASSERT_GE(app, 0);
    std::vector<int32_t> windows;
    for (const char* title : {"first", "second", "third"})
        windows.push_back(driver_->OpenWindow(app, title));
    ASSERT_FALSE(Holds(windows, -1));
    const int32_t team = TeamOf(windows[0]);
    for (int32_t token : windows)
        ASSERT_TRUE(driver_->Activate(token));
    for (size_t pick : {0, 2, 1, 0}) {
        ASSERT_TRUE(driver_->Activate(windows[pick]));
        std::vector<int32_t> listed;
        EXPECT_TRUE(Until([&] {
            listed = Windows().TokensOf(team);
            return !listed.empty() && listed.front() == windows[pick] &&
                   listed == driver_->FrontFirst(windows);
        })) << "after activating window "
            << pick << ": listed " << testing::PrintToString(listed) << ", the desktop says "
            << testing::PrintToString(driver_->FrontFirst(windows));
    }
}

TEST_P(Contract, ATitleChanges) {
    const int app = driver_->StartApp("org.trelin.One");
    ASSERT_GE(app, 0);
    const int32_t w = driver_->OpenWindow(app, "before");
    const int32_t other = driver_->OpenWindow(app, "other");
    ASSERT_GE(w, 0);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(Until([&] {
        auto d = Windows().Describe(w);
        return d && d->title == "before";
    }));
    for (const std::string title : {"after", "after, once more", ""}) {
        ASSERT_TRUE(driver_->SetTitle(w, title));
        EXPECT_TRUE(Until([&] {
            auto d = Windows().Describe(w);
            return d && d->title == title;
        })) << "'"
            << title << "' never showed";
    }
    EXPECT_EQ(Windows().Describe(other)->title, "other") << "another window's title moved";
}

// A closed window is described no more and leaves its team's list; actions
// on its token do nothing, and the next window gets a token of its own.
TEST_P(Contract, AWindowCloses) {
    const int app = driver_->StartApp("org.trelin.One");
    ASSERT_GE(app, 0);
    const int32_t stays = driver_->OpenWindow(app, "stays");
    const int32_t goes = driver_->OpenWindow(app, "goes");
    ASSERT_GE(stays, 0);
    ASSERT_GE(goes, 0);
    const int32_t team = TeamOf(goes);
    ASSERT_TRUE(driver_->Close(goes));
    EXPECT_TRUE(
        Until([&] { return !Windows().Describe(goes) && Windows().TokensOf(team) == std::vector{stays}; }));
    Windows().BringToFront(goes, {});
    Windows().Minimize(goes, {});
    const int32_t next = driver_->OpenWindow(app, "next");
    ASSERT_GE(next, 0);
    EXPECT_NE(next, goes) << "a token handed out again";
    Windows().BringToFront(next, {});
    EXPECT_TRUE(Until([&] { return driver_->IsActive(next); }));
    ASSERT_TRUE(driver_->Close(stays));
    ASSERT_TRUE(driver_->Close(next));
    EXPECT_TRUE(Until([&] { return Windows().TokensOf(team).empty(); }));
}

// BringToFront activates the window on the desktop, makes its team the active
// one, and puts it first in its team's list.
TEST_P(Contract, BringToFrontActivates) {
    const int one = driver_->StartApp("org.trelin.One");
    const int two = driver_->StartApp("org.trelin.Two");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    const int32_t alpha = driver_->OpenWindow(one, "alpha");
    const int32_t beta = driver_->OpenWindow(one, "beta");
    const int32_t gamma = driver_->OpenWindow(two, "gamma");
    ASSERT_FALSE(Holds({alpha, beta, gamma}, -1));
    const int32_t teamOne = TeamOf(alpha);
    const int32_t teamTwo = TeamOf(gamma);
    for (int32_t token : {alpha, gamma, beta, alpha}) {
        Windows().BringToFront(token, {});
        const int32_t team = token == gamma ? teamTwo : teamOne;
        EXPECT_TRUE(Until([&] {
            const auto listed = Windows().TokensOf(team);
            return driver_->IsActive(token) && Windows().ActiveTeam() == team && !listed.empty() &&
                   listed.front() == token;
        })) << "token "
            << token;
        EXPECT_TRUE(Until([&] {
            const auto seen = notices_.Seen();
            return !seen.empty() && seen.back().team == team;
        }));
    }
}

// Where the desktop minimises, Minimize minimises and BringToFront restores
// the window before it activates it.
TEST_P(Contract, BringToFrontUnminimises) {
    if (!driver_->Minimises())
        GTEST_SKIP() << GetParam().name << " has no minimised state";
    const int app = driver_->StartApp("org.trelin.One");
    ASSERT_GE(app, 0);
    const int32_t a = driver_->OpenWindow(app, "alpha");
    const int32_t b = driver_->OpenWindow(app, "beta");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(driver_->Activate(b));
    for (int round = 0; round < 2; ++round) {
        Windows().Minimize(a, {});
        EXPECT_TRUE(Until([&] {
            auto d = Windows().Describe(a);
            return driver_->IsMinimised(a) && d && d->minimized;
        })) << "round "
            << round;
        Windows().BringToFront(a, {});
        EXPECT_TRUE(Until([&] {
            auto d = Windows().Describe(a);
            return driver_->IsActive(a) && !driver_->IsMinimised(a) && d && !d->minimized;
        })) << "round "
            << round;
    }
    // A window that is not minimised is only activated.
    Windows().BringToFront(b, {});
    EXPECT_TRUE(Until([&] { return driver_->IsActive(b) && !driver_->IsMinimised(b); }));
    EXPECT_FALSE(driver_->IsMinimised(a));
}

// Titles another program set, of any bytes and length, are handed over as
// valid UTF-8 of at most the cap; a valid one is kept, cut on a character
// boundary where it is longer than the cap. (What becomes of invalid bytes is
// the desktop's own rule: X11 takes the other name, Wayland repairs them.)
TEST_P(Contract, HostileTitlesComeThroughBoundedAndValid) {
    if (!driver_->RepairsTitles())
        GTEST_SKIP() << GetParam().name << " hands titles over as they were set";
    if (!driver_->PassesAnyTitle())
        GTEST_SKIP() << GetParam().name << " disconnects a client whose title is not UTF-8: "
                     << "the runs on our compositor carry these cases";
    const size_t longest = driver_->LongestTitle();
    std::string euros;
    while (euros.size() + 3 <= std::min(longest, kTitleCap + 8))
        euros += "\xE2\x82\xAC";
    struct Case {
        const char* name;
        std::string title;
    };
    const std::vector<Case> cases{
        {"invalid bytes", "bad \xC0\xAF\xFF title"},
        {"the longest", "L" + std::string(longest - 1, 't')},
        {"euros up to the cap or past it", euros},
        {"every byte invalid", "i" + std::string(std::min(longest, kTitleCap) - 1, '\xFF')},
        {"a cut character", "cut \xE2\x82"},
        {"controls", "tab\tnew\nline"},
        {"a lone surrogate", "s \xED\xA0\x80"},
    };
    auto safe = [](const std::string& title) {
        return platform::IsValidUtf8(title.data(), title.size()) && title.size() <= kTitleCap;
    };
    const int app = driver_->StartApp("org.trelin.Bad");
    ASSERT_GE(app, 0);
    int round = 0;
    for (const Case& c : cases) {
        const int32_t w = driver_->OpenWindow(app, c.title);
        ASSERT_GE(w, 0) << c.name;
        const bool valid = platform::IsValidUtf8(c.title.data(), c.title.size());
        // A valid title is awaited, not only the window: a desktop may list a
        // window before its title reaches the source (GNOME Shell at times
        // does). An invalid one may rightly come through empty.
        std::optional<WindowDescription> d;
        ASSERT_TRUE(Until([&] {
            return (d = Windows().Describe(w)).has_value() && (!valid || !d->title.empty());
        })) << c.name;
        EXPECT_TRUE(safe(d->title)) << c.name << ": " << d->title.size() << " bytes";
        const bool rewritten = std::string(c.name) == "controls" && !driver_->KeepsControls();
        if (valid && !rewritten) {
            EXPECT_EQ(c.title.rfind(d->title, 0), 0u) << c.name << ": not what was set, nor its start";
            EXPECT_GE(d->title.size(), std::min(c.title.size(), kTitleCap - 3)) << c.name;
        }
        // Changed to more hostile bytes, then to a plain title: safe all along.
        ASSERT_TRUE(driver_->SetTitle(w, ("\xFF" + c.title).substr(0, longest)));
        ASSERT_TRUE(driver_->SetTitle(w, "plain " + std::to_string(++round)));
        bool alwaysSafe = true;
        EXPECT_TRUE(Until([&] {
            auto now = Windows().Describe(w);
            alwaysSafe = alwaysSafe && now && safe(now->title);
            return now && now->title == "plain " + std::to_string(round);
        })) << c.name;
        EXPECT_TRUE(alwaysSafe) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, Contract, testing::ValuesIn(ContractKinds()), KindName);

}  // namespace trelin_contract
