// The Wayland desktop in this process against a real headless compositor
// (sway or phoc) and the test client: the window list, teams, activation
// notices, window actions read back from the compositor, the cost of a pulse,
// and clients that send what they like.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "utf8.h"
#include "wayland_desktop.h"
#include "wl_session.h"

namespace {

using platform::WindowDescription;
using platform::wayland::WaylandDesktop;
using trelin_test::TitleHex;
using trelin_test::WaylandSession;
using trelin_test::WlClient;

class Notices : public platform::RosterListener {
public:
    void OnActiveTeamChanged(const platform::Activation& activation) override {
        std::lock_guard lock(mutex_);
        teams_.push_back(activation.team);
    }
    std::vector<int32_t> Teams() {
        std::lock_guard lock(mutex_);
        return teams_;
    }

private:
    std::mutex mutex_;
    std::vector<int32_t> teams_;
};

class WaylandDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<WaylandSession>();
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        client_ = std::make_unique<WlClient>(*session_, TRELIN_WL_CLIENT);
        ASSERT_TRUE(client_->Ok());
        std::string error;
        desktop_ = WaylandDesktop::Connect(session_->Socket().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
        desktop_->SetRosterListener(&notices_);
    }
    void TearDown() override {
        if (desktop_)
            desktop_->SetRosterListener(nullptr);
        desktop_.reset();
        client_.reset();
        session_.reset();
    }

    bool WaitFor(const std::function<bool()>& check, double seconds = 20) {
        return trelin_test::WaitUntil(check, seconds, [&] {
            desktop_->WaitForMirror(desktop_->MirrorGeneration(), std::chrono::milliseconds(100));
        });
    }
    std::optional<WindowDescription> Titled(const std::string& title) {
        for (const WindowDescription& d : desktop_->AllToplevels()) {
            if (d.title == title)
                return d;
        }
        return std::nullopt;
    }
    WindowDescription WaitTitled(const std::string& title) {
        std::optional<WindowDescription> d;
        EXPECT_TRUE(WaitFor([&] { return (d = Titled(title)).has_value(); }))
            << "no toplevel titled " << title;
        return d.value_or(WindowDescription{});
    }
    bool Open(const std::string& name, const std::string& appId, const std::string& title,
              const std::string& parent = "") {
        return client_->Send("window " + name + " " + appId + " " + TitleHex(title) + " " + parent);
    }
    // The compositor's own line for a title, as the client reads it back.
    std::string Listed(const std::string& title) {
        for (const std::string& line : client_->List()) {
            if (line.rfind(title + " ", 0) == 0)
                return line;
        }
        return {};
    }
    bool ListedWith(const std::string& title, const std::string& state) {
        return Listed(title).find(" " + state) != std::string::npos;
    }

    std::unique_ptr<WaylandSession> session_;
    std::unique_ptr<WlClient> client_;
    std::unique_ptr<WaylandDesktop> desktop_;
    Notices notices_;
};

TEST_F(WaylandDesktopTest, ListsToplevelsWithTeamsPerAppIdAndDialogs) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta", "a"));
    ASSERT_TRUE(Open("c", "org.trelin.Two", "gamma"));
    const WindowDescription a = WaitTitled("alpha");
    const WindowDescription b = WaitTitled("beta");
    const WindowDescription c = WaitTitled("gamma");
    EXPECT_EQ(a.team, b.team);
    EXPECT_NE(a.team, c.team);
    EXPECT_NE(a.team, desktop_->OwnTeam());
    EXPECT_EQ(a.type, 0u);
    EXPECT_EQ(desktop_->ExecutableOf(a.team), "org.trelin.One");
    std::vector<int32_t> tokens = desktop_->TokensOf(a.team);
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(tokens, (std::vector<int32_t>{a.token, b.token}));
}

TEST_F(WaylandDesktopTest, AToplevelWithAParentIsADialog) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta", "a"));
    const WindowDescription a = WaitTitled("alpha");
    if (!WaitFor([&] { return ListedWith("beta", "child"); }, 3))
        GTEST_SKIP() << session_->Compositor() << " reports no parents";
    EXPECT_TRUE(WaitFor([&] { return desktop_->Describe(WaitTitled("beta").token)->type == 1026u; }));
    EXPECT_EQ(desktop_->Describe(a.token)->type, 0u);
}

TEST_F(WaylandDesktopTest, BringToFrontActivatesAndTheTeamIsAnnounced) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("c", "org.trelin.Two", "gamma"));
    const WindowDescription a = WaitTitled("alpha");
    const WindowDescription c = WaitTitled("gamma");
    desktop_->BringToFront(a.token, {});
    ASSERT_TRUE(WaitFor([&] { return ListedWith("alpha", "activated"); })) << Listed("alpha");
    ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveTeam() == a.team; }));
    EXPECT_EQ(desktop_->TokensOf(a.team).front(), a.token);
    desktop_->BringToFront(c.token, {});
    ASSERT_TRUE(WaitFor([&] { return ListedWith("gamma", "activated"); })) << Listed("gamma");
    ASSERT_TRUE(WaitFor([&] { return !notices_.Teams().empty() && notices_.Teams().back() == c.team; }));
    const std::vector<int32_t> teams = notices_.Teams();
    EXPECT_NE(std::find(teams.begin(), teams.end(), a.team), teams.end());
    for (size_t i = 1; i < teams.size(); ++i)
        EXPECT_NE(teams[i], teams[i - 1]) << "a notice for a team that was already active";
}

TEST_F(WaylandDesktopTest, TheMostRecentlyActivatedToplevelComesFirst) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta"));
    ASSERT_TRUE(Open("c", "org.trelin.One", "delta"));
    const WindowDescription a = WaitTitled("alpha");
    const WindowDescription b = WaitTitled("beta");
    for (const WindowDescription& d : {a, b}) {
        desktop_->BringToFront(d.token, {});
        ASSERT_TRUE(WaitFor([&] { return desktop_->TokensOf(d.team).front() == d.token; }));
    }
    const std::vector<int32_t> tokens = desktop_->TokensOf(a.team);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], b.token);
    EXPECT_EQ(tokens[1], a.token);
}

TEST_F(WaylandDesktopTest, MinimiseAndBringToFrontRestores) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("c", "org.trelin.Two", "gamma"));
    const WindowDescription a = WaitTitled("alpha");
    desktop_->Minimize(a.token, {});
    if (!WaitFor([&] { return ListedWith("alpha", "minimized"); }, 3))
        GTEST_SKIP() << session_->Compositor() << " does not minimise toplevels";
    ASSERT_TRUE(WaitFor([&] { return desktop_->Describe(a.token)->minimized; }));
    desktop_->BringToFront(a.token, {});
    ASSERT_TRUE(WaitFor([&] {
        return ListedWith("alpha", "activated") && !ListedWith("alpha", "minimized");
    })) << Listed("alpha");
    EXPECT_TRUE(WaitFor([&] { return !desktop_->Describe(a.token)->minimized; }));
}

TEST_F(WaylandDesktopTest, TitleChangesAndClosedToplevelsReachTheMirror) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    const WindowDescription a = WaitTitled("alpha");
    ASSERT_TRUE(client_->Send("title a " + TitleHex("alpha renamed")));
    EXPECT_TRUE(WaitFor([&] {
        return desktop_->Describe(a.token) && desktop_->Describe(a.token)->title == "alpha renamed";
    }));
    ASSERT_TRUE(client_->Send("close a"));
    EXPECT_TRUE(WaitFor([&] { return !desktop_->Describe(a.token).has_value(); }));
    EXPECT_TRUE(desktop_->TokensOf(a.team).empty());
}

TEST_F(WaylandDesktopTest, ASteadyPulseSendsNoRequestAndWaitsForNoRoundTrip) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta"));
    const WindowDescription a = WaitTitled("alpha");
    WaitTitled("beta");
    constexpr int kPulses = 1000;
    const uint64_t requests = desktop_->RequestCount();
    const uint64_t roundTrips = desktop_->RoundTripCount();
    size_t described = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int pulse = 0; pulse < kPulses; ++pulse)
        for (int32_t token : desktop_->TokensOf(a.team))
            described += desktop_->Describe(token).has_value();
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPulses;
    EXPECT_EQ(described, 2u * kPulses);
    EXPECT_EQ(desktop_->RequestCount(), requests);
    EXPECT_EQ(desktop_->RoundTripCount(), roundTrips);
    std::printf("steady state: 0 requests in %d pulses of 2 toplevels, %.2f us a pulse\n", kPulses, micros);
}

// ---- what other clients may send

TEST_F(WaylandDesktopTest, BadTitlesAndAppIdsGiveSafeDescriptions) {
    const std::string invalid = "bad \xC0\xAF\xFF title";
    const std::string atLimit(4000, 't');  // near libwayland's 4096-byte message limit
    ASSERT_TRUE(Open("bad", "org.trelin.Bad", invalid));
    ASSERT_TRUE(Open("long", "org.trelin.Bad", atLimit));
    ASSERT_TRUE(Open("noid", "-", "no app id"));
    ASSERT_TRUE(Open("emptyid", ".", "empty app id"));
    ASSERT_TRUE(Open("alsonoid", "-", "no app id either"));
    std::optional<WindowDescription> bad;
    ASSERT_TRUE(WaitFor([&] {
        for (const WindowDescription& d : desktop_->AllToplevels())
            if (d.title.rfind("bad ", 0) == 0)
                bad = d;
        return bad.has_value();
    }));
    EXPECT_TRUE(platform::IsValidUtf8(bad->title.data(), bad->title.size())) << bad->title;
    EXPECT_NE(bad->title.find("title"), std::string::npos);
    EXPECT_EQ(WaitTitled(atLimit).title.size(), atLimit.size());
    const WindowDescription noId = WaitTitled("no app id");
    const WindowDescription emptyId = WaitTitled("empty app id");
    const WindowDescription alsoNoId = WaitTitled("no app id either");
    EXPECT_NE(noId.team, alsoNoId.team) << "a toplevel without an app id is its own team";
    EXPECT_NE(noId.team, emptyId.team);
    EXPECT_EQ(desktop_->TokensOf(noId.team), std::vector<int32_t>{noId.token});
    EXPECT_FALSE(desktop_->ExecutableOf(noId.team).has_value());
}

TEST_F(WaylandDesktopTest, AToplevelClosedAtOnceLeavesNothingBehind) {
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(client_->Send("flash f" + std::to_string(i)));
    ASSERT_TRUE(Open("a", "org.trelin.One", "after"));
    WaitTitled("after");
    ASSERT_TRUE(client_->Send("close a"));
    EXPECT_TRUE(WaitFor([&] { return desktop_->HandleCount() == 0 && desktop_->TeamCount() == 0; }))
        << desktop_->HandleCount() << " handles, " << desktop_->TeamCount() << " teams left";
}

TEST_F(WaylandDesktopTest, AThousandToplevelsAppearAndGo) {
    constexpr size_t kCount = 1000;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_->Send("many " + std::to_string(kCount) + " w org.trelin.Many", nullptr, 240));
    EXPECT_TRUE(WaitFor([&] { return desktop_->AllToplevels().size() == kCount; }, 120))
        << desktop_->AllToplevels().size() << " listed";
    std::printf("%zu toplevels listed after %.1f s\n", kCount,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ASSERT_TRUE(client_->Send("closeall w", nullptr, 240));
    EXPECT_TRUE(WaitFor([&] { return desktop_->HandleCount() == 0 && desktop_->TeamCount() == 0; }, 120))
        << desktop_->HandleCount() << " handles, " << desktop_->TeamCount() << " teams left";
}

}  // namespace
