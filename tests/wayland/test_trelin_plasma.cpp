// The real trelin on a private headless KWin (KDE Plasma): its window list
// through Plasma window management, its surface a Plasma panel, the screen
// read through KWin's screenshot interface and the pointer driven through
// KWin's fake input by the fixture's long-lived client (which also holds the
// backdrop). On KWin a team is a process: each application here is a test
// client process of its own. Also how trelin refuses when KWin withholds the
// window list, and how it ends when KWin goes. Every wait polls a condition
// with a deadline in seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "row_scenarios.h"
#include "trelin_on_wayland.h"

namespace {

using namespace trelin_test;

class TrelinPlasmaTest : public TrelinWaylandTest {
protected:
    void SetUp() override {
        WaylandSession::Options options;
        options.compositor = "kwin";
        StartAll(options);
    }
    void TearDown() override {
        apps_.clear();
        StopAll();
        if (!unread_.empty()) {
            std::string what;
            for (const std::string& w : unread_)
                what += (what.empty() ? "" : "; ") + w;
            GTEST_SKIP() << "KWin composites with QPainter here and offers no screenshot: its other checks "
                            "passed, these need pixels: "
                         << what;
        }
    }
    // Where the screen cannot be read, a check that only pixels can make is
    // left out and named: the test then ends as skipped, after all the checks
    // that window management allows.
    bool PixelsFor(const std::string& what) {
        if (Pixels())
            return true;
        if (std::find(unread_.begin(), unread_.end(), what) == unread_.end())
            unread_.push_back(what);
        return false;
    }
    // The rows, `listed` of them, as `check` reads them on the screen; where
    // it cannot be read, how many there are (the expanded panel's height).
    testing::AssertionResult RowsShow(int listed, const std::function<bool(const RowReading&)>& check) {
        if (!PixelsFor("the rows' labels and which one is pressed"))
            return HeightIs(Expanded(listed));
        RowReading r;
        if (ShowsRows(check, &r))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << Describe(r);
    }
    // A new application: a test client process of its own.
    WlClient& App() {
        apps_.push_back(std::make_unique<WlClient>(*session_, TRELIN_WL_CLIENT));
        EXPECT_TRUE(apps_.back()->Ok());
        return *apps_.back();
    }
    // A window of `app`, once KWin lists it.
    bool OpenIn(WlClient& app, const std::string& name, const std::string& appId, const std::string& title,
                const std::string& parent = "") {
        return app.Send("window " + name + " " + appId + " " + TitleHex(title) +
                        (parent.empty() ? "" : " " + parent)) &&
               Poll([&] { return !Listed(title).empty(); });
    }
    bool Minimised(const std::string& title) { return Listed(title).find(" minimized") != std::string::npos; }
    bool ClickAt(int x, int y) { return MovePointerInto(x, y) && Click(); }

    std::vector<std::unique_ptr<WlClient>> apps_;
    std::vector<std::string> unread_;
};

TEST_F(TrelinPlasmaTest, TheHeaderShowsTheProgramAndIconAndTheRowsComeInTitleOrderWithTheFrontPressed) {
    WlClient& app = App();
    // Opened neither in title order nor in width order: Alpha (short), Beta
    // (cut by the strip), Gamma (medium).
    ASSERT_TRUE(OpenIn(app, "g", kNamedAppId, "Gamma mid"));
    ASSERT_TRUE(OpenIn(app, "a", kNamedAppId, "Alpha"));
    ASSERT_TRUE(OpenIn(app, "b", kNamedAppId, "Beta wide window title"));
    ActivateAndWait("Alpha");
    EXPECT_TRUE(HeightIs(Collapsed()));
    // The header: the app id's entry's green icon and the process's program
    // ("wl_client", the leaf of /proc/PID/exe), not the entry's "tl".
    if (PixelsFor("the header's icon and name")) {
        Header h;
        EXPECT_TRUE(Poll([&] {
            h = ReadHeader(Grab(), rowHeight_);
            return h.green >= 100 && h.inkRight > 60;
        })) << "green "
            << h.green << ", ink to " << h.inkRight;
    }

    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(3)));
    EXPECT_TRUE(WaitForLines("Make big", 1));
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) {
        return r.listed == 3 && r.pressed == 1 && r.inkRight[0] < r.inkRight[2] &&
               r.inkRight[2] < r.inkRight[1];
    }));
    ActivateAndWait("Gamma mid");
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 3; }));

    // Another application, and back.
    WlClient& other = App();
    ASSERT_TRUE(OpenIn(other, "o", kNoEntryAppId, "Other"));
    ActivateAndWait("Other");
    EXPECT_TRUE(RowsShow(1, [](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }));
    if (PixelsFor("the header's icon and name")) {
        EXPECT_TRUE(Poll([&] { return ReadHeader(Grab(), rowHeight_).green == 0; }))
            << "the entry's icon stayed";
    }
    ActivateAndWait("Alpha");
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 1; }));

    ASSERT_TRUE(MovePointerAway());
    EXPECT_TRUE(HeightIs(Collapsed()));
    EXPECT_TRUE(WaitForLines("Make small", 1));
}

TEST_F(TrelinPlasmaTest, ARowsClickActivatesItsWindowAndTheHeaderOrTheEdgeLeavesTheActiveOne) {
    WlClient& app = App();
    ASSERT_TRUE(OpenIn(app, "1", "org.trelin.Click", "One"));
    ASSERT_TRUE(OpenIn(app, "3", "org.trelin.Click", "Three"));
    ASSERT_TRUE(OpenIn(app, "2", "org.trelin.Click", "Two"));
    ActivateAndWait("One");
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(3)));
    ASSERT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 1; }));
    // Rows: One, Three, Two.
    for (auto [row, title] : {std::pair{3, "Two"}, std::pair{2, "Three"}, std::pair{1, "One"}}) {
        auto [x, y] = RowMiddle(rowHeight_, row);
        ASSERT_TRUE(ClickAt(x, y));
        EXPECT_TRUE(Poll([&] { return Activated(title); })) << "row " << row << " did not activate " << title;
        EXPECT_TRUE(RowsShow(3, [&](const RowReading& r) { return r.listed == 3 && r.pressed == row; }));
    }
    // The header, and the window's last line below the rows: KWin has taken
    // each click when the client's round trip after it returns, and "One"
    // (active before) is still active, trelin's panel never.
    const auto [headerX, headerY] = RowMiddle(rowHeight_, 0);
    for (auto [x, y] : {std::pair{headerX, headerY}, std::pair{50, Expanded(3) - 1}}) {
        ASSERT_TRUE(ClickAt(x, y));
        EXPECT_TRUE(Activated("One"))
            << "a click at " << x << ", " << y << " took the activation: " << Listed("One");
        EXPECT_TRUE(Activated("One")) << Listed("One");
    }
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 1; }));
}

TEST_F(TrelinPlasmaTest, AMinimisedWindowsRowRestoresIt) {
    WlClient& app = App();
    ASSERT_TRUE(OpenIn(app, "f", "org.trelin.Minimised", "Front"));
    ASSERT_TRUE(OpenIn(app, "m", "org.trelin.Minimised", "Minimised"));
    ActivateAndWait("Front");
    ASSERT_TRUE(app.Send("minimize m"));
    ASSERT_TRUE(Poll([&] { return Minimised("Minimised"); })) << Listed("Minimised");
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(RowsShow(2, [](const RowReading& r) { return r.listed == 2 && r.pressed == 1; }));
    auto [x, y] = RowMiddle(rowHeight_, 2);
    ASSERT_TRUE(ClickAt(x, y));
    EXPECT_TRUE(Poll([&] { return Activated("Minimised") && !Minimised("Minimised"); }))
        << Listed("Minimised");
    EXPECT_TRUE(RowsShow(2, [](const RowReading& r) { return r.listed == 2 && r.pressed == 2; }));
}

TEST_F(TrelinPlasmaTest, ATitleChangeAClosedWindowAndADialogShow) {
    WlClient& app = App();
    ASSERT_TRUE(OpenIn(app, "f", "org.trelin.Titles", "Alpha"));
    ASSERT_TRUE(OpenIn(app, "o", "org.trelin.Titles", "Middle title"));
    ActivateAndWait("Alpha");
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(2)));
    // Renamed past the other one: it sorts last now, and its label is longer.
    if (PixelsFor("the rows' labels and which one is pressed")) {
        ASSERT_NO_FATAL_FAILURE(ExpectTheFrontRenamedPastTheOtherSortsLast(
            [&](const auto& check, RowReading* last) { return ShowsRows(check, last); },
            [&] { return app.Send("title f " + TitleHex("Zulu is a longer title")); }));
    } else {
        ASSERT_TRUE(app.Send("title f " + TitleHex("Zulu is a longer title")));
        EXPECT_TRUE(Poll([&] { return !Listed("Zulu is a longer title").empty(); }));
        EXPECT_TRUE(HeightIs(Expanded(2)));
    }
    ASSERT_TRUE(app.Send("close o"));
    EXPECT_TRUE(HeightIs(Expanded(1)));
    // A dialog of the front window: KWin names its parent, and it has a row.
    ASSERT_TRUE(OpenIn(app, "d", "org.trelin.Titles", "Dialog", "f"));
    EXPECT_TRUE(Poll([&] { return Listed("Dialog").find(" child") != std::string::npos; }))
        << Listed("Dialog");
    EXPECT_TRUE(HeightIs(Expanded(2)));
    EXPECT_TRUE(RowsShow(2, [](const RowReading& r) { return r.listed == 2; }));
}

TEST_F(TrelinPlasmaTest, OneAppIdInTwoProcessesIsTwoApplications) {
    WlClient& first = App();
    WlClient& second = App();
    ASSERT_TRUE(OpenIn(first, "a", kNamedAppId, "First A"));
    ASSERT_TRUE(OpenIn(first, "b", kNamedAppId, "First B"));
    ASSERT_TRUE(OpenIn(second, "c", kNamedAppId, "Second"));
    ASSERT_TRUE(Hover());
    ActivateAndWait("Second");
    EXPECT_TRUE(RowsShow(1, [](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }));
    ActivateAndWait("First B");
    EXPECT_TRUE(RowsShow(2, [](const RowReading& r) { return r.listed == 2 && r.pressed == 2; }));
}

TEST_F(TrelinPlasmaTest, KwinKilledEndsItWithStatusOneWithinASecond) {
    const auto start = std::chrono::steady_clock::now();
    session_->KillCompositor();
    auto status = WaitExit(trelin_, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status.has_value()) << "still running after KWin died";
    trelin_.pid = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_LT(seconds, 1.0) << "KWin gone: one line and status 1 within a second";
    const std::string err = ReadAll(trelin_.stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::printf("trelin ended %.3f s after KWin was killed\n", seconds);
}

// Every request trelin sends, as libwayland writes it down (WAYLAND_DEBUG,
// a line with "->" each, on its standard error, read as it comes so the pipe
// never fills): once it shows the front application and the count has held
// still for a second, ten pulses (0.3 s each) send none.
class TrelinPlasmaRequestTest : public TrelinPlasmaTest {
protected:
    void SetUp() override {
        trelinEnv_["WAYLAND_DEBUG"] = "client";
        TrelinPlasmaTest::SetUp();
    }
    void TrelinStarted() override {
        reader_ = std::thread([this] {
            while (std::optional<std::string> line = ReadLine(trelin_.stderrFd, 30)) {
                if (line->find(" -> ") != std::string::npos)
                    ++requests_;
            }
        });
    }
    void TearDown() override {
        TrelinPlasmaTest::TearDown();  // trelin ends: the reader meets the end of its output
        if (reader_.joinable())
            reader_.join();
    }
    std::atomic<size_t> requests_{0};
    std::thread reader_;
};

TEST_F(TrelinPlasmaRequestTest, ASteadyPulseSendsNoRequest) {
    WlClient& app = App();
    ASSERT_TRUE(OpenIn(app, "a", kNamedAppId, "Alpha"));
    ActivateAndWait("Alpha");
    if (PixelsFor("the header's icon before the count")) {
        ASSERT_TRUE(Poll([&] { return ReadHeader(Grab(), rowHeight_).green >= 100; }))
            << "the front application";
    }
    size_t settled = requests_.load();
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(Poll([&] {
        if (const size_t now = requests_.load(); now != settled) {
            settled = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
    })) << "trelin kept sending requests";
    const auto watch = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - watch < std::chrono::seconds(3)) {
        Pause();
        ASSERT_EQ(requests_.load(), settled) << "a steady pulse sent a request";
    }
    EXPECT_GT(settled, 10u) << "the count missed trelin's own start";
    EXPECT_EQ(waitpid(trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
}

// ---- where KWin withholds its window list

struct Withheld {
    const char* label;
    const char* interfaces;  // trelin's entry's X-KDE-Wayland-Interfaces; null: no entry at all
};
void PrintTo(const Withheld& c, std::ostream* os) {
    *os << c.label;
}

class TrelinPlasmaRefusalTest : public testing::TestWithParam<Withheld> {};

TEST_P(TrelinPlasmaRefusalTest, SaysWhichEntryKwinNeedsInOneLine) {
    WaylandSession::Options options;
    options.compositor = "kwin";
    if (GetParam().interfaces)
        options.entries.push_back({"trelin-under-test", TRELIN_EXECUTABLE, GetParam().interfaces});
    WaylandSession session(options);
    ASSERT_TRUE(session.Ok()) << session.Error();
    const std::string home = session.UserFolder("trelin-state");
    Process p = session.Start(
        {TRELIN_EXECUTABLE},
        {.pipeStdout = true, .pipeStderr = true, .env = {{"XDG_STATE_HOME", home}, {"HOME", home}}});
    auto status = WaitExit(p, 20);
    ASSERT_TRUE(status.has_value()) << "trelin did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    const std::string err = ReadAll(p.stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // What KWin reads: the entry's Exec= (the executable that ran, by its
    // full path) and the interface listed in X-KDE-Wayland-Interfaces; and where.
    for (const std::string& said :
         {std::string("org_kde_plasma_window_management"), std::string("X-KDE-Wayland-Interfaces"),
          session.Runnable(TRELIN_EXECUTABLE), std::string("trelin.desktop"), std::string("XDG_DATA_DIRS")})
        EXPECT_NE(err.find(said), std::string::npos) << "no " << said << " in: " << err;
}

INSTANTIATE_TEST_SUITE_P(Kwin, TrelinPlasmaRefusalTest,
                         testing::Values(Withheld{"NoEntry", nullptr},
                                         Withheld{"WithoutTheInterface", "org_kde_kwin_fake_input"}),
                         [](const testing::TestParamInfo<Withheld>& info) { return info.param.label; });

}  // namespace
