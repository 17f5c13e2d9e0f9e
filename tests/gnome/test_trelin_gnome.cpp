// The real trelin on a headless GNOME Shell with its extension: what it shows,
// read from the shell's screenshots, as our Wayland test client's windows are
// focused, renamed, minimised and closed; where the shell keeps trelin's
// window; and how trelin ends or refuses to start when the extension or the
// shell goes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app_entries.h"
#include "bus_monitor.h"
#include "gnome_session.h"
#include "trelin_rows.h"

namespace trelin_test {
namespace {

constexpr int kMargin = 10;  // the program's frame's top-left: where trelin asks to be in the work area
constexpr int kWidth = 101;  // the program's window, at scale 1

class TrelinGnomeTest : public testing::Test {
protected:
    void SetUp() override { Start({}); }
    void Start(const GnomeSession::Options& options) {
        shell_ = std::make_unique<GnomeSession>(options);
        ASSERT_TRUE(shell_->Ok()) << shell_->Error();
        char dir[] = "/tmp/trelin-gnome-state-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        stateDir_ = dir;
        ASSERT_TRUE(WriteAppEntries(stateDir_));
        client_ = std::make_unique<WlClient>(shell_->Wayland(), TRELIN_WL_CLIENT);
        ASSERT_TRUE(client_->Ok());
    }
    void TearDown() override {
        if (trelin_.pid > 0)
            Stop(trelin_);
        client_.reset();
        shell_.reset();
        std::error_code ignored;
        if (!stateDir_.empty())
            std::filesystem::remove_all(stateDir_, ignored);
    }
    void StartTrelin() {
        trelin_ =
            shell_->Wayland().Start({TRELIN_EXECUTABLE}, {.pipeStdout = true,
                                                          .pipeStderr = true,
                                                          .env = {{"XDG_STATE_HOME", stateDir_},
                                                                  {"HOME", stateDir_},
                                                                  {"XDG_DATA_HOME", stateDir_ + "/data"}}});
    }
    // trelin's window as the shell holds it, once it is up and has its collapsed size.
    std::optional<ShellWindow> Trelin() {
        for (const ShellWindow& w : shell_->Windows()) {
            if (trelin_.pid > 0 && w.pid == static_cast<uint32_t>(trelin_.pid))
                return w;
        }
        return std::nullopt;
    }
    // Its first frame, before the list is laid out, is of another width, and
    // under load the shell may show it over two readings.
    bool WaitForTrelin() {
        CollapsedHeight collapsed;
        if (!WaitUntil(
                [&] {
                    std::optional<ShellWindow> w = Trelin();
                    return collapsed.Settled(w && w->width == kWidth ? std::optional<int>(w->height)
                                                                     : std::nullopt);
                },
                30, Pause))
            return false;
        rowHeight_ = collapsed.RowHeight();
        return true;
    }
    // For a failed wait: whether trelin still runs, else how it ended and what it said.
    std::string TrelinState() {
        int status = 0;
        if (trelin_.pid <= 0 || waitpid(trelin_.pid, &status, WNOHANG) != trelin_.pid)
            return "trelin runs; the shell holds " + std::to_string(shell_->Windows().size()) + " windows";
        trelin_.pid = -1;
        return "trelin ended (" + std::to_string(status) + "): " + ReadAll(trelin_.stderrFd, 2);
    }
    // Until the shell has mapped it, which gives it the focus: the shell holds
    // a window from its creation, and a later map would take the focus from
    // whatever the test made active meanwhile.
    bool Open(const std::string& name, const std::string& appId, const std::string& title) {
        return client_->Send("window " + name + " " + appId + " " + TitleHex(title)) &&
               WaitUntil([&] { return Focused(title); }, 20, Pause);
    }
    bool Focused(const std::string& title) {
        std::optional<ShellWindow> w = shell_->WindowTitled(title);
        return w && w->focused;
    }
    Picture Grab() {
        std::optional<ShellWindow> w = Trelin();
        if (!w)
            return {};
        return shell_->Read(w->x, w->y, w->width, w->height).value_or(Picture{});
    }
    bool HeightIs(int pixels) {
        return WaitUntil([&] { return Trelin() && Trelin()->height == pixels; }, 20, Pause);
    }
    bool ShowsRows(const std::function<bool(const RowReading&)>& check, RowReading* last) {
        return WaitUntil(
            [&] {
                *last = ReadRows(Grab(), rowHeight_);
                return check(*last);
            },
            20, Pause);
    }
    bool PointAt(int x, int y) {
        std::optional<ShellWindow> w = Trelin();
        return w && shell_->Move(w->x + x, w->y + y);
    }
    bool ClickRow(int row) {
        auto [x, y] = RowMiddle(rowHeight_, row);
        std::optional<ShellWindow> w = Trelin();
        return w && shell_->Click(w->x + x, w->y + y);
    }
    bool Away() { return shell_->Move(900, 700); }
    int Expanded(int buttons) const { return rowHeight_ * (buttons + 1) + 1; }
    // Waits for trelin to end; its status and what it wrote on standard error.
    std::optional<int> Ended(double seconds, std::string* err) {
        std::optional<int> status = WaitExit(trelin_, seconds);
        if (status && err)
            *err = ReadAll(trelin_.stderrFd, 2);
        return status;
    }

    std::unique_ptr<GnomeSession> shell_;
    std::unique_ptr<WlClient> client_;
    std::string stateDir_;
    Process trelin_;
    int rowHeight_ = 0;
};

int GreenPixels(const Picture& p, int rowHeight) {
    int green = 0;
    for (int y = 1; y < rowHeight - 1; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            if ((c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) > 150 && (c & 0xFF) < 60)
                ++green;
        }
    }
    return green;
}

// A process that has ended (a zombie has closed its files) or was never there.
bool Gone(uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(TrelinGnomeTest, TheRoadsReadFromTheScreen) {
    // A window that covers the screen, of another program, and two of ours.
    WlClient other(shell_->Wayland(), TRELIN_WL_CLIENT);
    ASSERT_TRUE(other.Ok());
    ASSERT_TRUE(other.Send("window c org.trelin.Cover " + TitleHex("cover")));
    ASSERT_TRUE(WaitUntil([&] { return Focused("cover"); }, 20, Pause));
    ASSERT_TRUE(Open("b", kNamedAppId, "b-two"));
    ASSERT_TRUE(Open("a", kNamedAppId, "a-one"));
    ASSERT_TRUE(WaitUntil([&] { return Focused("a-one"); }, 20, Pause));
    StartTrelin();
    ASSERT_TRUE(Away());
    ASSERT_TRUE(WaitForTrelin()) << TrelinState();

    // Kept above, on every workspace, at the work area's top-left plus the frame's margins.
    std::optional<std::vector<int>> area = shell_->WorkArea();
    ASSERT_TRUE(area);
    std::optional<ShellWindow> w = Trelin();
    ASSERT_TRUE(WaitUntil(
        [&] {
            w = Trelin();
            return w && w->above && w->sticky && w->x == (*area)[0] + kMargin && w->y == (*area)[1] + kMargin;
        },
        20, Pause))
        << "at " << w->x << "," << w->y << ", above " << w->above << ", sticky " << w->sticky;
    const std::vector<ShellWindow> stack = shell_->Windows();
    const auto at = [&](const std::string& title) {
        return std::find_if(stack.begin(), stack.end(),
                            [&](const ShellWindow& s) { return s.title == title; });
    };
    const auto ours = std::find_if(stack.begin(), stack.end(), [&](const ShellWindow& s) {
        return s.pid == static_cast<uint32_t>(trelin_.pid);
    });
    EXPECT_GT(ours, at("cover"));
    std::optional<ShellLists> lists = shell_->Lists();
    ASSERT_TRUE(lists);
    EXPECT_FALSE(Contains(lists->switcher, w->title)) << w->title;
    EXPECT_TRUE(Contains(lists->switcher, "a-one"));

    // The header: the program (the client's executable) and the entry's green icon.
    EXPECT_TRUE(WaitUntil([&] { return GreenPixels(Grab(), rowHeight_) >= 100; }, 20, Pause));

    // Entry expands: rows in title order, the front one pressed; exit collapses.
    ASSERT_TRUE(PointAt(50, rowHeight_ / 2));
    ASSERT_TRUE(HeightIs(Expanded(2)));
    RowReading r;
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 1; }, &r))
        << Describe(r);

    // A click on a row focuses its window; trelin neither keeps the focus nor
    // becomes the focused application.
    ASSERT_TRUE(ClickRow(2));
    EXPECT_TRUE(WaitUntil([&] { return Focused("b-two"); }, 20, Pause));
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 2; }, &r))
        << Describe(r);
    EXPECT_FALSE(Trelin()->focused);
    lists = shell_->Lists();
    ASSERT_TRUE(lists);
    const std::string app = lists->focusApp;
    // A click on the header changes nothing of that, once the shell has
    // handed back the focus trelin's window takes for an instant (read at
    // that instant, the focused application is trelin's).
    ASSERT_TRUE(ClickRow(0));
    std::string focusApp;
    EXPECT_TRUE(WaitUntil(
        [&] {
            lists = shell_->Lists();
            focusApp = lists ? lists->focusApp : "";
            return Focused("b-two") && !Trelin()->focused && focusApp == app;
        },
        20, Pause))
        << "the focused application is " << focusApp << ", not " << app;

    // A minimised window is restored by its row.
    ASSERT_TRUE(client_->Send("minimize a"));
    ASSERT_TRUE(WaitUntil([&] { return shell_->WindowTitled("a-one")->minimized; }, 20, Pause));
    ASSERT_TRUE(ClickRow(1));
    EXPECT_TRUE(
        WaitUntil([&] { return Focused("a-one") && !shell_->WindowTitled("a-one")->minimized; }, 20, Pause));

    // A title change and a close show.
    ASSERT_TRUE(client_->Send("title b " + TitleHex("c-three")));
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 1; }, &r))
        << Describe(r);
    ASSERT_TRUE(client_->Send("close b"));
    EXPECT_TRUE(HeightIs(Expanded(1)));
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }, &r))
        << Describe(r);

    ASSERT_TRUE(Away());
    EXPECT_TRUE(HeightIs(rowHeight_ + 1));
    EXPECT_EQ(waitpid(trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
}

TEST_F(TrelinGnomeTest, DisablingTheExtensionEndsItWithStatusOneAndOneLine) {
    ASSERT_TRUE(Open("a", kNamedAppId, "a-one"));
    StartTrelin();
    ASSERT_TRUE(WaitForTrelin()) << TrelinState();
    ASSERT_TRUE(shell_->SetExtensionEnabled(kTrelinExtensionUuid, false));
    std::string err;
    std::optional<int> status = Ended(20, &err);
    ASSERT_TRUE(status) << "trelin did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("extension"), std::string::npos) << err;
}

TEST_F(TrelinGnomeTest, TheShellKilledEndsItWithStatusOneInUnderASecond) {
    ASSERT_TRUE(Open("a", kNamedAppId, "a-one"));
    StartTrelin();
    ASSERT_TRUE(WaitForTrelin()) << TrelinState();
    // Timed from the shell's end: its connections close only once the kernel
    // has torn the killed process down, which on a loaded machine takes a
    // while of its own (finding the process is a call on its bus, too).
    const uint32_t pid = shell_->ShellPid();
    ASSERT_GT(pid, 0u);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell_->KillShell());
    ASSERT_TRUE(WaitUntil([&] { return Gone(pid); }, 20, [] { (void)poll(nullptr, 0, 1); }));
    const auto gone = std::chrono::steady_clock::now();
    std::string err;
    std::optional<int> status = Ended(20, &err);
    const auto took = std::chrono::steady_clock::now() - gone;
    ASSERT_TRUE(status) << "trelin did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_LT(took, std::chrono::seconds(1))
        << "the shell took " << std::chrono::duration_cast<std::chrono::milliseconds>(gone - killed).count()
        << " ms to end";
}

// Once trelin shows the front application and nothing changes, its pulses
// (every 300 ms) are answered from its mirror: not one message on the bus.
// The same counter sees the message a click sends, so it would see a pulse's.
TEST_F(TrelinGnomeTest, ASteadyPulseMakesNoBusCall) {
    ASSERT_TRUE(Open("b", kNamedAppId, "b-two"));
    ASSERT_TRUE(Open("a", kNamedAppId, "a-one"));
    StartTrelin();
    ASSERT_TRUE(Away());
    ASSERT_TRUE(WaitForTrelin()) << TrelinState();
    const std::string name = BusNameOf(*shell_, trelin_.pid);
    ASSERT_FALSE(name.empty());
    SentCounter sent(shell_->Wayland().SessionBus(), name);
    ASSERT_TRUE(sent.Ok()) << sent.Error();
    // Settled first: what its start still sends (GIO's first file lookups may
    // ask the session's file daemon) has been sent once the count holds for a
    // second (the first look only takes the count).
    int settled = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int now = sent.Count();
            const bool same = now == settled;
            settled = now;
            return same;
        },
        20, [] { (void)poll(nullptr, 0, 1000); }));
    // Ten pulses.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    WaitUntil([&] { return std::chrono::steady_clock::now() >= until; }, 5,
              [] { (void)poll(nullptr, 0, 100); });
    EXPECT_EQ(sent.Count(), settled) << sent.Seen();
    // A click on a row is one call.
    ASSERT_TRUE(PointAt(50, rowHeight_ / 2));
    ASSERT_TRUE(HeightIs(Expanded(2)));
    ASSERT_TRUE(ClickRow(2));
    EXPECT_TRUE(WaitUntil([&] { return sent.Count() > settled; }, 20, Pause));
}

class TrelinGnomeWithoutExtension : public TrelinGnomeTest {
protected:
    void SetUp() override { Start({.trelinExtension = false}); }
};

TEST_F(TrelinGnomeWithoutExtension, RefusesInOneLineWithTheCommandThatEnablesIt) {
    StartTrelin();
    std::string err;
    std::optional<int> status = Ended(30, &err);
    ASSERT_TRUE(status) << "trelin did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("GNOME Shell"), std::string::npos) << err;
    EXPECT_NE(err.find("gnome-extensions enable trelin@trelin.org"), std::string::npos) << err;
}

}  // namespace
}  // namespace trelin_test
