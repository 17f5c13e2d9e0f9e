// The real trelin on a private Xvfb with a window manager, real client
// programs and prop_client: what is X11's own beyond what tests/contract shows
// on every desktop (the rows, a click, the pointer, a title change): what its
// window shows (read back pixel by pixel), what it writes on standard output,
// how the pointer and a click drive it, and how it ends; what users see when they switch between look-alike
// programs, rename windows, turn the wheel, and what becomes of links planted where its debug files go. Every
// wait polls a condition with a deadline in seconds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "mapped.h"
#include "row_scenarios.h"
#include "trelin_probe.h"
#include "x11_desktop.h"
#include "x_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace {

using trelin_test::Describe;
using trelin_test::ExpectTheFrontRenamedPastTheOtherSortsLast;
using trelin_test::Hex;
using trelin_test::Picture;
using trelin_test::Process;
using trelin_test::PropClient;
using trelin_test::RowReading;
using trelin_test::TrelinProbe;
using trelin_test::XSession;

constexpr uint32_t kIconColour = 0xFFD02020;  // opaque, a red no other pixel of ours has

// The icon's red as drawn (its placement at half a pixel may blend it a little).
bool Reddish(uint32_t rgb) {
    return (rgb >> 16 & 0xFF) > 0xB0 && (rgb >> 8 & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

class TrelinE2ETest : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        trelin_ = std::make_unique<TrelinProbe>(*session_, TRELIN_EXECUTABLE);
        ASSERT_TRUE(trelin_->WaitForWindow()) << "trelin's window did not show at 101 pixels wide";
        ASSERT_TRUE(trelin_->MovePointerAway());
    }
    void TearDown() override {
        trelin_.reset();
        session_.reset();
    }

    // Where a window can be put that is clear of trelin's.
    static constexpr const char* kAway = "600 400";
    // A window of our client with a title, mapped and managed (at `place`,
    // "X Y", when one is given).
    xcb_window_t Mapped(PropClient& client, const std::string& name, const std::string& title,
                        std::vector<std::string> props = {}, const std::string& place = "") {
        props.insert(props.begin(), "prop " + name + " _NET_WM_NAME UTF8_STRING 8 " + Hex(title));
        return trelin_test::Mapped(client, name, props, place);
    }
    bool Listed(xcb_window_t w) {
        auto list = session_->ClientList();
        return std::count(list.begin(), list.end(), w) > 0;
    }
    void ActivateAndWait(xcb_window_t w) {
        session_->Activate(w);
        EXPECT_TRUE(session_->WaitFor([&] { return session_->ActiveWindow() == w; })) << "window " << w;
    }
    // ICCCM iconify request, as a taskbar's minimise does.
    void Iconify(xcb_window_t w) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = session_->Atom("WM_CHANGE_STATE");
        m.data.data32[0] = 3;  // IconicState
        xcb_send_event(session_->Conn(), 0, session_->Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&m));
        session_->Sync();
    }
    // Waits until the expanded window's pixels satisfy `check`.
    bool ShowsRows(const std::function<bool(const RowReading&)>& check, RowReading* last = nullptr) {
        return session_->WaitFor(
            [&] {
                RowReading r = trelin_->Read(trelin_->Grab());
                if (last)
                    *last = r;
                return check(r);
            },
            20);
    }
    bool HeightIs(int pixels) {
        return session_->WaitFor(
            [&] {
                auto size = trelin_->Size();
                return size && size->first == 101 && size->second == pixels;
            },
            20);
    }
    // Waits until the header row shows the red icon kIconColour.
    bool HeaderShowsTheIcon() {
        return session_->WaitFor([&] { return Reddish(trelin_->Grab().At(4 + 8, 3 + 8)); }, 20);
    }
    // Two windows of one prop_client application with the red icon, the first active.
    std::pair<xcb_window_t, xcb_window_t> TwoWindowsFirstActive(PropClient& client) {
        auto icon = [](const char* name) {
            return std::string("icon ") + name + " 16 16 " + std::to_string(kIconColour);
        };
        const xcb_window_t one = Mapped(client, "1", "One", {icon("1")});
        const xcb_window_t two = Mapped(client, "2", "Two", {icon("2")});
        ActivateAndWait(one);
        EXPECT_TRUE(trelin_->WaitForLines("Cache miss", 1));
        EXPECT_TRUE(HeaderShowsTheIcon());
        return {one, two};
    }
    int Expanded(int buttons) const { return trelin_->RowHeight() * (buttons + 1) + 1; }
    int Collapsed() const { return trelin_->RowHeight() + 1; }
    // Expands trelin by hovering over its header row.
    bool Hover() { return trelin_->MovePointerInto(50, trelin_->RowHeight() / 2); }
    // Bring the client's "f" (titled "Alpha", beside one other listed window)
    // to the front, expand, rename it past the other: both rows follow.
    void ExpectARenameOfTheFrontShows(PropClient& client, xcb_window_t front) {
        ActivateAndWait(front);
        ASSERT_TRUE(Hover());
        ASSERT_TRUE(HeightIs(Expanded(2)));
        ExpectTheFrontRenamedPastTheOtherSortsLast(
            [&](const auto& check, RowReading* last) { return ShowsRows(check, last); },
            [&] {
                return client.Send("prop f _NET_WM_NAME UTF8_STRING 8 " + Hex("Zulu is a longer title"));
            });
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<TrelinProbe> trelin_;
};

// The header shows the activated application's icon, and the icon cache
// misses once per application, then hits. (The rows, the pressed one and the
// switching between applications: tests/contract, on every desktop.)
TEST_F(TrelinE2ETest, TheHeaderShowsTheIconAndTheCacheMissesOncePerApplication) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    // The icons are set before the windows are mapped, so they are there
    // when the application is first activated and its icon is cached.
    auto icon = [](const char* name) {
        return std::string("icon ") + name + " 16 16 " + std::to_string(kIconColour);
    };
    const xcb_window_t alpha = Mapped(client, "a", "Alpha", {icon("a")});
    Mapped(client, "b", "Beta", {icon("b")});

    ActivateAndWait(alpha);
    ASSERT_TRUE(trelin_->WaitForLines("Cache miss", 1));
    // Collapsed, only the header row shows: the icon and the executable's name.
    EXPECT_TRUE(HeightIs(Collapsed()));
    EXPECT_TRUE(session_->WaitFor([&] {
        const Picture p = trelin_->Grab();
        int ink = 0;
        for (int y = 1; y < trelin_->RowHeight() - 1; ++y)
            for (int x = 25; x < 95; ++x)
                ink += p.Grey(x, y) < 100;
        return Reddish(p.At(4 + 8, 3 + 8)) && ink > 20;
    })) << "no icon or no name in the header row";

    // Away to xlogo and back: a second miss for xlogo, then a hit.
    session_->Start({"xlogo"});
    std::vector<xcb_window_t> logos;
    ASSERT_TRUE(session_->WaitFor([&] { return !(logos = session_->ClientsOfClass("xlogo")).empty(); }));
    ActivateAndWait(logos[0]);
    EXPECT_TRUE(trelin_->WaitForLines("Cache miss", 2));
    EXPECT_TRUE(session_->WaitFor([&] { return !Reddish(trelin_->Grab().At(4 + 8, 3 + 8)); }, 20))
        << "xlogo's header kept the other icon";
    ActivateAndWait(alpha);
    EXPECT_TRUE(trelin_->WaitForLines("Cache Hit", 1));
    EXPECT_TRUE(HeaderShowsTheIcon());
    EXPECT_EQ(trelin_->CountLines("Cache miss"), 2);
}

TEST_F(TrelinE2ETest, DialogsAndMinimisedWindowsAreListedUtilitySkippedAndWithdrawnAreNot) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t normal = Mapped(client, "n", "Normal");
    // Dialogs and utility windows float where they are: away from trelin,
    // since a manager that keeps nothing above (i3) stacks them over it.
    const xcb_window_t dialog = Mapped(
        client, "d", "Dialog", {"prop d _NET_WM_WINDOW_TYPE ATOM 32 @_NET_WM_WINDOW_TYPE_DIALOG"}, kAway);
    Mapped(client, "u", "Utility", {"prop u _NET_WM_WINDOW_TYPE ATOM 32 @_NET_WM_WINDOW_TYPE_UTILITY"},
           kAway);
    Mapped(client, "s", "Skip", {"prop s _NET_WM_STATE ATOM 32 @_NET_WM_STATE_SKIP_TASKBAR"});
    const xcb_window_t gone = Mapped(client, "w", "Withdrawn");
    const xcb_window_t mini = Mapped(client, "m", "Minimised");
    // Withdrawn once it is on screen: a manager lists a window before it
    // maps it (mutter), and one withdrawn in between was seen mapped and
    // listed again.
    ASSERT_TRUE(session_->WaitFor([&] { return session_->Viewable(gone); }));
    ASSERT_TRUE(client.Send("unmap w"));
    ASSERT_TRUE(session_->WaitFor([&] { return !Listed(gone); }));
    client.NewWindow("never");  // never mapped at all

    ActivateAndWait(normal);
    // Under a manager without a minimised state (i3) it stays a plain window: listed all the same.
    if (session_->WindowManagerMinimises()) {
        Iconify(mini);
        // Iconic by WM_STATE, or off the screen: mutter marks the window
        // iconic at once, but on a busy machine it was seen to keep it on
        // screen for over twenty seconds.
        ASSERT_TRUE(session_->WaitFor([&] {
            const auto state = session_->Property32(mini, "WM_STATE");
            return (!state.empty() && state[0] == 3) || !session_->Viewable(mini);  // 3: IconicState
        }));
    }
    ASSERT_TRUE(Hover());
    // Dialog, Minimised, Normal: three rows, the active one pressed: Normal,
    // or the dialog where the manager hands the focus to it when another
    // window is minimised (mutter).
    // The manager moves the focus in its own time: the active window is read
    // with each reading.
    EXPECT_TRUE(HeightIs(Expanded(3)));
    int front = 0;
    RowReading r;
    EXPECT_TRUE(ShowsRows(
        [&](const RowReading& r) {
            const std::optional<xcb_window_t> active = session_->ActiveWindow();
            front = active == dialog ? 1 : active == normal ? 3 : -1;
            return r.listed == 3 && r.pressed == front;
        },
        &r))
        << Describe(r) << "; the front row " << front;
}

// Every click on a row brings its window forward, however quickly the
// clicks follow one another: a manager that guards against focus stealing
// (mutter) drops a request whose stamp is older than one it has already
// seen, such as the activation trelin hands back when the click focused it.
TEST_F(TrelinE2ETest, TwentyClicksInARowAreTwentyActivations) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t one = Mapped(client, "1", "One");
    const xcb_window_t two = Mapped(client, "2", "Two");
    ActivateAndWait(one);
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(2)));
    int honoured = 0;
    for (int i = 0; i < 20; ++i) {
        const int row = i % 2 == 0 ? 2 : 1;  // rows: One, Two
        const xcb_window_t window = row == 1 ? one : two;
        auto [x, y] = trelin_->RowMiddle(row);
        ASSERT_TRUE(trelin_->MovePointerInto(x, y));
        ASSERT_TRUE(trelin_->Click());
        if (session_->WaitFor([&] { return session_->ActiveWindow() == window; }, 10))
            ++honoured;
    }
    EXPECT_EQ(honoured, 20);
}

// ---- never the focus, never the current application

enum class Touch { kHover, kHeaderClick, kButtonClick };

struct TouchCase {
    const char* name;
    Touch touch;
};

class TrelinFocusTest : public TrelinE2ETest, public testing::WithParamInterface<TouchCase> {};

// Whatever the window manager does on hover or click (i3 focuses what the
// pointer enters), the focus and the active window end up on the client's
// window, and trelin never shows itself as the current application.
TEST_P(TrelinFocusTest, TheFocusAndTheActivationStayWithTheClient) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const auto [one, two] = TwoWindowsFirstActive(client);
    xcb_window_t expected = one;
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(2)));
    if (GetParam().touch == Touch::kHeaderClick) {
        ASSERT_TRUE(trelin_->Click());
    } else if (GetParam().touch == Touch::kButtonClick) {
        auto [x, y] = trelin_->RowMiddle(2);  // rows: One, Two
        ASSERT_TRUE(trelin_->MovePointerInto(x, y));
        ASSERT_TRUE(trelin_->Click());
        expected = two;
    }
    auto withTheClient = [&] {
        return session_->ActiveWindow() == expected && session_->InputFocus() == expected;
    };
    EXPECT_TRUE(session_->WaitFor(withTheClient, 20))
        << "active " << session_->ActiveWindow().value_or(0) << ", focus " << session_->InputFocus()
        << ", wanted " << expected << ", trelin " << trelin_->Window();
    // Still with a client once the pointer has left and trelin has
    // collapsed (a manager whose focus follows the mouse focuses the window
    // the pointer is over now); no activation of trelin itself reached the
    // program (it would have looked up its own icon: a second miss, then a
    // hit on the way back).
    ASSERT_TRUE(trelin_->MovePointerAway());
    EXPECT_TRUE(HeightIs(Collapsed()));
    auto withAClient = [&] {
        const xcb_window_t focus = session_->InputFocus();
        return session_->ActiveWindow() == focus && (focus == one || focus == two);
    };
    EXPECT_TRUE(session_->WaitFor(withAClient, 20))
        << "active " << session_->ActiveWindow().value_or(0) << ", focus " << session_->InputFocus();
    EXPECT_EQ(trelin_->CountLines("Cache miss"), 1);
    EXPECT_EQ(trelin_->CountLines("Cache Hit"), 0);
    EXPECT_TRUE(HeaderShowsTheIcon());
}

INSTANTIATE_TEST_SUITE_P(Touches, TrelinFocusTest,
                         testing::Values(TouchCase{"Hover", Touch::kHover},
                                         TouchCase{"HeaderClick", Touch::kHeaderClick},
                                         TouchCase{"ButtonClick", Touch::kButtonClick}),
                         [](const testing::TestParamInfo<TouchCase>& info) { return info.param.name; });

// ---- a palette keeps its size

enum class Imposition { kMaximise, kConfigureRequest };

struct ImpositionCase {
    const char* name;
    Imposition imposition;
};

class TrelinSizeTest : public TrelinE2ETest, public testing::WithParamInterface<ImpositionCase> {};

TEST_P(TrelinSizeTest, ImposedSizesGiveWayToTheProgramsAndItPaints) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const auto [one, two] = TwoWindowsFirstActive(client);
    ASSERT_TRUE(HeightIs(Collapsed()));
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", trelin_->Window());
    if (GetParam().imposition == Imposition::kMaximise) {
        Process wmctrl =
            session_->Start({"wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"});
        auto status = trelin_test::WaitExit(wmctrl, 20);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    } else {
        const uint32_t size[] = {600, 400};
        xcb_configure_window(session_->Conn(), trelin_->Window(),
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        session_->Sync();
    }
    // The window manager handles requests in order: once it has activated
    // the other window, it has handled the imposition before it.
    ActivateAndWait(two);
    EXPECT_TRUE(HeightIs(Collapsed()));
    EXPECT_TRUE(session_->WaitFor([&] {
        auto states = session_->Property32(trelin_->Window(), "_NET_WM_STATE");
        return std::count(states.begin(), states.end(), session_->Atom("_NET_WM_STATE_MAXIMIZED_VERT")) +
                   std::count(states.begin(), states.end(), session_->Atom("_NET_WM_STATE_MAXIMIZED_HORZ")) ==
               0;
    })) << "still maximised";
    // It still paints, and the pointer still resizes it to the program's sizes.
    EXPECT_TRUE(HeaderShowsTheIcon());
    ASSERT_TRUE(Hover());
    EXPECT_TRUE(HeightIs(Expanded(2)));
    RowReading r;
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 2; }, &r))
        << Describe(r);
    ASSERT_TRUE(trelin_->MovePointerAway());
    EXPECT_TRUE(HeightIs(Collapsed()));
}

INSTANTIATE_TEST_SUITE_P(Impositions, TrelinSizeTest,
                         testing::Values(ImpositionCase{"Maximise", Imposition::kMaximise},
                                         ImpositionCase{"ConfigureRequest", Imposition::kConfigureRequest}),
                         [](const testing::TestParamInfo<ImpositionCase>& info) { return info.param.name; });

// Moved by the window manager (wmctrl asks it with _NET_MOVERESIZE_WINDOW;
// a drag on the title bar moves the frame the same way): the move is not
// taken back like an imposed size, the window keeps the program's size, and
// it paints and follows the pointer where it was put. (That the managers
// offer the move for our window: TheManagerOffersMoveAndCloseOnly.)
TEST_F(TrelinE2ETest, AMoveByTheManagerIsKeptAtTheProgramsSize) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    TwoWindowsFirstActive(client);
    ASSERT_TRUE(HeightIs(Collapsed()));
    const auto before = trelin_->Origin();
    const auto size = trelin_->Size();
    ASSERT_TRUE(before && size);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", trelin_->Window());
    Process wmctrl = session_->Start({"wmctrl", "-i", "-r", id, "-e", "0,400,300,-1,-1"});
    auto status = trelin_test::WaitExit(wmctrl, 20);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Near 400, 300: the manager may put its frame there rather than the window.
    auto moved = [&] {
        const auto at = trelin_->Origin();
        return at && std::abs(at->first - 400) < 50 && std::abs(at->second - 300) < 50;
    };
    EXPECT_TRUE(session_->WaitFor(moved, 20)) << "not moved from " << before->first << ", " << before->second;
    // A manager may size it too on the way (fluxbox adds its title bar's
    // height): taken back, and the window stays where it was put.
    EXPECT_TRUE(session_->WaitFor([&] { return trelin_->Size() == size; }, 20));
    EXPECT_TRUE(moved()) << "moved back";
    EXPECT_TRUE(HeaderShowsTheIcon());
    ASSERT_TRUE(Hover());
    EXPECT_TRUE(HeightIs(Expanded(2)));
    ASSERT_TRUE(trelin_->MovePointerAway());
    EXPECT_TRUE(HeightIs(Collapsed()));
    EXPECT_TRUE(moved()) << "moved back";
}

// Our window asks for no focus when it is mapped and never wants any: a
// manager that refuses it the focus then (KWin marks such a window as
// demanding attention, for good) leaves no such mark on it.
TEST_F(TrelinE2ETest, TheWindowNeverDemandsAttention) {
    auto has = [&](const char* state) {
        auto states = session_->Property32(trelin_->Window(), "_NET_WM_STATE");
        return std::count(states.begin(), states.end(), session_->Atom(state)) > 0;
    };
    // Managed: the manager has put its state on the window (WM_STATE), and the
    // states it took from us are there.
    ASSERT_TRUE(
        session_->WaitFor([&] { return !session_->Property32(trelin_->Window(), "WM_STATE").empty(); }));
    EXPECT_TRUE(session_->WaitFor([&] { return !has("_NET_WM_STATE_DEMANDS_ATTENTION"); }, 10));
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    ActivateAndWait(Mapped(client, "a", "Active"));
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(1)));
    EXPECT_TRUE(session_->WaitFor([&] { return !has("_NET_WM_STATE_DEMANDS_ATTENTION"); }, 10));
}

// ---- one per display

TEST_F(TrelinE2ETest, ASecondTrelinOnTheDisplaySaysSoInOneLineAndEndsWithStatusOne) {
    char state[] = "/tmp/trelin-second-XXXXXX";
    ASSERT_TRUE(mkdtemp(state));
    Process second = trelin_test::Spawn(
        {TRELIN_EXECUTABLE}, {.pipeStdout = true,
                              .pipeStderr = true,
                              .env = {{"DISPLAY", session_->Display()}, {"XDG_STATE_HOME", state}}});
    auto status = trelin_test::WaitExit(second, 20);
    ASSERT_TRUE(status.has_value()) << "the second one is still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    const std::string err = trelin_test::ReadAll(second.stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("already running"), std::string::npos) << err;
    trelin_test::Stop(second);
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored);

    // The first one is untouched: alive, its one window, still following the pointer.
    EXPECT_FALSE(trelin_test::WaitExit(trelin_->Proc(), 0).has_value());
    EXPECT_EQ(session_->ClientsOfClass("trelin").size(), 1u);
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    TwoWindowsFirstActive(client);
    ASSERT_TRUE(Hover());
    EXPECT_TRUE(HeightIs(Expanded(2)));
}

// A start right after a stop: the ending trelin still holds the screen's
// selection for a moment, and the new one waits for it to go rather than
// saying it is already running. Stopped and started at once, 20 times: each
// new one shows its own window and the one before ends with status 0.
TEST_F(TrelinE2ETest, AStartRightAfterAStopShows) {
    for (int run = 0; run < 20; ++run) {
        std::unique_ptr<TrelinProbe> before = std::move(trelin_);
        ASSERT_EQ(kill(before->Proc().pid, SIGTERM), 0);
        trelin_ = std::make_unique<TrelinProbe>(*session_, TRELIN_EXECUTABLE);
        const auto pid = static_cast<uint32_t>(trelin_->Proc().pid);
        auto ownShown = [&] {
            for (xcb_window_t w : session_->ClientsOfClass("trelin"))
                if (session_->Property32(w, "_NET_WM_PID") == std::vector<uint32_t>{pid} &&
                    session_->Viewable(w))
                    return true;
            return false;
        };
        EXPECT_TRUE(session_->WaitFor(ownShown, 20))
            << "run " << run << ": the new trelin did not show; it said: "
            << (trelin_test::WaitExit(trelin_->Proc(), 0) ? trelin_test::ReadAll(trelin_->Proc().stderrFd, 1)
                                                          : std::string("nothing, and runs"));
        auto ended = trelin_test::WaitExit(before->Proc(), 20);
        ASSERT_TRUE(ended.has_value()) << "run " << run << ": the stopped trelin still runs";
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
        before.reset();
        if (HasFailure())
            return;
    }
    ASSERT_TRUE(trelin_->WaitForWindow());
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    TwoWindowsFirstActive(client);
}

// The claim is the ICCCM manager selection: owned while trelin runs, given up
// when it ends, and announced to the root's listeners when taken.
TEST_F(TrelinE2ETest, TheScreenIsClaimedByASelectionAndTheClaimAnnounced) {
    const xcb_atom_t selection = session_->Atom("_TRELIN_S0");
    auto owner = [&] {
        auto* reply = xcb_get_selection_owner_reply(
            session_->Conn(), xcb_get_selection_owner(session_->Conn(), selection), nullptr);
        const xcb_window_t w = reply ? reply->owner : XCB_NONE;
        free(reply);
        return w;
    };
    EXPECT_NE(owner(), static_cast<xcb_window_t>(XCB_NONE));
    trelin_.reset();
    EXPECT_TRUE(session_->WaitFor([&] { return owner() == XCB_NONE; })) << "the selection outlived trelin";

    xcb_connection_t* watcher = xcb_connect(session_->Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(watcher));
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher, session_->Root(), XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
    trelin_ = std::make_unique<TrelinProbe>(*session_, TRELIN_EXECUTABLE);
    std::optional<xcb_client_message_event_t> announced;
    EXPECT_TRUE(trelin_test::WaitUntil([&] { return announced.has_value(); }, 20,
                                       [&] {
                                           pollfd p{xcb_get_file_descriptor(watcher), POLLIN, 0};
                                           (void)poll(&p, 1, 100);
                                           while (xcb_generic_event_t* e = xcb_poll_for_event(watcher)) {
                                               if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                                                   auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                                                   if (m->type == session_->Atom("MANAGER") &&
                                                       m->format == 32 && m->data.data32[1] == selection)
                                                       announced = *m;
                                               }
                                               free(e);
                                           }
                                       }));
    xcb_disconnect(watcher);
    ASSERT_TRUE(announced.has_value()) << "no MANAGER message";
    EXPECT_EQ(announced->data.data32[2], owner());
    EXPECT_NE(announced->data.data32[0], 0u) << "a real timestamp";
    EXPECT_TRUE(trelin_->WaitForWindow());
}

// ---- how it ends

struct Ending {
    const char* name;
    int signal;  // 0: the window manager's close button
};

class TrelinEndTest : public TrelinE2ETest, public testing::WithParamInterface<Ending> {};

TEST_P(TrelinEndTest, EndsWithStatusZero) {
    if (GetParam().signal)
        kill(trelin_->Proc().pid, GetParam().signal);
    else
        session_->SendDeleteWindow(trelin_->Window());
    auto status = trelin_test::WaitExit(trelin_->Proc(), 20);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(trelin_test::ReadAll(trelin_->Proc().stderrFd, 5), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, TrelinEndTest,
                         testing::Values(Ending{"CloseButton", 0}, Ending{"Sigterm", SIGTERM},
                                         Ending{"Sigint", SIGINT}),
                         [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST_F(TrelinE2ETest, AKilledServerEndsItWithStatusOneWithinSeconds) {
    const auto start = std::chrono::steady_clock::now();
    session_->KillServer();
    auto status = trelin_test::WaitExit(trelin_->Proc(), 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status.has_value()) << "still running after the server died";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_LT(seconds, 2.0);
    const std::string err = trelin_test::ReadAll(trelin_->Proc().stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::printf("trelin ended %.3f s after the X server was killed\n", seconds);
}

TEST(TrelinE2ENoDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    for (const char* display : {"", ":9932"}) {
        Process p = trelin_test::Spawn({TRELIN_EXECUTABLE}, {.pipeStdout = true,
                                                             .pipeStderr = true,
                                                             .env = {{"DISPLAY", display},
                                                                     {"WAYLAND_DISPLAY", ""},
                                                                     {"TRELIN_DESKTOP", ""},
                                                                     {"XDG_STATE_HOME", "/tmp"}}});
        auto status = trelin_test::WaitExit(p, 20);
        ASSERT_TRUE(status.has_value()) << display;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << display;
        const std::string err = trelin_test::ReadAll(p.stderrFd, 5);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("display"), std::string::npos) << err;
        trelin_test::Stop(p);
    }
}

// ---- cost: a pulse's desktop calls against real clients, with trelin running

TEST_F(TrelinE2ETest, ASteadyPulseSendsNoXRequest) {
    // In-process: the desktop trelin uses, connected beside it, asked for what
    // one pulse asks (the token list and each window's description).
    session_->Start({"xterm", "-T", "a terminal"});
    session_->Start({"xlogo"});
    session_->Start({"xmessage", "a message"});
    std::vector<xcb_window_t> terms;
    ASSERT_TRUE(session_->WaitFor([&] {
        return !(terms = session_->ClientsOfClass("xterm")).empty() &&
               !session_->ClientsOfClass("xlogo").empty() && !session_->ClientsOfClass("xmessage").empty();
    }));
    std::string error;
    auto desktop = platform::x11::X11Desktop::Connect(session_->Display().c_str(), &error);
    ASSERT_TRUE(desktop) << error;
    std::optional<platform::WindowDescription> d;
    ASSERT_TRUE(session_->WaitFor(
        [&] { return (d = desktop->Describe(static_cast<int32_t>(terms[0]))).has_value(); }));
    const int32_t team = d->team;
    ActivateAndWait(terms[0]);
    ASSERT_TRUE(trelin_->WaitForLines("Cache miss", 1));

    constexpr int kPulses = 1000;
    bool quiet = false;
    for (int attempt = 0; attempt < 20 && !quiet; ++attempt) {
        const uint64_t before = desktop->RequestCount();
        size_t described = 0;
        for (int pulse = 0; pulse < kPulses; ++pulse)
            for (int32_t token : desktop->TokensOf(team))
                described += desktop->Describe(token).has_value();
        ASSERT_EQ(described, static_cast<size_t>(kPulses));
        // A late event (the terminal's cursor blink, trelin's repaint) may be read meanwhile.
        quiet = desktop->RequestCount() == before;
        if (!quiet)
            desktop->WaitForMirror(desktop->MirrorGeneration(), std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(quiet) << "a steady pulse sent X requests";

    // Asked into storage kept from one pulse to the next, the same calls
    // allocate nothing.
    std::vector<int32_t> tokens;
    platform::WindowDescription described;
    std::string executable;
    auto onePulse = [&] {
        ASSERT_TRUE(desktop->ExecutableInto(team, &executable));
        desktop->TokensInto(team, &tokens);
        ASSERT_EQ(tokens.size(), 1u);
        ASSERT_TRUE(desktop->DescribeInto(tokens[0], &described));
    };
    onePulse();
    alloc_counter::OnlyThisThread();
    alloc_counter::Start();
    for (int pulse = 0; pulse < kPulses; ++pulse)
        onePulse();
    EXPECT_EQ(alloc_counter::Stop(), 0u) << "allocations in " << kPulses << " pulses' desktop calls";
    EXPECT_EQ(described.title, "a terminal");
}

// Times each thread of a process slept and was woken (its voluntary context
// switches), by thread name.
std::map<std::string, long> WakeUps(pid_t pid) {
    std::map<std::string, long> wakeUps;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream commFile(task.path() / "comm"), statusFile(task.path() / "status");
        std::string name, line;
        std::getline(commFile, name);
        while (std::getline(statusFile, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                wakeUps[name] += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return wakeUps;
}

TEST_F(TrelinE2ETest, ASteadyPulseWakesTheTwoLoopsOnceEachAndNoOtherThread) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t a = Mapped(client, "a", "first window of the application");
    Mapped(client, "b", "second window of the application");
    Mapped(client, "c", "third window of the application");
    ActivateAndWait(a);
    ASSERT_TRUE(trelin_->WaitForLines("Cache miss", 1));

    // Ten pulses at a time with nothing changing; a late event (the window
    // manager's, a repaint) may fall into a window, so a few are tried.
    const pid_t pid = trelin_->Proc().pid;
    constexpr long kPulses = 10;
    constexpr double kPulseSeconds = 0.3;
    bool steady = false;
    std::string seen;
    for (int attempt = 0; attempt < 8 && !steady; ++attempt) {
        const auto before = WakeUps(pid);
        const auto start = std::chrono::steady_clock::now();
        std::map<std::string, long> woken;
        ASSERT_TRUE(session_->WaitFor(
            [&] {
                woken.clear();
                for (const auto& [name, count] : WakeUps(pid)) {
                    auto was = before.find(name);
                    const long delta = count - (was != before.end() ? was->second : 0);
                    if (delta > 0)
                        woken[name] = delta;
                }
                return woken["trelin"] >= kPulses;
            },
            30));
        std::erase_if(woken, [](const auto& entry) { return entry.second == 0; });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long pulses = static_cast<long>(seconds / kPulseSeconds) + 1;
        seen.clear();
        for (const auto& [name, count] : woken)
            seen += name + ": " + std::to_string(count) + " wake-ups; ";
        seen += "at most " + std::to_string(pulses) + " pulses";
        // The application's loop (the main thread) and the window's loop,
        // each once a pulse; nothing else of the kit or the desktop.
        steady = woken.size() == 2 && woken.count("trelin") && woken.count("w>TrelinApp") &&
                 woken["trelin"] <= pulses && std::abs(woken["trelin"] - woken["w>TrelinApp"]) <= 1;
    }
    EXPECT_TRUE(steady) << seen;
}

// ---- HiDPI

TEST_F(TrelinE2ETest, TheRowsFollowXftDpiAndTheWidthStays) {
    const int rowAt96 = trelin_->RowHeight();
    trelin_.reset();
    Process xrdb = session_->Start({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"});
    auto status = trelin_test::WaitExit(xrdb, 20);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    trelin_ = std::make_unique<TrelinProbe>(*session_, TRELIN_EXECUTABLE);
    ASSERT_TRUE(trelin_->WaitForWindow());
    const int rowAt192 = trelin_->RowHeight();
    // A row is the text's height + 10 (+ 1 on truncation): the text doubles, the pads do not.
    const int textAt96 = rowAt96 - 11, textAt192 = rowAt192 - 11;
    EXPECT_NEAR(textAt192, 2 * textAt96, 2) << rowAt96 << " -> " << rowAt192;
    EXPECT_EQ(trelin_->Size()->first, 101);
    std::printf("row height %d at 96 dpi, %d at 192 dpi\n", rowAt96, rowAt192);

    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t a = Mapped(client, "a", "A");
    Mapped(client, "b", "B");
    ActivateAndWait(a);
    ASSERT_TRUE(trelin_->MovePointerAway());
    ASSERT_TRUE(Hover());
    EXPECT_TRUE(HeightIs(Expanded(2)));
    RowReading r;
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 1; }, &r))
        << Describe(r);
}

// ---- what users see: switching, renaming, the wheel, the debug files

// The _NET_ACTIVE_WINDOW requests clients send to the root, seen as the window
// manager sees them (SubstructureNotify on the root, on a connection of its
// own), so a test can tell which window trelin asked for, and that it asked
// for nothing else before. Only requests a press led to count: they name
// trelin's window as the requestor. The activation trelin gives back when a
// manager focuses it (i3, on a click) names none.
class ActivationRequests {
public:
    explicit ActivationRequests(XSession& session) {
        conn_ = xcb_connect(session.Display().c_str(), nullptr);
        if (xcb_connection_has_error(conn_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        atom_ = session.Atom("_NET_ACTIVE_WINDOW");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));  // in place now
    }
    ~ActivationRequests() { xcb_disconnect(conn_); }
    bool Ok() const { return root_ != 0; }

    // Every window asked for, in order, up to and including the first
    // request for `window`; all of them if that one does not come in time.
    std::vector<xcb_window_t> Until(xcb_window_t window, double seconds = 20) {
        std::vector<xcb_window_t> asked;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(conn_);
            if (!event) {
                pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
                poll(&p, 1, 50);
                continue;
            }
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->type == atom_ && m->format == 32 && m->data.data32[2] != 0)
                    asked.push_back(m->window);
            }
            free(event);
            if (!asked.empty() && asked.back() == window)
                break;
        }
        return asked;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t atom_ = 0;
};

class TrelinUserTest : public TrelinE2ETest {
protected:
    // Listed clients whose WM_NAME starts with `prefix`.
    std::vector<xcb_window_t> ClientsNamed(const std::string& prefix) {
        std::vector<xcb_window_t> out;
        for (xcb_window_t w : session_->ClientList()) {
            if (session_->PropertyBytes(w, "WM_NAME").rfind(prefix, 0) == 0)
                out.push_back(w);
        }
        return out;
    }
    // A Tk program (wish) with one toplevel window per title, all in one
    // process and on one connection, that runs each line of its standard
    // input as a Tcl command; the windows in the order of `titles`, once all
    // are listed, else none. Toplevel i is named .w<i>.
    std::vector<xcb_window_t> StartTk(const std::vector<std::string>& titles) {
        std::string script = "wm withdraw .\n";
        for (size_t i = 0; i < titles.size(); ++i) {
            const std::string path = ".w" + std::to_string(i);
            script +=
                "toplevel " + path + " -width 200 -height 60\nwm title " + path + " {" + titles[i] + "}\n";
        }
        script +=
            "fileevent stdin readable {if {[gets stdin line] >= 0} {eval $line} elseif {[eof stdin]} exit}\n";
        char path[] = "/tmp/trelin-e2e-tk-XXXXXX.tcl";
        const int fd = mkstemps(path, 4);
        if (fd < 0)
            return {};
        const bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
        close(fd);
        std::vector<xcb_window_t> windows;
        if (written) {
            tk_ = session_->Start({"wish", path}, {.pipeStdin = true});
            session_->WaitFor(
                [&] {
                    windows.clear();
                    for (const std::string& title : titles) {
                        for (xcb_window_t w : ClientsNamed(title)) {
                            if (session_->PropertyBytes(w, "WM_NAME") == title)
                                windows.push_back(w);
                        }
                    }
                    return windows.size() == titles.size();
                },
                20);
        }
        unlink(path);
        return windows.size() == titles.size() ? windows : std::vector<xcb_window_t>{};
    }
    // Sends Tcl commands to the Tk program.
    bool TkCommand(const std::string& commands) {
        size_t done = 0;
        while (done < commands.size()) {
            const ssize_t n = write(tk_.stdinFd, commands.data() + done, commands.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    Process tk_;
};

TEST_F(TrelinUserTest, AfterSwitchingBetweenTwoLookAlikeTerminalsAClickBringsTheCurrentOneForward) {
    // Two terminals, each one window with the default title "xterm".
    session_->Start({"xterm"});
    session_->Start({"xterm"});
    std::vector<xcb_window_t> terms;
    ASSERT_TRUE(session_->WaitFor([&] { return (terms = session_->ClientsOfClass("xterm")).size() == 2; }));
    ASSERT_EQ(session_->PropertyBytes(terms[0], "WM_NAME"), session_->PropertyBytes(terms[1], "WM_NAME"));
    ActivateAndWait(terms[0]);
    ASSERT_TRUE(trelin_->WaitForLines("Cache miss", 1));
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(1)));
    ActivateAndWait(terms[1]);
    ASSERT_TRUE(trelin_->WaitForLines("Cache miss", 2)) << "trelin did not hear of the second terminal";

    ActivationRequests requests(*session_);
    ASSERT_TRUE(requests.Ok());
    auto [x, y] = trelin_->RowMiddle(1);
    ASSERT_TRUE(trelin_->MovePointerInto(x, y));
    ASSERT_TRUE(trelin_->Click());
    EXPECT_EQ(requests.Until(terms[1]), std::vector<xcb_window_t>{terms[1]})
        << "the button still stood for the first terminal (" << terms[0] << ")";
    EXPECT_TRUE(session_->ActiveWindow() == terms[1]);
}

TEST_F(TrelinUserTest, RenamingTheBackWindowOfAThreeWindowProgramShows) {
    // Three windows of one Tk program, one process, as a terminal program
    // with three windows has them.
    const std::vector<xcb_window_t> tk = StartTk({"Tk window one", "Tk window two", "Tk window three"});
    ASSERT_EQ(tk.size(), 3u) << "wish did not show three windows";
    const xcb_window_t front = tk[0];
    ActivateAndWait(front);
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(3)));
    // All three rows painted: one pressed, every label inked.
    RowReading before;
    ASSERT_TRUE(ShowsRows(
        [](const RowReading& r) {
            return r.listed == 3 && r.pressed >= 1 &&
                   std::all_of(r.inkRight.begin(), r.inkRight.end(), [](int ink) { return ink > 0; });
        },
        &before))
        << Describe(before);
    // The back-most of the other two: the third of the program's windows,
    // front-most first (the published stacking runs bottom to top).
    size_t back = tk.size();
    for (xcb_window_t w : session_->Stacking()) {
        const size_t i = static_cast<size_t>(std::find(tk.begin(), tk.end(), w) - tk.begin());
        if (w != front && i < tk.size() && back == tk.size())
            back = i;
    }
    ASSERT_LT(back, tk.size());
    // The program renames it. "I" sorts before "Tk ...": the first row's
    // label becomes one letter.
    ASSERT_TRUE(TkCommand("wm title .w" + std::to_string(back) + " I\n"));
    const int shortest = *std::min_element(before.inkRight.begin(), before.inkRight.end());
    RowReading after;
    EXPECT_TRUE(ShowsRows(
        [&](const RowReading& r) {
            return r.listed == 3 && r.inkRight.size() == 3 && r.inkRight[0] > 0 &&
                   r.inkRight[0] < shortest - 20;
        },
        &after))
        << Describe(before) << " -> " << Describe(after);
}

TEST_F(TrelinUserTest, RenamingTheFrontWindowBesideAPaletteShows) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t front = Mapped(client, "f", "Alpha");
    Mapped(client, "o", "Middle title");
    // Clear of trelin, which i3 does not keep above a floating window.
    Mapped(client, "p", "Palette", {"prop p _NET_WM_WINDOW_TYPE ATOM 32 @_NET_WM_WINDOW_TYPE_UTILITY"},
           kAway);
    ASSERT_NO_FATAL_FAILURE(ExpectARenameOfTheFrontShows(client, front));
}

TEST_F(TrelinUserTest, TheWheelAndSideButtonsBringNoWindowForward) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t one = Mapped(client, "1", "One");
    const xcb_window_t three = Mapped(client, "3", "Three");
    const xcb_window_t two = Mapped(client, "2", "Two");
    ActivateAndWait(one);
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(3)));
    RowReading r;
    ASSERT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 3 && r.pressed == 1; }, &r))
        << Describe(r);

    // Rows: One, Three, Two. The wheel and the side buttons over Two, then a
    // click on Three: the click is the only request, and the first.
    ActivationRequests requests(*session_);
    ASSERT_TRUE(requests.Ok());
    auto [x, y] = trelin_->RowMiddle(3);
    ASSERT_TRUE(trelin_->MovePointerInto(x, y));
    for (int button : {4, 5, 6, 7, 8, 9})
        ASSERT_TRUE(trelin_->Click(button)) << "button " << button;
    auto [x2, y2] = trelin_->RowMiddle(2);
    ASSERT_TRUE(trelin_->MovePointerInto(x2, y2));
    ASSERT_TRUE(trelin_->Click());
    EXPECT_EQ(requests.Until(three), std::vector<xcb_window_t>{three}) << "Two is " << two;
    EXPECT_TRUE(session_->WaitFor([&] { return session_->ActiveWindow() == three; }, 20));
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 3 && r.pressed == 2; }, &r))
        << Describe(r);
}

// Symbolic links planted where the debug files go, to files of the user's:
// before trelin starts, and right after trelin's own open(2) created each file
// (a library preloaded into trelin plants them there, as another process could
// between the open and the first write). trelin starts and runs, and the files
// the links point at stay as they were.
struct PlantCase {
    const char* name;
    bool afterTheOpen;
};

class TrelinE2EDebugFiles : public testing::TestWithParam<PlantCase> {};

TEST_P(TrelinE2EDebugFiles, LinksPlantedInTheirPlaceLeadNowhere) {
    const PlantCase& c = GetParam();
    XSession session;
    ASSERT_TRUE(session.Ok()) << session.Error();
    char pattern[] = "/tmp/trelin-e2e-links-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path boot = dir / "trelin" / "boot";
    const char* const files[] = {"home/window.debug", "home/debug.view", "apps/of.icon_cache"};
    std::vector<std::filesystem::path> links, targets;
    for (const char* file : files) {
        links.push_back(boot / file);
        std::filesystem::create_directories(links.back().parent_path());
        targets.push_back(dir / (std::string("precious-") + links.back().filename().string()));
        std::ofstream(targets.back()) << "keep me";
        if (!c.afterTheOpen)
            std::filesystem::create_symlink(targets.back(), links.back());
    }
    std::map<std::string, std::string> env = {{"XDG_STATE_HOME", dir.string()}, {"HOME", dir.string()}};
    if (c.afterTheOpen) {
        env["LD_PRELOAD"] = PLANT_LINK_PRELOAD;
        env["TRELIN_TEST_PLANT_UNDER"] = boot.string();
        env["TRELIN_TEST_PLANT_TO"] = dir.string();
        // A sanitizer build's runtime would otherwise insist on coming first.
        const char* asan = getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] =
            std::string(asan && *asan ? asan : "detect_leaks=1") + ":verify_asan_link_order=0";
    }
    Process trelin = session.Start({TRELIN_EXECUTABLE}, {.pipeStdout = true, .pipeStderr = true, .env = env});
    EXPECT_TRUE(session.WaitFor(
        [&] {
            auto ours = session.ClientsOfClass("trelin");
            return !ours.empty() && session.Viewable(ours[0]);
        },
        20))
        << "trelin did not show";
    for (const std::filesystem::path& link : links)
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link << ": no link was planted";
    for (const std::filesystem::path& target : targets) {
        std::ifstream in(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me") << target;
    }
    kill(trelin.pid, SIGTERM);
    auto status = trelin_test::WaitExit(trelin, 20);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    for (const std::filesystem::path& target : targets) {
        std::ifstream in(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me") << target;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Plantings, TrelinE2EDebugFiles,
                         testing::Values(PlantCase{"BeforeTheStart", false},
                                         PlantCase{"RightAfterTheOpen", true}),
                         [](const testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

}  // namespace
