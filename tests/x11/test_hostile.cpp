// The real trelin against hostile clients and faults on a private Xvfb: lying
// icons, megabyte and broken titles, wrong types and formats, storms of
// titles, windows and restacking, spoofed root properties, the window manager
// killed, absent and restarted, and the X server killed. After each, trelin
// must be alive, its window must still answer the pointer, its buttons must
// match the listed windows (counted in the window's pixels), and the X
// server must hold no more of its resources than before. Every wait polls a
// condition with a deadline in seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapped.h"
#include "x11_desktop.h"
#include "x_session.h"

#ifndef TRELIN_PROGRAM
#define TRELIN_PROGRAM "trelin"
#endif

namespace {

using platform::x11::X11Desktop;
using trelin_test::Hex;
using trelin_test::Mapped;
using trelin_test::Process;
using trelin_test::PropClient;
using trelin_test::ReadLine;
using trelin_test::SpawnOptions;
using trelin_test::WaitExit;
using trelin_test::XSession;

bool Alive(Process& p) {
    return p.pid > 0 && !WaitExit(p, 0).has_value();
}

struct Geometry {
    int width = 0;
    int height = 0;
};

class HostileTest : public testing::Test {
protected:
    void SetUp() override { Begin(XSession::Options{}); }

    void Begin(const XSession::Options& options) {
        session_ = std::make_unique<XSession>(options);
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        hostile_ = std::make_unique<PropClient>(*session_);
        ASSERT_GT(hostile_->Pid(), 0);
    }

    void TearDown() override {
        if (trelin_.pid > 0 && session_ && session_->Ok()) {
            // A clean end after whatever the test did: status 0 (and, in the
            // sanitizer build, no leak report).
            kill(trelin_.pid, SIGTERM);
            auto status = WaitExit(trelin_, 20);
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << "trelin did not end cleanly: status " << status.value_or(-1);
        }
        hostile_.reset();
        session_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(stateDir_, ignored);
    }

    void StartTrelin(bool pipeStderr = false) {
        SpawnOptions options;
        options.pipeStderr = pipeStderr;
        options.env["XDG_STATE_HOME"] = stateDir_;
        trelin_ = session_->Start({TRELIN_PROGRAM}, options);
        ASSERT_GT(trelin_.pid, 0);
        ASSERT_TRUE(session_->WaitFor(
            [&] { return (window_ = FindTrelinWindow()) != 0 && session_->Viewable(window_); }, 30))
            << "trelin's window did not show";
        // The window starts 291 pixels tall and collapses to its header row on
        // the first pulse; a header row is far less than 100 pixels.
        ASSERT_TRUE(session_->WaitFor([&] { return Size().height > 1 && Size().height < 100; }, 30));
        collapsed_ = Size().height;
        rowHeight_ = collapsed_ - 1;  // ResizeTo(w, row) is row + 1 pixels tall
    }

    // Trelin's window: a listed client with its pid, else (no window manager)
    // a child of the root with it.
    xcb_window_t FindTrelinWindow() {
        if (auto w = session_->ClientOfPid(trelin_.pid))
            return *w;
        auto* tree = xcb_query_tree_reply(session_->Conn(),
                                          xcb_query_tree(session_->Conn(), session_->Root()), nullptr);
        xcb_window_t found = 0;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                auto pid = session_->Property32(children[i], "_NET_WM_PID");
                if (!pid.empty() && pid[0] == static_cast<uint32_t>(trelin_.pid))
                    found = children[i];
            }
            free(tree);
        }
        return found;
    }

    xcb_window_t ParentOf(xcb_window_t w) {
        auto* tree = xcb_query_tree_reply(session_->Conn(), xcb_query_tree(session_->Conn(), w), nullptr);
        const xcb_window_t parent = tree ? tree->parent : 0;
        free(tree);
        return parent;
    }

    Geometry Size() {
        auto* g =
            xcb_get_geometry_reply(session_->Conn(), xcb_get_geometry(session_->Conn(), window_), nullptr);
        Geometry out;
        if (g) {
            out = {g->width, g->height};
            free(g);
        }
        return out;
    }

    // Buttons painted in our window: the bevel lines crossing a column inside
    // the right-hand strip (where no label reaches), counted from the middle
    // of the header down. n rows make n + 1 runs of non-background pixels.
    int PaintedRows() {
        const Geometry g = Size();
        if (g.width < 8 || g.height <= collapsed_)
            return 0;
        auto* image =
            xcb_get_image_reply(session_->Conn(),
                                xcb_get_image(session_->Conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_,
                                              static_cast<int16_t>(g.width - 4), 0, 1, g.height, ~0u),
                                nullptr);
        if (!image)
            return -1;
        std::vector<uint32_t> column(static_cast<size_t>(g.height));
        const bool whole = xcb_get_image_data_length(image) == g.height * 4;
        if (whole)
            std::memcpy(column.data(), xcb_get_image_data(image), column.size() * 4);
        free(image);
        if (!whole)
            return -1;
        const uint32_t background = column[static_cast<size_t>(rowHeight_ / 2)] & 0xFFFFFF;
        int runs = 0;
        bool inRun = false;
        for (size_t y = static_cast<size_t>(rowHeight_ / 2); y < column.size(); ++y) {
            const bool line = (column[y] & 0xFFFFFF) != background;
            runs += line && !inRun;
            inRun = line;
        }
        return runs > 0 ? runs - 1 : 0;
    }

    // The rows the window's height makes room for when expanded.
    int GeometryRows() { return rowHeight_ > 0 ? (Size().height - 1) / rowHeight_ - 1 : -1; }

    void PointerInto() {
        xcb_warp_pointer(session_->Conn(), XCB_NONE, window_, 0, 0, 0, 0, 10,
                         static_cast<int16_t>(rowHeight_ / 2));
        session_->Sync();
    }
    void PointerAway() {
        xcb_warp_pointer(session_->Conn(), XCB_NONE, session_->Root(), 0, 0, 0, 0, 700, 600);
        session_->Sync();
    }

    // Expands the window and waits until it shows exactly `rows` buttons,
    // both in its height and in its pixels.
    bool ShowsRows(int rows, double seconds = 20) {
        PointerInto();
        const bool ok =
            session_->WaitFor([&] { return GeometryRows() == rows && PaintedRows() == rows; }, seconds);
        if (!ok)
            ADD_FAILURE() << "wanted " << rows << " rows, height says " << GeometryRows() << ", pixels say "
                          << PaintedRows();
        return ok;
    }
    // The window answers the pointer: out, collapsed; in, expanded again.
    bool Answers(int rows) {
        PointerAway();
        const bool collapsed = session_->WaitFor([&] { return Size().height == collapsed_; }, 20);
        EXPECT_TRUE(collapsed) << "trelin's window did not collapse";
        return collapsed && ShowsRows(rows);
    }

    void ActivateAndWait(xcb_window_t w) {
        session_->Activate(w);
        EXPECT_TRUE(session_->WaitFor([&] { return session_->ActiveWindow() == w; })) << "not activated";
    }

    // What the X server holds for trelin, without its event selections on
    // other clients' windows ("OTHER CLIENT": one per watched window, gone
    // with the window), which are checked against the windows that exist.
    long TrelinResources() {
        const std::string answer = hostile_->Ask("xres " + std::to_string(trelin_.pid)).value_or("");
        std::cout << "trelin's X resources: " << answer << std::endl;
        if (answer.rfind("resources ", 0) != 0)
            return -1;
        long selections = 0;
        const std::string key = "OTHER CLIENT=";
        if (const size_t at = answer.find(key); at != std::string::npos)
            selections = std::stol(answer.substr(at + key.size()));
        // The root and every listed client but our own window.
        EXPECT_LE(selections, static_cast<long>(session_->ClientList().size()) + 1) << answer;
        return std::stol(answer.substr(10)) - selections;
    }

    std::string stateDir_ = "/tmp/trelin-hostile-state-" + std::to_string(getpid());
    std::unique_ptr<XSession> session_;
    std::unique_ptr<PropClient> hostile_;
    Process trelin_;
    xcb_window_t window_ = 0;
    int collapsed_ = 0;
    int rowHeight_ = 0;
};

// Resources trelin may gain over a run without a leak: apart from its event
// selections none are made per client window or per pulse, so the margin is
// for nothing but start-up work finishing late (a font or cursor loaded on
// first use).
constexpr long kResourceSlack = 4;

struct HostileCase {
    const char* name;
    std::vector<std::string> props;  // applied to a window called "w" (renamed per case)
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(HostileTest, HostilePropertiesLeaveItAliveAnsweringAndTruthful) {
    const std::vector<HostileCase> cases{
        {"megabyte_title", {"fill w _NET_WM_NAME UTF8_STRING 4194304 78"}},
        {"megabyte_latin1", {"fill w WM_NAME STRING 2097152 E9"}},
        {"invalid_utf8", {"prop w _NET_WM_NAME UTF8_STRING 8 " + Hex("ok\xC3\x28\xFF\xFE\xED\xA0\x80")}},
        {"nul_inside", {"prop w _NET_WM_NAME UTF8_STRING 8 " + Hex(std::string("a\0b\0\0c", 6))}},
        {"only_nul", {"fill w WM_NAME STRING 65536 00"}},
        {"icon_size_wraps_to_zero", {"icon w 2147483648 2 0xFF3366CC 4"}},
        {"icon_claims_64mib", {"icon w 4096 4096 0xFF3366CC 16"}},
        {"icon_real_16mib", {"icon w 2048 2048 0xFF3366CC 4194304"}},
        {"icon_zero", {"icon w 0 0 0xFF3366CC 0"}},
        {"icon_format8", {"fill w _NET_WM_ICON CARDINAL 4099 FF"}},
        {"name_as_cardinal", {"prop w _NET_WM_NAME CARDINAL 32 1 2 3 4294967295"}},
        {"pid_as_string", {"prop w _NET_WM_PID STRING 8 " + Hex("12345")}},
        {"pid_lies",
         {"prop w _NET_WM_PID CARDINAL 32 1", "prop w WM_CLIENT_MACHINE STRING 8 " + Hex("elsewhere")}},
        {"type_format8", {"prop w _NET_WM_WINDOW_TYPE ATOM 8 " + Hex("\x01\x02\x03")}},
        {"state_garbage", {"prop w _NET_WM_STATE ATOM 32 0 4294967295 7"}},
        {"wm_state_short", {"prop w WM_STATE WM_STATE 8 " + Hex("\x01")}},
        {"class_unterminated", {"fill w WM_CLASS STRING 100000 41"}},
    };
    StartTrelin();
    const long resourcesAtStart = TrelinResources();
    ASSERT_GE(resourcesAtStart, 0);

    // A sane window first, made active, so that every hostile one below joins
    // the shown application.
    ActivateAndWait(Mapped(*hostile_, "sane"));
    ASSERT_TRUE(ShowsRows(1));
    int rows = 1;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Undecorated: the window manager would lay a megabyte title out in
        // its title bar for seconds on every change.
        std::vector<std::string> props{"prop w _MOTIF_WM_HINTS _MOTIF_WM_HINTS 32 2 0 0 0 0"};
        props.insert(props.end(), c.props.begin(), c.props.end());
        for (std::string& p : props)
            p = Replace(p, " w ", std::string(" ") + c.name + " ");
        Mapped(*hostile_, c.name, props);
        ++rows;
        ASSERT_TRUE(Alive(trelin_)) << "trelin died";
        ASSERT_TRUE(Answers(rows));
        // The same again on a window already listed: a change, not a first read.
        for (const std::string& p : props)
            ASSERT_TRUE(hostile_->Send(p, 60)) << p;
        ASSERT_TRUE(Alive(trelin_)) << "trelin died on the change";
    }
    EXPECT_TRUE(Answers(rows));
    EXPECT_LE(TrelinResources(), resourcesAtStart + kResourceSlack);
}

TEST_F(HostileTest, TitleStormEndsWithTheTruth) {
    StartTrelin();
    const long resourcesAtStart = TrelinResources();
    ActivateAndWait(Mapped(*hostile_, "storm"));
    Mapped(*hostile_, "steady");
    ASSERT_TRUE(ShowsRows(2));
    // A new title every 2 ms for 3 s, with the pointer inside.
    ASSERT_TRUE(hostile_->Send("titles storm 1500 2", 60));
    EXPECT_TRUE(Alive(trelin_));
    EXPECT_TRUE(Answers(2));
    EXPECT_LE(TrelinResources(), resourcesAtStart + kResourceSlack);
}

TEST_F(HostileTest, BurstsOfWindowsLeaveNoStaleButton) {
    StartTrelin();
    const long resourcesAtStart = TrelinResources();
    ActivateAndWait(Mapped(*hostile_, "first"));
    Mapped(*hostile_, "second");
    Mapped(*hostile_, "third");
    ASSERT_TRUE(ShowsRows(3));
    // 1500 windows of the shown application at 500 a second, up to 30 at a
    // time, while trelin's window is expanded and its pulses run.
    ASSERT_TRUE(hostile_->Send("burst 1500 30 500", 120));
    EXPECT_TRUE(Alive(trelin_));
    EXPECT_TRUE(ShowsRows(3));
    // And as fast as the server takes them.
    ASSERT_TRUE(hostile_->Send("burst 2000 5 100000", 120));
    EXPECT_TRUE(Alive(trelin_));
    EXPECT_TRUE(Answers(3));
    EXPECT_LE(TrelinResources(), resourcesAtStart + kResourceSlack);
}

TEST_F(HostileTest, RestackingStormEndsWithTheTruth) {
    StartTrelin();
    const long resourcesAtStart = TrelinResources();
    ActivateAndWait(Mapped(*hostile_, "a"));
    for (const char* name : {"b", "c", "d", "e"})
        Mapped(*hostile_, name);
    ASSERT_TRUE(ShowsRows(5));
    ASSERT_TRUE(hostile_->Send("restack 40000 a b c d e", 120));
    EXPECT_TRUE(Alive(trelin_));
    EXPECT_TRUE(Answers(5));
    EXPECT_LE(TrelinResources(), resourcesAtStart + kResourceSlack);
}

TEST_F(HostileTest, SpoofedRootPropertiesAreSurvivedAndTheTruthReturns) {
    StartTrelin();
    PropClient sane(*session_);
    const xcb_window_t sane1 = Mapped(sane, "one");
    Mapped(sane, "two");
    const xcb_window_t spoofer = Mapped(*hostile_, "spoofer");
    hostile_->NewWindow("hidden");  // never mapped: not a client
    ActivateAndWait(sane1);
    ASSERT_TRUE(ShowsRows(2));

    const std::vector<std::string> spoofs{
        "prop root _NET_ACTIVE_WINDOW WINDOW 32 $hidden",
        "prop root _NET_ACTIVE_WINDOW WINDOW 32 0xDEADBEEF",
        "prop root _NET_ACTIVE_WINDOW STRING 8 " + Hex("garbage"),
        "prop root _NET_ACTIVE_WINDOW WINDOW 32 $spoofer 1 2 3",
        "prop root _NET_CLIENT_LIST STRING 8 " + Hex("not a list of windows"),
        "prop root _NET_CLIENT_LIST_STACKING WINDOW 32 0xDEADBEEF 0 4294967295",
        "fill root _NET_CLIENT_LIST_STACKING WINDOW 1048576 FF",
        "prop root _NET_SUPPORTED ATOM 8 " + Hex("xx"),
    };
    for (const std::string& s : spoofs) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(hostile_->Send(s, 60));
        ASSERT_TRUE(Alive(trelin_));
    }
    // The window manager rewrites its lists on the next change; activating
    // the sane application again must show its two windows, and the
    // spoofer's (the client whose window was named) in turn its one.
    Mapped(sane, "three");
    ActivateAndWait(spoofer);
    EXPECT_TRUE(Answers(1));
    ActivateAndWait(sane1);
    EXPECT_TRUE(Answers(3));
}

// Through the seam: a spoofed _NET_ACTIVE_WINDOW is not an activation.
TEST_F(HostileTest, SpoofedActiveWindowIsNoActivationForTheDesktop) {
    std::string error;
    auto desktop = X11Desktop::Connect(session_->Display().c_str(), &error);
    ASSERT_TRUE(desktop) << error;
    PropClient sane(*session_);
    const xcb_window_t w = Mapped(sane, "one");
    hostile_->NewWindow("hidden");
    ActivateAndWait(w);
    std::optional<platform::WindowDescription> d;
    ASSERT_TRUE(session_->WaitFor([&] {
        return (d = desktop->Describe(static_cast<int32_t>(w))) && desktop->ActiveTeam() == d->team;
    }));
    const int32_t team = d->team;
    for (const std::string& s : {std::string("prop root _NET_ACTIVE_WINDOW WINDOW 32 $hidden"),
                                 std::string("prop root _NET_ACTIVE_WINDOW WINDOW 32 0xDEADBEEF"),
                                 "prop root _NET_ACTIVE_WINDOW STRING 8 " + Hex("junk"),
                                 std::string("prop root _NET_ACTIVE_WINDOW WINDOW 32 $root")}) {
        SCOPED_TRACE(s);
        const uint64_t before = desktop->MirrorGeneration();
        ASSERT_TRUE(hostile_->Send(s));
        ASSERT_TRUE(session_->WaitFor([&] { return desktop->MirrorGeneration() != before; }));
        EXPECT_EQ(desktop->ActiveTeam(), team);
        EXPECT_EQ(desktop->TokensOf(team), std::vector<int32_t>{static_cast<int32_t>(w)});
    }
}

TEST_F(HostileTest, WindowManagerKilledAndRestarted) {
    StartTrelin();
    PropClient sane(*session_);
    const xcb_window_t one = Mapped(sane, "one");
    Mapped(sane, "two");
    ActivateAndWait(one);
    ASSERT_TRUE(ShowsRows(2));

    session_->StopWindowManager();
    // The server gives a dead manager's windows back to the root.
    ASSERT_TRUE(session_->WaitFor([&] { return ParentOf(window_) == session_->Root(); }));
    EXPECT_TRUE(Alive(trelin_));
    // Without a manager the window still answers the pointer (raised by us:
    // nothing else keeps it above the others now).
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(session_->Conn(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The manager may have ended with a resize of ours unanswered (and given
    // the window an old size on its way out): the desktop asks again within
    // seconds.
    PointerAway();
    EXPECT_TRUE(session_->WaitFor([&] { return Size().height == collapsed_; }, 20));
    PointerInto();
    EXPECT_TRUE(session_->WaitFor([&] { return Size().height > collapsed_; }, 20));

    ASSERT_TRUE(session_->StartWindowManager());
    EXPECT_TRUE(Alive(trelin_));
    const xcb_window_t mine = Mapped(*hostile_, "other");
    ActivateAndWait(mine);
    EXPECT_TRUE(Answers(1));
    ActivateAndWait(one);
    EXPECT_TRUE(Answers(2));
}

class NoWindowManagerTest : public HostileTest {
protected:
    void SetUp() override {
        XSession::Options options;
        options.windowManager = false;
        Begin(options);
    }
};

// Icons whose claimed size overflows 32 bits hang or crash the window manager
// itself, so here the hostile client publishes the root's lists as a manager
// would, and trelin reads them from there.
TEST_F(NoWindowManagerTest, IconsWhoseSizeOverflowsAreSafe) {
    StartTrelin();
    const std::vector<std::string> icons{
        "icon a 4294967295 2 0xFF3366CC 4", "icon b 2 4294967295 0xFF3366CC 4",
        "icon c 65536 65536 0xFF3366CC 4", "icon d 4294967295 4294967295 0xFF3366CC 0"};
    std::string list;
    for (const std::string& icon : icons) {
        const std::string name = icon.substr(5, 1);
        // Away from trelin's window: without a manager nothing keeps it above.
        ASSERT_NE(hostile_->NewWindow(name + " 500 400"), 0u);
        ASSERT_TRUE(hostile_->Send(icon));
        ASSERT_TRUE(hostile_->Send("map " + name));
        list += " $" + name;
    }
    ASSERT_TRUE(hostile_->Send("prop root _NET_CLIENT_LIST WINDOW 32" + list));
    ASSERT_TRUE(hostile_->Send("prop root _NET_CLIENT_LIST_STACKING WINDOW 32" + list));
    ASSERT_TRUE(hostile_->Send("prop root _NET_ACTIVE_WINDOW WINDOW 32 $a"));
    EXPECT_TRUE(ShowsRows(static_cast<int>(icons.size())));
    // The same icons again, on windows already listed.
    for (const std::string& icon : icons)
        ASSERT_TRUE(hostile_->Send(icon));
    EXPECT_TRUE(Alive(trelin_));
    EXPECT_TRUE(Answers(static_cast<int>(icons.size())));
}

// Through the seam: lists and activation that a client publishes on the root
// (no manager) are read like a manager's, lying icons and all.
TEST_F(NoWindowManagerTest, ListsPublishedByAClientAreReadThroughTheSeam) {
    std::string error;
    auto desktop = X11Desktop::Connect(session_->Display().c_str(), &error);
    ASSERT_TRUE(desktop) << error;
    std::vector<xcb_window_t> windows;
    for (const std::string name : {"a", "b"}) {
        windows.push_back(hostile_->NewWindow(name));
        ASSERT_TRUE(hostile_->Send("icon " + name + " 4294967295 2 0xFF3366CC 4"));
        ASSERT_TRUE(hostile_->Send("map " + name));
    }
    ASSERT_TRUE(hostile_->Send("prop root _NET_CLIENT_LIST WINDOW 32 $a $b"));
    ASSERT_TRUE(hostile_->Send("prop root _NET_CLIENT_LIST_STACKING WINDOW 32 $a $b"));
    ASSERT_TRUE(hostile_->Send("prop root _NET_ACTIVE_WINDOW WINDOW 32 $a"));
    std::optional<platform::WindowDescription> d;
    ASSERT_TRUE(session_->WaitFor([&] {
        return (d = desktop->Describe(static_cast<int32_t>(windows[0]))) && desktop->ActiveTeam() == d->team;
    }));
    // The active window first, though the published stacking puts it below.
    EXPECT_EQ(desktop->TokensOf(d->team),
              (std::vector<int32_t>{static_cast<int32_t>(windows[0]), static_cast<int32_t>(windows[1])}));
    for (xcb_window_t w : windows) {
        auto description = desktop->Describe(static_cast<int32_t>(w));
        ASSERT_TRUE(description);
        EXPECT_EQ(description->showHideLevel, 0);
        EXPECT_FALSE(description->minimized);
        EXPECT_EQ(description->type, 0u);
    }
}

TEST_F(NoWindowManagerTest, StartsAndShowsItsWindowThenWorksWhenOneArrives) {
    StartTrelin();
    EXPECT_TRUE(session_->Viewable(window_));
    EXPECT_TRUE(Alive(trelin_));
    ASSERT_TRUE(session_->StartWindowManager());
    const xcb_window_t w = Mapped(*hostile_, "late");
    Mapped(*hostile_, "later");
    ActivateAndWait(w);
    EXPECT_TRUE(Answers(2));
}

TEST_F(HostileTest, XServerKilledEndsWithStatusOneAndOneLine) {
    StartTrelin(/*pipeStderr=*/true);
    ActivateAndWait(Mapped(*hostile_, "w"));
    session_->KillServer();
    auto status = WaitExit(trelin_, 15);
    ASSERT_TRUE(status) << "trelin did not end after the X server went";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    const std::string err = trelin_test::ReadAll(trelin_.stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("trelin: ", 0), 0u) << err;
}

}  // namespace
