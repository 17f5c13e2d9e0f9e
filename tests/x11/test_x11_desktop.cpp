// The X11 desktop against a real X server: a private Xvfb with openbox, real
// client programs and our prop_client, each test with a session of its own:
// what is X11's own beyond the checks every window-list source passes
// (tests/contract). Conditions are polled with deadlines in seconds; nothing
// sleeps.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "icons.h"
#include "mapped.h"
#include "mirror_wait.h"
#include "x11_desktop.h"
#include "x_session.h"
#include "xdg.h"

#ifndef TRELIN_DESKTOP_HELPER
#define TRELIN_DESKTOP_HELPER "desktop_helper"
#endif

namespace {

using platform::PixelRect;
using platform::PointerTransit;
using platform::SurfaceSpec;
using platform::WindowDescription;
using platform::x11::X11Desktop;
using trelin_test::Hex;
using trelin_test::Mapped;
using trelin_test::Process;
using trelin_test::PropClient;
using trelin_test::WaitUntil;
using trelin_test::XSession;

std::string ExeOf(pid_t pid) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

class X11DesktopTest : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        std::string error;
        desktop_ = X11Desktop::Connect(session_->Display().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
    }
    void TearDown() override {
        desktop_.reset();
        session_.reset();
    }

    // Polls a condition on the desktop's mirror, waking when the mirror changes.
    bool Eventually(const std::function<bool()>& check, double seconds = 20) {
        return trelin_test::UntilMirror(*desktop_, check, seconds);
    }

    std::optional<WindowDescription> Described(xcb_window_t w) {
        return desktop_->Describe(static_cast<int32_t>(w));
    }

    int32_t TeamOf(xcb_window_t w) {
        std::optional<WindowDescription> d;
        EXPECT_TRUE(Eventually([&] { return (d = Described(w)).has_value(); })) << "window " << w;
        return d ? d->team : -1;
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<X11Desktop> desktop_;
};

TEST_F(X11DesktopTest, TitlesAreUtf8FromEitherNameAndSafe) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    // Well past the title cap; the megabyte titles of the hostile tests run
    // without a window manager, since some managers never map one.
    const std::string big(64 << 10, 'x');
    struct Case {
        std::string name;
        std::vector<std::string> props;
        std::string title;
    };
    const std::vector<Case> cases{
        {"utf8",
         {"prop utf8 _NET_WM_NAME UTF8_STRING 8 " + Hex("Gr\xC3\xBC\xC3\x9F"
                                                        "e \xE2\x9C\x93"),
          "prop utf8 WM_NAME STRING 8 " + Hex("ignored")},
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x9C\x93"},
        {"latin1", {"prop latin1 WM_NAME STRING 8 " + Hex("Caf\xE9 au lait")}, "Caf\xC3\xA9 au lait"},
        {"invalid",
         {"prop invalid _NET_WM_NAME UTF8_STRING 8 " + Hex("bad\xFF"),
          "prop invalid WM_NAME STRING 8 " + Hex("fallback")},
         "fallback"},
        {"nul", {"prop nul _NET_WM_NAME UTF8_STRING 8 " + Hex(std::string("left\0right", 10))}, "left"},
        // Undecorated: a window manager would lay a megabyte title out in its
        // frame for seconds, or never manage the window at all.
        {"huge",
         {"prop huge _MOTIF_WM_HINTS _MOTIF_WM_HINTS 32 2 0 0 0 0",
          "prop huge _NET_WM_NAME UTF8_STRING 8 " + Hex(big)},
         big.substr(0, 4096)},
        {"none", {}, ""},
    };
    std::vector<xcb_window_t> windows;
    for (const Case& c : cases)
        windows.push_back(Mapped(client, c.name, c.props));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(Eventually([&] {
            auto d = Described(windows[i]);
            return d && d->title == cases[i].title;
        })) << cases[i].name;
    }
    // A title change shows without anything else happening.
    ASSERT_TRUE(client.Send("prop latin1 WM_NAME STRING 8 " + Hex("Changed")));
    EXPECT_TRUE(Eventually([&] {
        auto d = Described(windows[1]);
        return d && d->title == "Changed";
    }));
}

TEST_F(X11DesktopTest, TypesAndStatesMapToTheWindowInfo) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t normal = Mapped(client, "normal", {});
    const xcb_window_t dialog =
        Mapped(client, "dialog", {"prop dialog _NET_WM_WINDOW_TYPE ATOM 32 @_NET_WM_WINDOW_TYPE_DIALOG"});
    const xcb_window_t utility =
        Mapped(client, "utility", {"prop utility _NET_WM_WINDOW_TYPE ATOM 32 @_NET_WM_WINDOW_TYPE_UTILITY"});
    const xcb_window_t skip =
        Mapped(client, "skip", {"prop skip _NET_WM_STATE ATOM 32 @_NET_WM_STATE_SKIP_TASKBAR"});
    const xcb_window_t hostile = Mapped(client, "hostile",
                                        {"prop hostile _NET_WM_WINDOW_TYPE CARDINAL 32 1026",
                                         "prop hostile _NET_WM_ICON CARDINAL 32 4096 4096 1 2 3",
                                         "prop hostile _NET_WM_STATE ATOM 8 " + Hex("\xFF\xFF")});
    struct Want {
        xcb_window_t window;
        uint32_t type;
        int32_t hidden;
    };
    // Some window managers (xfwm4) keep utility windows out of task lists
    // themselves: hidden then, as the state they publish says.
    const auto utilityStates = session_->Property32(utility, "_NET_WM_STATE");
    const int32_t utilityHidden = std::count(utilityStates.begin(), utilityStates.end(),
                                             session_->Atom("_NET_WM_STATE_SKIP_TASKBAR")) > 0;
    for (const Want& w : std::vector<Want>{
             {normal, 0, 0}, {dialog, 1026, 0}, {utility, 1, utilityHidden}, {skip, 0, 1}, {hostile, 0, 0}}) {
        EXPECT_TRUE(Eventually([&] {
            auto d = Described(w.window);
            return d && d->type == w.type && d->showHideLevel == w.hidden && !d->minimized;
        })) << "window "
            << w.window;
    }

    // A client that declares itself withdrawn on a managed window is hidden.
    ASSERT_TRUE(client.Send("prop hostile WM_STATE WM_STATE 32 0 0"));
    EXPECT_TRUE(Eventually([&] {
        auto d = Described(hostile);
        return d && d->showHideLevel == 1;
    }));

    // Minimised through the window manager: flagged, still shown.
    if (session_->WindowManagerMinimises()) {
        desktop_->Minimize(static_cast<int32_t>(normal), {});
        EXPECT_TRUE(Eventually([&] {
            auto d = Described(normal);
            return d && d->minimized && d->showHideLevel == 0;
        }));
    }

    // A window the client withdraws leaves the list.
    const int32_t team = TeamOf(dialog);
    ASSERT_TRUE(client.Send("unmap dialog"));
    EXPECT_TRUE(Eventually([&] {
        auto tokens = desktop_->TokensOf(team);
        return !Described(dialog) &&
               std::count(tokens.begin(), tokens.end(), static_cast<int32_t>(dialog)) == 0;
    }));
}

// The session's programs do not see the user's home (whose shell rc file
// would retitle an xterm at each prompt) unless a test hands them one.
TEST_F(X11DesktopTest, SessionProgramsRunInAHomeOfTheSessionsOwn) {
    char dir[] = "/tmp/trelin-home-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string given = std::string(dir) + "/given";
    std::filesystem::create_directory(given);
    auto homeOf = [&](const std::string& name, trelin_test::SpawnOptions options) {
        const std::string out = std::string(dir) + "/" + name;
        Process p = session_->Start(
            {"sh", "-c", "printf %s \"$HOME\" >\"$0.part\" && mv \"$0.part\" \"$0\"", out}, options);
        // The shell ends once the file is in place; the session forgets it after.
        Process ended = p;
        EXPECT_TRUE(trelin_test::WaitExit(ended, 20)) << name << " did not end";
        session_->StopProcess(p);
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const char* mine = std::getenv("HOME");
    const std::string own = homeOf("own.out", {});
    EXPECT_FALSE(own.empty());
    EXPECT_NE(own, mine ? mine : "");
    EXPECT_TRUE(std::filesystem::is_directory(own)) << own;
    EXPECT_EQ(homeOf("given.out", {.env = {{"HOME", given}}}), given);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST_F(X11DesktopTest, TeamsComeFromTheServersPidWithTheirExecutable) {
    Process xlogo = session_->Start({"xlogo"});
    Process xterm = session_->Start({"xterm", "-T", "a terminal"});
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    // It claims to be xlogo by _NET_WM_PID on this host: the server's answer wins.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const xcb_window_t liar = Mapped(client, "liar",
                                     {"prop liar _NET_WM_PID CARDINAL 32 " + std::to_string(xlogo.pid),
                                      "prop liar WM_CLIENT_MACHINE STRING 8 " + Hex(host)});
    const xcb_window_t second = Mapped(client, "second", {});

    std::vector<xcb_window_t> logo, term;
    ASSERT_TRUE(session_->WaitFor([&] { return !(logo = session_->ClientsOfClass("xlogo")).empty(); }));
    ASSERT_TRUE(session_->WaitFor([&] { return !(term = session_->ClientsOfClass("xterm")).empty(); }));

    const int32_t logoTeam = TeamOf(logo[0]);
    const int32_t termTeam = TeamOf(term[0]);
    const int32_t clientTeam = TeamOf(liar);
    EXPECT_EQ(TeamOf(second), clientTeam);
    EXPECT_NE(logoTeam, clientTeam);
    EXPECT_NE(termTeam, clientTeam);
    EXPECT_NE(logoTeam, termTeam);
    EXPECT_NE(desktop_->OwnTeam(), clientTeam);

    EXPECT_EQ(desktop_->ExecutableOf(logoTeam), ExeOf(xlogo.pid));
    EXPECT_EQ(desktop_->ExecutableOf(termTeam), ExeOf(xterm.pid));
    EXPECT_EQ(desktop_->ExecutableOf(clientTeam), ExeOf(client.Pid()));
    EXPECT_EQ(desktop_->ExecutableOf(desktop_->OwnTeam()), ExeOf(getpid()));
    EXPECT_FALSE(desktop_->ExecutableOf(-5).has_value());

    auto tokens = desktop_->TokensOf(logoTeam);
    EXPECT_EQ(tokens, std::vector<int32_t>{static_cast<int32_t>(logo[0])});
}

struct RecordingRoster : platform::RosterListener {
    std::mutex mutex;
    std::vector<int32_t> teams;
    std::vector<std::string> executables;
    void OnActiveTeamChanged(const platform::Activation& activation) override {
        std::lock_guard lock(mutex);
        teams.push_back(activation.team);
        executables.push_back(activation.executable);
    }
    std::vector<int32_t> Seen() {
        std::lock_guard lock(mutex);
        return teams;
    }
};

TEST_F(X11DesktopTest, ActivationOfAnotherTeamIsToldOnceAndNonClientsAreIgnored) {
    RecordingRoster roster;
    desktop_->SetRosterListener(&roster);
    session_->Start({"xlogo"});
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t a = Mapped(client, "a", {});
    const xcb_window_t b = Mapped(client, "b", {});
    const xcb_window_t ghost = client.NewWindow("ghost");  // never mapped: not a client
    std::vector<xcb_window_t> logo;
    ASSERT_TRUE(session_->WaitFor([&] { return !(logo = session_->ClientsOfClass("xlogo")).empty(); }));
    const int32_t clientTeam = TeamOf(a);
    const int32_t logoTeam = TeamOf(logo[0]);

    auto activate = [&](xcb_window_t w) {
        session_->Activate(w);
        ASSERT_TRUE(session_->WaitFor([&] { return session_->ActiveWindow() == w; }));
    };
    activate(logo[0]);
    ASSERT_TRUE(Eventually([&] { return !roster.Seen().empty() && roster.Seen().back() == logoTeam; }));
    const size_t before = roster.Seen().size();
    activate(a);
    activate(b);  // the same team again: no second notice
    // The desktop reads the root's active window when told it changed; wait
    // until it has seen this team before the root moves on again.
    ASSERT_TRUE(Eventually([&] { return roster.Seen().back() == clientTeam; }));
    // A client spoofs the root's active window to name a non-client.
    xcb_change_property(session_->Conn(), XCB_PROP_MODE_REPLACE, session_->Root(),
                        session_->Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &ghost);
    session_->Sync();
    activate(logo[0]);
    ASSERT_TRUE(Eventually([&] { return roster.Seen().size() >= before + 2; }));
    auto seen = roster.Seen();
    EXPECT_EQ(std::vector<int32_t>(seen.begin() + before, seen.end()),
              (std::vector<int32_t>{clientTeam, logoTeam}));
    EXPECT_EQ(desktop_->ActiveTeam(), logoTeam);
    // Each notice names the team's executable, so nobody has to ask back.
    std::lock_guard lock(roster.mutex);
    for (size_t i = 0; i < roster.teams.size(); ++i)
        EXPECT_EQ(roster.executables[i], desktop_->ExecutableOf(roster.teams[i]).value_or("")) << i;
    desktop_->SetRosterListener(nullptr);
}

TEST_F(X11DesktopTest, SteadyStatePulsesSendNoRequest) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "w" + std::to_string(i);
        windows.push_back(
            Mapped(client, name, {"prop " + name + " WM_NAME STRING 8 " + Hex("window " + name)}));
    }
    const int32_t team = TeamOf(windows[0]);
    ASSERT_TRUE(Eventually([&] { return desktop_->TokensOf(team).size() == windows.size(); }));

    constexpr int kPulses = 1000;
    bool quiet = false;
    double microsPerPulse = 0;
    for (int attempt = 0; attempt < 20 && !quiet; ++attempt) {
        const uint64_t before = desktop_->RequestCount();
        const auto start = std::chrono::steady_clock::now();
        size_t described = 0;
        for (int pulse = 0; pulse < kPulses; ++pulse) {
            for (int32_t token : desktop_->TokensOf(team))
                described += desktop_->Describe(token).has_value();
        }
        microsPerPulse =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
            kPulses;
        ASSERT_EQ(described, kPulses * windows.size());
        // A late event from the window manager may be read meanwhile; then try again.
        quiet = desktop_->RequestCount() == before;
        if (!quiet)
            desktop_->WaitForMirror(desktop_->MirrorGeneration(), std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(quiet) << "TokensOf + Describe sent X requests";
    std::printf("steady state: 0 X requests in %d pulses of %zu windows, %.2f us a pulse\n", kPulses,
                windows.size(), microsPerPulse);
}

TEST_F(X11DesktopTest, IconsFromTheWindowThenTheThemeThenGeneric) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t w = Mapped(client, "w", {});
    // Two entries; the one nearest 16 x 16 is taken.
    std::string big = "prop w _NET_WM_ICON CARDINAL 32 32 32";
    for (int i = 0; i < 32 * 32; ++i)
        big += " 0xFF0000FF";
    big += " 16 16";
    for (int i = 0; i < 16 * 16; ++i)
        big += " 0xFFFF0000";
    ASSERT_TRUE(client.Send(big));
    const int32_t team = TeamOf(w);
    auto hasIcon = [&](uint32_t colour) {
        auto icon = desktop_->IconFor(team);
        return icon && icon->width == 16 && icon->height == 16 &&
               std::all_of(icon->pixels.begin(), icon->pixels.end(), [&](uint32_t p) { return p == colour; });
    };
    EXPECT_TRUE(Eventually([&] { return hasIcon(0xFFFF0000); }));
    ASSERT_TRUE(client.Send("icon w 16 16 0xFF00FF00"));
    EXPECT_TRUE(Eventually([&] { return hasIcon(0xFF00FF00); }));

    // A team the desktop does not know has no icon at all.
    EXPECT_FALSE(desktop_->IconFor(-12345).has_value());
}

TEST_F(X11DesktopTest, DefaultFontFollowsXftDpi) {
    EXPECT_EQ(desktop_->DefaultFont().family, "sans-serif");
    EXPECT_EQ(desktop_->DefaultFont().sizePoints, 8.0);
    const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t120\n";
    xcb_change_property(session_->Conn(), XCB_PROP_MODE_REPLACE, session_->Root(),
                        session_->Atom("RESOURCE_MANAGER"), XCB_ATOM_STRING, 8, resources.size(),
                        resources.data());
    session_->Sync();
    EXPECT_TRUE(Eventually([&] { return desktop_->DefaultFont().dpi == 120.0; }));
}

// ---- surfaces

struct RecordingSurface : platform::SurfaceListener {
    std::mutex mutex;
    int exposes = 0, closes = 0, downs = 0;
    std::vector<PointerTransit> transits;
    std::vector<std::pair<int, int>> sizes;
    uint32_t lastPressTime = 0;
    void OnPointerDown(const platform::PointerPress& press) override {
        std::lock_guard lock(mutex);
        ++downs;
        lastPressTime = press.time;
    }
    void OnResized(int width, int height) override {
        std::lock_guard lock(mutex);
        sizes.emplace_back(width, height);
    }
    void OnPointerMotion(float, float, PointerTransit t) override {
        std::lock_guard lock(mutex);
        transits.push_back(t);
    }
    void OnExpose(PixelRect) override {
        std::lock_guard lock(mutex);
        ++exposes;
    }
    void OnCloseRequest() override {
        std::lock_guard lock(mutex);
        ++closes;
    }
    template <typename F>
    auto Read(F f) {
        std::lock_guard lock(mutex);
        return f();
    }
};

class X11SurfaceTest : public X11DesktopTest {
protected:
    void SetUp() override {
        X11DesktopTest::SetUp();
        if (HasFatalFailure())
            return;
        SurfaceSpec surfaceSpec;
        surfaceSpec.frame = {200, 150, 101, 25};
        surfaceSpec.title = "TrelinApp";
        id_ = desktop_->CreateSurface(surfaceSpec, &listener_);
        desktop_->ShowSurface(id_);
        window_ = desktop_->SurfaceWindow(id_);
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(session_->WaitFor([&] { return session_->Viewable(window_); }));
        // Managed, and at the kit's size in one place twice in a row: a
        // manager that holds it taller at first (KWin, to its frame's height,
        // sometimes only after a first reading at the kit's size) has let it
        // have its own and is done moving it; and where the window asked for
        // no frame, the manager has taken its frame away (KWin may grant the
        // size first and drop the frame later, which moves it).
        std::optional<std::pair<int, int>> last;
        ASSERT_TRUE(session_->WaitFor([&] {
            auto* t = xcb_translate_coordinates_reply(
                session_->Conn(),
                xcb_translate_coordinates(session_->Conn(), window_, session_->Root(), 0, 0), nullptr);
            std::optional<std::pair<int, int>> at;
            if (t)
                at = std::make_pair(int{t->dst_x}, int{t->dst_y});
            free(t);
            const bool settled =
                at && at == last && SizeIs(101, 25) && FrameAsAsked() && !session_->FrameHoldPending(window_);
            last = at;
            return settled;
        })) << "not at the kit's size";
    }
    void TearDown() override {
        if (desktop_)
            desktop_->CloseSurface(id_);
        X11DesktopTest::TearDown();
    }
    bool Soon(const std::function<bool()>& check) { return session_->WaitFor(check, 20); }
    // WM_NORMAL_HINTS allow exactly this size: PMinSize and PMaxSize, minimum = maximum.
    void ExpectFixedSize(uint32_t width, uint32_t height) {
        const auto normal = session_->Property32(window_, "WM_NORMAL_HINTS");
        ASSERT_GE(normal.size(), 9u);
        EXPECT_EQ(normal[0] & (16 | 32), 16u | 32u) << "PMinSize and PMaxSize";
        EXPECT_EQ(std::vector<uint32_t>(normal.begin() + 5, normal.begin() + 9),
                  (std::vector<uint32_t>{width, height, width, height}));
    }
    // Asked for no frame (the Motif decorations flag), the window has none.
    bool FrameAsAsked() {
        const auto motif = session_->Property32(window_, "_MOTIF_WM_HINTS");
        if (motif.empty() || !(motif[0] & 2u))
            return true;
        const auto extents = session_->Property32(window_, "_NET_FRAME_EXTENTS");
        return std::all_of(extents.begin(), extents.end(), [](uint32_t e) { return e == 0; });
    }
    bool SizeIs(int width, int height) {
        auto* g =
            xcb_get_geometry_reply(session_->Conn(), xcb_get_geometry(session_->Conn(), window_), nullptr);
        const bool same = g && g->width == width && g->height == height;
        free(g);
        return same;
    }

    RecordingSurface listener_;
    platform::SurfaceId id_ = 0;
    xcb_window_t window_ = 0;
};

TEST_F(X11SurfaceTest, IsMappedWithTheFloatingUtilityProperties) {
    auto has = [](const std::vector<uint32_t>& v, uint32_t x) {
        return std::count(v.begin(), v.end(), x) > 0;
    };
    EXPECT_EQ(session_->Property32(window_, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{session_->Atom("_NET_WM_WINDOW_TYPE_UTILITY")});
    const auto states = session_->Property32(window_, "_NET_WM_STATE");
    // After mapping the window manager owns _NET_WM_STATE and keeps only the
    // states it supports: openbox does stickiness by _NET_WM_DESKTOP alone.
    const auto supported = session_->Property32(session_->Root(), "_NET_SUPPORTED");
    for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                          "_NET_WM_STATE_SKIP_PAGER"}) {
        if (has(supported, session_->Atom(s))) {
            EXPECT_TRUE(has(states, session_->Atom(s))) << s;
        }
    }
    EXPECT_TRUE(has(states, session_->Atom("_NET_WM_STATE_ABOVE")));
    EXPECT_EQ(session_->Property32(window_, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});
    const auto hints = session_->Property32(window_, "WM_HINTS");
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0] & 1) << "InputHint set";
    EXPECT_EQ(hints[1], 0u) << "input false";
    EXPECT_TRUE(has(session_->Property32(window_, "WM_PROTOCOLS"), session_->Atom("WM_DELETE_WINDOW")));
    EXPECT_FALSE(has(session_->Property32(window_, "WM_PROTOCOLS"), session_->Atom("WM_TAKE_FOCUS")));
    EXPECT_EQ(session_->Property32(window_, "_NET_WM_USER_TIME"), std::vector<uint32_t>{0})
        << "never focused on map";
    // Moved and closed, nothing else: no resize, no maximise, no minimise. The
    // frame is the manager's, unless it held the window to the frame's height
    // (KWin with its decoration): then none.
    const auto motif = session_->Property32(window_, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0] & ~2u, 1u) << "functions, and decorations only to ask for none";
    EXPECT_EQ(motif[1], 4u | 32u);
    EXPECT_EQ(std::vector<uint32_t>(motif.begin() + 2, motif.end()), (std::vector<uint32_t>{0, 0, 0}));
    if (session_->WindowManager() != "kwin_x11") {
        EXPECT_EQ(motif[0], 1u) << "only a manager that holds it to its frame's height takes the frame";
    }
    EXPECT_EQ(session_->PropertyBytes(window_, "WM_CLASS"), std::string("trelin\0Trelin\0", 14));
    EXPECT_EQ(session_->Property32(window_, "_NET_WM_PID"),
              std::vector<uint32_t>{static_cast<uint32_t>(getpid())});
    EXPECT_EQ(session_->PropertyBytes(window_, "WM_NAME"), "TrelinApp");
    EXPECT_EQ(session_->PropertyBytes(window_, "_NET_WM_NAME"), "TrelinApp");
    const auto normal = session_->Property32(window_, "WM_NORMAL_HINTS");
    ASSERT_GE(normal.size(), 5u);
    EXPECT_TRUE(normal[0] & 1) << "USPosition";
    EXPECT_EQ(normal[1], 200u);
    EXPECT_EQ(normal[2], 150u);
    EXPECT_EQ(normal[3], 101u);
    EXPECT_EQ(normal[4], 25u);
    ExpectFixedSize(101, 25);
    // It is a client of the desktop's own team, so the program can leave itself out.
    EXPECT_TRUE(Eventually([&] {
        auto d = desktop_->Describe(static_cast<int32_t>(window_));
        return d && d->team == desktop_->OwnTeam() && d->type == 1 && d->showHideLevel == 1;
    }));
    EXPECT_TRUE(Soon([&] { return listener_.Read([&] { return listener_.exposes > 0; }); }));
}

// ---- the test session itself

std::string CommandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

// A session ends every process its programs started, also one that left
// their process groups and sessions (as daemons do, and what D-Bus activates:
// under xfwm4 its settings daemon and the accessibility bus), so that nothing
// outlives the test.
TEST(XSessionTeardown, EndsEveryProcessItsProgramsStartedAlsoOutsideTheirGroups) {
    std::vector<pid_t> started;
    std::string mark;
    pid_t escaped = 0;
    {
        XSession session;
        ASSERT_TRUE(session.Ok()) << session.Error();
        mark = session.Mark();
        Process p = session.Start({"sh", "-c", "setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $!"},
                                  {.pipeStdout = true});
        const auto line = trelin_test::ReadLine(p.stdoutFd, 20);
        ASSERT_TRUE(line.has_value());
        escaped = static_cast<pid_t>(std::stol(*line));
        ASSERT_TRUE(session.WaitFor([&] { return getsid(escaped) == escaped; }, 20))
            << "the program's child did not leave its session";
        ASSERT_NE(getpgid(escaped), p.pid);
        started = trelin_test::ProcessesWithEnvironment(mark);
        EXPECT_NE(std::find(started.begin(), started.end(), escaped), started.end());
    }
    for (pid_t pid : started) {
        const std::string command = CommandLineOf(pid);
        EXPECT_TRUE(command.empty()) << "process " << pid << " (" << command << ") outlived its session";
    }
    EXPECT_TRUE(trelin_test::ProcessesWithEnvironment(mark).empty());
}

// The window carries the program's icon (data/trelin.svg) at 16, 32 and 48
// pixels, so title bars and window lists show it, and the class names the
// program ("trelin", "Trelin") for rules and for finding its desktop entry.
TEST_F(X11SurfaceTest, CarriesTheProgramsIconAtThreeSizesAndItsClass) {
    const std::vector<uint32_t> icon = session_->Property32(window_, "_NET_WM_ICON");
    std::vector<uint32_t> sides;
    size_t at = 0;
    while (at + 2 <= icon.size()) {
        const uint32_t width = icon[at], height = icon[at + 1];
        ASSERT_EQ(width, height);
        ASSERT_LE(at + 2 + size_t(width) * height, icon.size()) << "a picture runs past the property";
        const auto svg = platform::xdg::RenderSvgFile(TRELIN_ICON_SVG, static_cast<int>(width));
        ASSERT_TRUE(svg.has_value());
        EXPECT_TRUE(std::equal(svg->pixels.begin(), svg->pixels.end(), icon.begin() + long(at) + 2))
            << "the " << width << " pixel picture is not the icon's";
        // The header's blue square, a quarter in from the left and a fifth down.
        EXPECT_EQ(icon[at + 2 + (width / 5) * width + width * 5 / 16], 0xFF3C6EB4u) << width;
        sides.push_back(width);
        at += 2 + size_t(width) * height;
    }
    EXPECT_EQ(sides, (std::vector<uint32_t>{16, 32, 48}));
    EXPECT_EQ(at, icon.size());
    EXPECT_EQ(session_->PropertyBytes(window_, "WM_CLASS"), std::string("trelin\0Trelin\0", 14));
}

// What the window manager offers for our window, where it says
// (_NET_WM_ALLOWED_ACTIONS): moving it by its title bar and closing it, no
// resize, no maximise, no minimise.
TEST_F(X11SurfaceTest, TheManagerOffersMoveAndCloseOnly) {
    auto listed = [&](const std::vector<uint32_t>& atoms, const char* name) {
        return std::count(atoms.begin(), atoms.end(), session_->Atom(name)) > 0;
    };
    if (!listed(session_->Property32(session_->Root(), "_NET_SUPPORTED"), "_NET_WM_ALLOWED_ACTIONS"))
        GTEST_SKIP() << session_->WindowManager() << " publishes no allowed actions";
    std::vector<uint32_t> actions;
    ASSERT_TRUE(Soon([&] {
        actions = session_->Property32(window_, "_NET_WM_ALLOWED_ACTIONS");
        return listed(actions, "_NET_WM_ACTION_MOVE");
    })) << "moving is not offered";
    EXPECT_TRUE(listed(actions, "_NET_WM_ACTION_CLOSE"));
    for (const char* refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(listed(actions, refused)) << refused << " is offered";
    // openbox offers minimising whatever the Motif hints say (the desktop
    // takes it back: AMinimiseLeavesItShown).
    if (session_->WindowManager() != "openbox") {
        EXPECT_FALSE(listed(actions, "_NET_WM_ACTION_MINIMIZE")) << "minimising is offered";
    }
}

// A minimise asked of the window manager (WM_CHANGE_STATE iconic, what a
// minimise button or a task bar sends) leaves the window shown: refused by a
// manager that keeps to the Motif hints, taken back from one that minimises
// anyway, ignored by one without a minimised state (i3). The mark that the
// manager has dealt with it: another window minimised by the same kind of
// request right after it (a manager may activate windows at once and minimise
// later). Our window's unmaps and maps are seen on a connection of their own.
TEST_F(X11SurfaceTest, AMinimiseLeavesItShown) {
    auto normal = [&] {
        const auto state = session_->Property32(window_, "WM_STATE");
        return !state.empty() && state[0] == 1 && session_->Viewable(window_);
    };
    ASSERT_TRUE(Soon(normal));
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t other = Mapped(client, "other", {});

    xcb_connection_t* watcher = xcb_connect(session_->Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(watcher));
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher, window_, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
    int unmaps = 0, maps = 0;
    auto watch = [&] {
        free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_event(watcher)) {
            const uint8_t kind = e->response_type & 0x7F;
            unmaps += kind == XCB_UNMAP_NOTIFY;
            maps += kind == XCB_MAP_NOTIFY;
            free(e);
        }
    };
    auto minimise = [&](xcb_window_t window) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = session_->Atom("WM_CHANGE_STATE");
        m.data.data32[0] = 3;  // IconicState
        xcb_send_event(session_->Conn(), 0, session_->Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&m));
    };
    minimise(window_);
    minimise(other);
    session_->Sync();
    if (session_->WindowManagerMinimises()) {
        ASSERT_TRUE(Soon([&] {
            const auto state = session_->Property32(other, "WM_STATE");
            return !state.empty() && state[0] == 3;
        })) << "the other window was never minimised";
    }
    EXPECT_TRUE(Soon([&] {
        watch();
        return normal() && maps >= unmaps;
    })) << (unmaps > maps ? "minimised and not shown again" : "not shown");
    xcb_disconnect(watcher);
    std::printf("%s: minimised %d time(s), shown again %d time(s)\n", session_->WindowManager().c_str(),
                unmaps, maps);
}

TEST_F(X11SurfaceTest, ResizingRenewsTheFixedSizeAndASizeImposedIsTakenBack) {
    desktop_->ResizeSurface(id_, 101, 97);
    EXPECT_TRUE(Soon([&] { return SizeIs(101, 97); }));
    ExpectFixedSize(101, 97);
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t other = Mapped(client, "other", {});
    // Another client's request, which the window manager may grant.
    const uint32_t imposed[] = {640, 480};
    xcb_configure_window(session_->Conn(), window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         imposed);
    // The manager handles requests in order: once it has activated the other
    // window, it has handled the one before.
    session_->Activate(other);
    ASSERT_TRUE(Soon([&] { return session_->ActiveWindow() == other; }));
    EXPECT_TRUE(Soon([&] { return SizeIs(101, 97); }));
    ExpectFixedSize(101, 97);
}

// A window manager that focuses or activates our window anyway (i3 on hover
// and click) gets the activation back for the client that had it, and the
// desktop tells of no activation of its own team.
TEST_F(X11SurfaceTest, TheFocusOrActivationGivenToItGoesBackToTheClient) {
    struct Activations : platform::RosterListener {
        std::mutex mutex;
        std::vector<int32_t> teams;
        void OnActiveTeamChanged(const platform::Activation& activation) override {
            std::lock_guard lock(mutex);
            teams.push_back(activation.team);
        }
        std::vector<int32_t> Seen() {
            std::lock_guard lock(mutex);
            return teams;
        }
    } activations;
    desktop_->SetRosterListener(&activations);
    // Told no more once the test ends, whichever way it ends.
    struct Unset {
        X11Desktop& desktop;
        ~Unset() { desktop.SetRosterListener(nullptr); }
    } unset{*desktop_};
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t w = Mapped(client, "w", {});
    const int32_t team = TeamOf(w);
    session_->Activate(w);
    ASSERT_TRUE(Soon([&] { return session_->ActiveWindow() == w && session_->InputFocus() == w; }));
    ASSERT_TRUE(Eventually([&] { return desktop_->ActiveTeam() == team; }));

    // The focus set on our window directly, as a manager does.
    xcb_set_input_focus(session_->Conn(), XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    session_->Sync();
    EXPECT_TRUE(Soon([&] { return session_->ActiveWindow() == w && session_->InputFocus() == w; }))
        << "focus " << session_->InputFocus();
    // The root naming our window active: no application changed. (What the
    // manager makes of the activation given back depends on what it believes
    // is active; the runs of the program under i3 show it for real.)
    const uint32_t ours = window_;
    xcb_change_property(session_->Conn(), XCB_PROP_MODE_REPLACE, session_->Root(),
                        session_->Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &ours);
    session_->Sync();
    // The mark that the desktop has read the root since: another team made active.
    PropClient other(*session_);
    ASSERT_TRUE(other.Ok());
    const xcb_window_t v = Mapped(other, "v", {});
    session_->Activate(v);
    // The listener is told just after ActiveTeam changes: wait for both.
    ASSERT_TRUE(Eventually([&] {
        const std::vector<int32_t> told = activations.Seen();
        return desktop_->ActiveTeam() == TeamOf(v) && !told.empty() && told.back() == TeamOf(v);
    }));
    const std::vector<int32_t> seen = activations.Seen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], team) << "the own team in between";
    for (int32_t seen : activations.Seen())
        EXPECT_NE(seen, desktop_->OwnTeam());
}

TEST_F(X11SurfaceTest, PresentShowsTheChangedArea) {
    constexpr int W = 101, H = 25;
    std::vector<uint32_t> frame(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            frame[y * W + x] = 0xFF000000u | (x * 2) << 16 | (y * 9) << 8 | 0x40;
    auto screen = [&] {
        std::vector<uint32_t> got;
        auto* reply = xcb_get_image_reply(
            session_->Conn(),
            xcb_get_image(session_->Conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, W, H, 0xFFFFFFFF),
            nullptr);
        if (reply && xcb_get_image_data_length(reply) == W * H * 4) {
            const auto* p = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
            for (int i = 0; i < W * H; ++i)
                got.push_back(p[i] & 0xFFFFFF);
        }
        free(reply);
        return got;
    };
    auto expected = [&] {
        std::vector<uint32_t> v;
        for (uint32_t p : frame)
            v.push_back(p & 0xFFFFFF);
        return v;
    };
    desktop_->Present(id_, frame.data(), W, W, H, {0, 0, W, H});
    EXPECT_TRUE(Soon([&] { return screen() == expected(); }));

    // Only the area given is sent: change two rects in memory, present one.
    const std::vector<uint32_t> shown = expected();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            frame[y * W + x] = 0xFFFFFFFF;
    desktop_->Present(id_, frame.data(), W, W, H, {10, 5, 20, 10});
    std::vector<uint32_t> want = shown;
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 30; ++x)
            want[y * W + x] = 0xFFFFFF;
    EXPECT_TRUE(Soon([&] { return screen() == want; }));
    // Areas outside the buffer are clipped, not read.
    desktop_->Present(id_, frame.data(), W, W, H, {-50, -50, 1000, 1000});
    EXPECT_TRUE(Soon([&] { return screen() == std::vector<uint32_t>(W * H, 0xFFFFFF); }));
}

TEST_F(X11SurfaceTest, CloseButtonReachesTheListener) {
    session_->SendDeleteWindow(window_);
    EXPECT_TRUE(Soon([&] { return listener_.Read([&] { return listener_.closes == 1; }); }));
    desktop_->CloseSurface(id_);
    EXPECT_EQ(desktop_->SurfaceWindow(id_), 0u);
    EXPECT_TRUE(Soon([&] { return !session_->Viewable(window_); }));
}

TEST_F(X11SurfaceTest, PointerEntryMotionPressAndExit) {
    auto* reply = xcb_translate_coordinates_reply(
        session_->Conn(), xcb_translate_coordinates(session_->Conn(), window_, session_->Root(), 0, 0),
        nullptr);
    ASSERT_NE(reply, nullptr);
    const int x = reply->dst_x, y = reply->dst_y;
    free(reply);
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Process p = session_->Start(args);
        auto status = trelin_test::WaitExit(p, 20);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    };
    xdotool({"mousemove", std::to_string(x + 700), std::to_string(y + 500)});
    xdotool({"mousemove", std::to_string(x + 10), std::to_string(y + 10)});
    xdotool({"mousemove", std::to_string(x + 20), std::to_string(y + 12)});
    EXPECT_TRUE(Soon([&] {
        return listener_.Read([&] {
            auto& t = listener_.transits;
            return std::count(t.begin(), t.end(), PointerTransit::Entered) == 1 &&
                   std::count(t.begin(), t.end(), PointerTransit::Inside) >= 1;
        });
    }));
    xdotool({"click", "1"});
    EXPECT_TRUE(Soon([&] { return listener_.Read([&] { return listener_.downs == 1; }); }));
    xdotool({"mousemove", std::to_string(x + 700), std::to_string(y + 500)});
    EXPECT_TRUE(Soon([&] {
        return listener_.Read([&] {
            return !listener_.transits.empty() && listener_.transits.back() == PointerTransit::Exited;
        });
    }));
}

// What a press brings back: BringToFront asks the window manager with the
// press's own X time and our window as the requestor, read by a second
// client that listens on the root as the window manager does.
TEST_F(X11SurfaceTest, BringToFrontSendsThePressTimeAndOurWindow) {
    xcb_connection_t* watcher = xcb_connect(session_->Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(watcher));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher, session_->Root(), XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));  // selected from now on

    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    const xcb_window_t a = Mapped(client, "a", {});
    desktop_->BringToFront(static_cast<int32_t>(a), {id_, 424242});

    std::optional<std::array<uint32_t, 3>> seen;
    EXPECT_TRUE(WaitUntil(
        [&] { return seen.has_value(); }, 20,
        [&] {
            pollfd fd{xcb_get_file_descriptor(watcher), POLLIN, 0};
            (void)poll(&fd, 1, 100);
            while (xcb_generic_event_t* event = xcb_poll_for_event(watcher)) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->window == a &&
                    m->type == session_->Atom("_NET_ACTIVE_WINDOW"))
                    seen = std::array<uint32_t, 3>{m->data.data32[0], m->data.data32[1], m->data.data32[2]};
                free(event);
            }
        }));
    xcb_disconnect(watcher);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ((*seen)[0], 2u) << "source: a pager acting for the user";
    EXPECT_EQ((*seen)[1], 424242u) << "the press's time";
    EXPECT_EQ((*seen)[2], window_) << "our window as the requestor";
}

TEST_F(X11SurfaceTest, APressCarriesTheServersTime) {
    // The click goes only where the server has the pointer on our window: a
    // manager still placing it (kwin_x11 on a loaded machine) would take a
    // click aimed at where it was a moment ago.
    const auto xdotool = [&](const std::vector<std::string>& argv) {
        Process p = session_->Start(argv);
        auto status = trelin_test::WaitExit(p, 20);
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    };
    ASSERT_TRUE(Soon([&] {
        auto* at = xcb_translate_coordinates_reply(
            session_->Conn(), xcb_translate_coordinates(session_->Conn(), window_, session_->Root(), 10, 10),
            nullptr);
        if (!at)
            return false;
        const int x = at->dst_x, y = at->dst_y;
        free(at);
        if (!xdotool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}))
            return false;
        auto* pointer =
            xcb_query_pointer_reply(session_->Conn(), xcb_query_pointer(session_->Conn(), window_), nullptr);
        const bool on = pointer && pointer->same_screen && pointer->win_x == 10 && pointer->win_y == 10;
        free(pointer);
        return on;
    })) << "the pointer never came to rest on our window";
    ASSERT_TRUE(xdotool({"xdotool", "click", "1"}));
    EXPECT_TRUE(Soon([&] { return listener_.Read([&] { return listener_.downs == 1; }); }));
    EXPECT_NE(listener_.Read([&] { return listener_.lastPressTime; }), 0u);
}

// Our surface on an X server without a window manager, so that the test
// alone decides what happens to its size.
class X11SurfaceSize : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Ok()) << session_.Error();
        std::string error;
        desktop_ = X11Desktop::Connect(session_.Display().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
        SurfaceSpec surfaceSpec;
        surfaceSpec.frame = {20, 20, 101, 25};
        id_ = desktop_->CreateSurface(surfaceSpec, &listener_);
        desktop_->ShowSurface(id_);
        window_ = desktop_->SurfaceWindow(id_);
        ASSERT_TRUE(session_.WaitFor([&] { return session_.Viewable(window_); }));
    }
    void TearDown() override {
        if (manager_)
            xcb_disconnect(manager_);
        if (desktop_)
            desktop_->CloseSurface(id_);
    }
    bool SizeIs(int width, int height) {
        auto* g =
            xcb_get_geometry_reply(session_.Conn(), xcb_get_geometry(session_.Conn(), window_), nullptr);
        const bool same = g && g->width == width && g->height == height;
        free(g);
        return same;
    }
    // A second connection that redirects the root's children, as a manager does.
    void BecomeManager() {
        manager_ = xcb_connect(session_.Display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(manager_));
        const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        auto* grabbed = xcb_request_check(
            manager_,
            xcb_change_window_attributes_checked(manager_, session_.Root(), XCB_CW_EVENT_MASK, &redirect));
        ASSERT_EQ(grabbed, nullptr) << "another client redirects the root";
    }
    void ManagerLeaves() {
        xcb_disconnect(manager_);
        manager_ = nullptr;
    }

    XSession session_{XSession::Options{.windowManager = false}};
    std::unique_ptr<X11Desktop> desktop_;
    RecordingSurface listener_;
    platform::SurfaceId id_ = 0;
    xcb_window_t window_ = 0;
    xcb_connection_t* manager_ = nullptr;
};

// A size imposed from outside is taken back: the kit's size is asked for
// again and nothing is reported. A manager that insists (it answers each
// request with its own size) keeps its size, and that one size is reported;
// the size asked for and given as asked is not. Without a window manager, so
// that the test alone decides: first as another client, then as a manager
// that redirects the surface's requests to itself.
TEST_F(X11SurfaceSize, AnImposedSizeIsTakenBackAnInsistedOneReportedTheAskedOneNot) {
    auto sizes = [&] { return listener_.Read([&] { return listener_.sizes; }); };
    auto configure = [](xcb_connection_t* conn, xcb_window_t w, uint32_t width, uint32_t height) {
        const uint32_t size[] = {width, height};
        xcb_configure_window(conn, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    };

    // Another client gives it 150 x 60: the program's size comes back.
    configure(session_.Conn(), window_, 150, 60);
    EXPECT_TRUE(session_.WaitFor([&] { return SizeIs(101, 25); }, 20));
    EXPECT_TRUE(sizes().empty());

    // A manager that answers every request with 150 x 60.
    BecomeManager();
    if (HasFatalFailure())
        return;
    xcb_connection_t* manager = manager_;
    bool insist = true;
    int requests = 0;
    auto manage = [&] {
        pollfd p{xcb_get_file_descriptor(manager), POLLIN, 0};
        (void)poll(&p, 1, 50);
        while (xcb_generic_event_t* e = xcb_poll_for_event(manager)) {
            if ((e->response_type & 0x7F) == XCB_CONFIGURE_REQUEST) {
                auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
                if (r->window == window_) {
                    ++requests;
                    if (insist) {
                        // Refused: the size it has, told in a synthetic ConfigureNotify.
                        xcb_configure_notify_event_t told{};
                        told.response_type = XCB_CONFIGURE_NOTIFY;
                        told.event = told.window = window_;
                        told.x = 20;
                        told.y = 20;
                        told.width = 150;
                        told.height = 60;
                        xcb_send_event(manager, 0, window_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                                       reinterpret_cast<const char*>(&told));
                        xcb_flush(manager);
                    } else
                        configure(manager, window_, r->width, r->height);
                }
            }
            free(e);
        }
    };
    configure(manager, window_, 150, 60);
    EXPECT_TRUE(WaitUntil([&] { return !sizes().empty(); }, 20, manage));
    EXPECT_EQ(sizes(), (std::vector<std::pair<int, int>>{{150, 60}}));
    EXPECT_TRUE(SizeIs(150, 60));
    EXPECT_GE(requests, 1) << "taken back at least once before giving in";
    EXPECT_LE(requests, 10) << "no fight without end";

    // Asked for and given as asked: nothing to report. The mark that the
    // desktop has seen that answer is a size imposed later and taken back.
    insist = false;
    desktop_->ResizeSurface(id_, 101, 121);
    EXPECT_TRUE(WaitUntil([&] { return SizeIs(101, 121); }, 20, manage));
    const int before = requests;
    configure(manager, window_, 90, 30);
    EXPECT_TRUE(WaitUntil([&] { return requests > before && SizeIs(101, 121); }, 20, manage));
    EXPECT_EQ(sizes(), (std::vector<std::pair<int, int>>{{150, 60}}));

    // Two sizes asked at once, answered by the manager one after the other:
    // the first answer comes after the second request and is late, not
    // imposed (neither reported nor taken back: no third request).
    const int asked = requests;
    desktop_->ResizeSurface(id_, 101, 50);
    desktop_->ResizeSurface(id_, 101, 70);
    EXPECT_TRUE(WaitUntil([&] { return requests >= asked + 2 && SizeIs(101, 70); }, 20, manage));
    // The mark again: a size imposed and taken back.
    configure(manager, window_, 90, 30);
    EXPECT_TRUE(WaitUntil([&] { return requests > asked + 2 && SizeIs(101, 70); }, 20, manage));
    EXPECT_EQ(requests, asked + 3);
    EXPECT_EQ(sizes(), (std::vector<std::pair<int, int>>{{150, 60}}));
}

// A window manager on its way out (as openbox ends: it withdraws its root
// properties and destroys its check window, then closes its connection) no
// longer answers the requests it redirects: a size asked of it then is asked
// again once it is gone, so the window gets the program's size without the
// program asking anew; the program is told of no size.
TEST_F(X11SurfaceSize, ASizeAskedOfAManagerThatEndsUnansweredIsAskedAgainAfterIt) {
    // A manager that answers nothing: it redirects the root and publishes a
    // check window and what it supports.
    BecomeManager();
    if (HasFatalFailure())
        return;
    xcb_connection_t* manager = manager_;
    const xcb_window_t check = xcb_generate_id(manager);
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, check, session_.Root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t activeWindow = session_.Atom("_NET_ACTIVE_WINDOW");
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, session_.Root(),
                        session_.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, session_.Root(), session_.Atom("_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, 1, &activeWindow);
    free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
    int requests = 0;
    auto swallow = [&] {
        pollfd p{xcb_get_file_descriptor(manager), POLLIN, 0};
        (void)poll(&p, 1, 50);
        while (xcb_generic_event_t* e = xcb_poll_for_event(manager)) {
            if ((e->response_type & 0x7F) == XCB_CONFIGURE_REQUEST &&
                reinterpret_cast<xcb_configure_request_event_t*>(e)->window == window_)
                ++requests;
            free(e);
        }
    };

    desktop_->ResizeSurface(id_, 101, 121);
    ASSERT_TRUE(WaitUntil([&] { return requests >= 1; }, 20, swallow));
    // On its way out, still redirecting: the size asked of it again is lost too.
    xcb_delete_property(manager, session_.Root(), session_.Atom("_NET_SUPPORTED"));
    xcb_destroy_window(manager, check);
    xcb_flush(manager);
    EXPECT_TRUE(WaitUntil([&] { return requests >= 2; }, 20, swallow)) << "not asked again";
    EXPECT_TRUE(SizeIs(101, 25));
    ManagerLeaves();
    EXPECT_TRUE(session_.WaitFor([&] { return SizeIs(101, 121); }, 20)) << "the size asked stays unanswered";
    EXPECT_TRUE(listener_.Read([&] { return listener_.sizes.empty(); }));
}

// ---- how the desktop ends

TEST(X11DesktopEnd, KilledServerEndsTheProcessWithStatusOne) {
    XSession session;
    ASSERT_TRUE(session.Ok()) << session.Error();
    Process helper = session.Start({TRELIN_DESKTOP_HELPER}, {.pipeStdout = true, .pipeStderr = true});
    ASSERT_EQ(trelin_test::ReadLine(helper.stdoutFd, 20), "ready");
    const auto start = std::chrono::steady_clock::now();
    session.KillServer();
    auto status = trelin_test::WaitExit(helper, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status.has_value()) << "still running after the server died";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(trelin_test::ReadAll(helper.stderrFd, 5), "trelin: the X server closed the connection\n");
    std::printf("desktop ended %.3f s after the X server was killed\n", seconds);
}

// Why a connection failed, as the start's one line says it: each cause by
// its name, not one "cannot open display" for all.
TEST(X11DesktopConnect, SaysWhyTheDisplayCouldNotBeOpened) {
    XSession session;
    ASSERT_TRUE(session.Ok()) << session.Error();
    struct Case {
        std::string display;
        std::string said;
    };
    const Case cases[] = {{":9931", "no X server answered there"},
                          {"no display here", "not an X display name"},
                          {session.Display() + ".7", "the X server has no such screen"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(X11Desktop::Connect(c.display.c_str(), &error), nullptr) << c.display;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.display << ": " << error;
    }
}

TEST(X11DesktopEnd, NoDisplaySaysSoAndEndsWithStatusOne) {
    for (const char* display : {"", ":9931"}) {
        Process helper = trelin_test::Spawn(
            {TRELIN_DESKTOP_HELPER},
            {.pipeStdout = true,
             .pipeStderr = true,
             .env = {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"TRELIN_DESKTOP", ""}}});
        auto status = trelin_test::WaitExit(helper, 20);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << display;
        const std::string err = trelin_test::ReadAll(helper.stderrFd, 5);
        EXPECT_EQ(err.rfind("trelin: cannot open display", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        trelin_test::Stop(helper);
    }
}

}  // namespace
