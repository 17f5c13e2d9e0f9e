// The Wayland desktop in this process against a real headless compositor
// (sway or phoc) and the test client: what is Wayland's own beyond the checks
// every window-list source passes (tests/contract): dialogs, the requests a
// restore sends, what an app id stands for, the cost of a pulse, and clients
// that send what they like.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "app_cases.h"
#include "app_entries.h"
#include "caps.h"
#include "utf8.h"
#include "wayland_desktop.h"
#include "wl_session.h"
#include "xdg.h"

namespace {

using platform::WindowDescription;
using platform::wayland::WaylandDesktop;
using trelin_test::TitleHex;
using trelin_test::WaylandSession;
using trelin_test::WlClient;

// Desktop entries for the app ids of these tests, in place before anything
// reads the environment's data folders (GLib keeps them for the process). The
// system's folders stay: the compositors read their settings' schemas there.
struct EntryFolder {
    // Stays empty when no folder could be made, and the destructor reads that as nothing to
    // remove.
    std::string root;
    EntryFolder() {
        // mkdtemp writes the final name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/trelin-wayland-entries-XXXXXX";
        // On failure the environment is left as it was, and the tests that expect entries then
        // fail on their own checks.
        if (!mkdtemp(dir))
            return;
        root = dir;
        trelin_test::WriteAppEntries(root);
        trelin_test::WriteAppCaseEntries(root);
        // The programs the entries run by name are found on the PATH.
        const char* path = getenv("PATH");
        // The test folder goes in front, so a program of the same name elsewhere on the PATH does
        // not win. With PATH unset, the usual two system folders stand in, since the compositor
        // has to be found too.
        setenv("PATH", (root + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        // Data, config and home all move into the temporary folder, so the user's own entries and
        // settings have no say in the results.
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("HOME", root.c_str(), 1);
    }
    // The error_code form of remove_all reports failure without throwing, which matters in a
    // destructor that runs at process exit. The environment variables are not put back.
    ~EntryFolder() {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
};
// Being at namespace scope, it is built before main and so before any test body or fixture here
// runs. Moving it into a fixture could let GLib read the old folders first.
const EntryFolder kEntries;

// One compositor, one client that opens windows on it, and one desktop that watches them, all made
// anew for each test. Tests open windows through the client and check what the desktop reports,
// with the client's own listing as a second view.
class WaylandDesktopTest : public testing::Test {
protected:
    // A failed ASSERT leaves SetUp early with the later pointers null. GoogleTest then skips the
    // test body but still runs TearDown, which copes with nulls.
    void SetUp() override {
        session_ = std::make_unique<WaylandSession>();
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        client_ = std::make_unique<WlClient>(*session_, TRELIN_WL_CLIENT);
        ASSERT_TRUE(client_->Ok());
        std::string error;
        desktop_ = WaylandDesktop::Connect(session_->Socket().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
    }
    // The desktop and the client are connected to the session's compositor, so they go first and
    // the session last. Running it twice does no harm, which the bad titles test relies on when it
    // calls this midway.
    void TearDown() override {
        desktop_.reset();
        client_.reset();
        session_.reset();
    }

    // Between checks it waits on the desktop's mirror, starting from the current generation,
    // instead of sleeping blindly. The 100 ms bound matters for checks on something else, such as
    // ListedWith, where the mirror may have no change to report.
    bool WaitFor(const std::function<bool()>& check, double seconds = 20) {
        return trelin_test::WaitUntil(check, seconds, [&] {
            desktop_->WaitForMirror(desktop_->MirrorGeneration(), std::chrono::milliseconds(100));
        });
    }
    // The match is exact, and where two toplevels share a title the first in the list is taken.
    // Tests therefore give their windows distinct titles.
    std::optional<WindowDescription> Titled(const std::string& title) {
        for (const WindowDescription& d : desktop_->AllToplevels()) {
            if (d.title == title)
                return d;
        }
        return std::nullopt;
    }
    // A timeout is recorded with EXPECT, because ASSERT cannot be used in a function that returns
    // a value. The test goes on with a default description, so later checks may fail as a
    // consequence of this one.
    WindowDescription WaitTitled(const std::string& title) {
        std::optional<WindowDescription> d;
        EXPECT_TRUE(WaitFor([&] { return (d = Titled(title)).has_value(); }))
            << "no toplevel titled " << title;
        return d.value_or(WindowDescription{});
    }
    // The command's fields are separated by spaces, so the title travels as hex: blanks, an empty
    // title and invalid bytes all get through. The parent is the name given to an earlier window,
    // such as "a", and not its title.
    bool Open(const std::string& name, const std::string& appId, const std::string& title,
              const std::string& parent = "") {
        return client_->Send("window " + name + " " + appId + " " + TitleHex(title) + " " + parent);
    }
    // The compositor's own line for a title, as the client reads it back.
    std::string Listed(const std::string& title) {
        for (const std::string& line : client_->List()) {
            // The space after the title keeps "alpha" from matching a line for "alphabet".
            if (line.rfind(title + " ", 0) == 0)
                return line;
        }
        return {};
    }
    bool ListedWith(const std::string& title, const std::string& state) {
        // A title that is not listed gives an empty line and so false, the same answer as a listed
        // one without the state. Callers that need to tell the two apart print Listed as well.
        return Listed(title).find(" " + state) != std::string::npos;
    }

    // Members are destroyed in reverse order of declaration, which matches TearDown: desktop,
    // client, session.
    std::unique_ptr<WaylandSession> session_;
    std::unique_ptr<WlClient> client_;
    std::unique_ptr<WaylandDesktop> desktop_;
};

// A child toplevel is of its app id's team, and a dialog where the compositor
// says it has a parent.
TEST_F(WaylandDesktopTest, AToplevelWithAParentIsADialog) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta", "a"));
    const WindowDescription a = WaitTitled("alpha");
    EXPECT_EQ(WaitTitled("beta").team, a.team);
    EXPECT_EQ(a.type, 0u);
    // The wait is cut to 3 seconds because a compositor that does not report parents would
    // otherwise use up the full 20 before the skip. The team and the type of the plain toplevel
    // are checked before this, so they count on either compositor.
    if (!WaitFor([&] { return ListedWith("beta", "child"); }, 3))
        GTEST_SKIP() << session_->Compositor() << " reports no parents";
    // The parent may reach the desktop later than the title, so the type is polled and not read
    // once. 1026 is the type expected of a dialog, 0 that of a plain toplevel.
    EXPECT_TRUE(
        WaitFor([&] { return desktop_->Windows().Describe(WaitTitled("beta").token)->type == 1026u; }));
    // Gaining a child must not change the parent's own type, so it is read again after the child
    // has become a dialog.
    EXPECT_EQ(desktop_->Windows().Describe(a.token)->type, 0u);
}

TEST_F(WaylandDesktopTest, ASteadyPulseSendsNoRequestAndWaitsForNoRoundTrip) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta"));
    // Both windows must be in the mirror before the counters are read, or the loop would describe
    // fewer than two toplevels a pulse.
    const WindowDescription a = WaitTitled("alpha");
    WaitTitled("beta");
    constexpr int kPulses = 1000;
    // The counters are compared with their values from just before the loop, since connecting and
    // opening windows may already have moved them.
    const uint64_t requests = desktop_->RequestCount();
    const uint64_t roundTrips = desktop_->RoundTripCount();
    size_t described = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int pulse = 0; pulse < kPulses; ++pulse)
        for (int32_t token : desktop_->Windows().TokensOf(a.team))
            described += desktop_->Windows().Describe(token).has_value();
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPulses;
    // 2 toplevels in 1000 pulses make 2000 descriptions. Without this check, an empty token list
    // would also leave the counters unchanged and the test would pass for the wrong reason.
    EXPECT_EQ(described, 2u * kPulses);
    EXPECT_EQ(desktop_->RequestCount(), requests);
    EXPECT_EQ(desktop_->RoundTripCount(), roundTrips);
    // The time is printed and not checked, as it depends on the machine.
    std::printf("steady state: 0 requests in %d pulses of 2 toplevels, %.2f us a pulse\n", kPulses, micros);
}

TEST(WaylandDesktopScale, SurfacesAndTheFontFollowTheOutputsScale) {
    WaylandSession::Options options;
    options.scale = 2;
    // The session is local here because the fixture starts its own without options. It is declared
    // before the desktop, so the desktop is destroyed first.
    WaylandSession session(options);
    ASSERT_TRUE(session.Ok()) << session.Error();
    std::string error;
    auto desktop = WaylandDesktop::Connect(session.Socket().c_str(), &error);
    ASSERT_TRUE(desktop) << error;
    EXPECT_EQ(desktop->Scale(), 2);
    // 96 dpi at scale 1, times 2, gives 192.
    EXPECT_DOUBLE_EQ(desktop->Surfaces().DefaultFont().dpi, 192.0);
}

// ---- on our compositor that minimises (sway and phoc do not)

#ifdef TRELIN_TOPLEVEL_COMPOSITOR
class WaylandMinimisingTest : public testing::Test {
protected:
    // Start is kept apart from SetUp so that a test can start again with other compositor
    // arguments.
    void SetUp() override { Start({}); }
    // A test that calls this a second time must first reset the desktop and then the session.
    // Otherwise the assignment below would end the old session while the old desktop is still
    // connected to it. An ASSERT that fails in here returns from Start and not from the test that
    // called it.
    void Start(const std::vector<std::string>& arguments) {
        WaylandSession::Options options;
        options.compositor = "bare";
        options.bareProgram = TRELIN_TOPLEVEL_COMPOSITOR;
        options.bareArguments = arguments;
        session_ = std::make_unique<WaylandSession>(options);
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        std::string error;
        desktop_ = WaylandDesktop::Connect(session_->Socket().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
    }
    bool WaitFor(const std::function<bool()>& check) {
        return trelin_test::WaitUntil(check, 20, [&] {
            desktop_->WaitForMirror(desktop_->MirrorGeneration(), std::chrono::milliseconds(100));
        });
    }
    WindowDescription Titled(const std::string& title) {
        for (const WindowDescription& d : desktop_->AllToplevels())
            if (d.title == title)
                return d;
        // A title that is not found gives a default description and no failure, so callers first
        // wait until both toplevels are listed.
        return {};
    }
    // The requests the compositor got on toplevels, "REQUEST TITLE" each.
    std::vector<std::string> Requests() {
        // The file is read from its beginning each time, so the result holds what was logged since
        // this compositor started. If the file is not there, the list is simply empty.
        std::ifstream in(session_->Environment()["XDG_RUNTIME_DIR"] + "/requests");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // It waits until at least as many requests as wanted have arrived, then compares the whole
    // list. A wrong order or an extra line already logged fails, and a missing one fails after 20
    // seconds. It pauses between reads because the log file is not part of the desktop's mirror.
    bool RequestsAre(const std::vector<std::string>& want) {
        return trelin_test::WaitUntil([&] { return Requests().size() >= want.size(); }, 20,
                                      trelin_test::Pause) &&
               Requests() == want;
    }

    std::unique_ptr<WaylandSession> session_;
    std::unique_ptr<WaylandDesktop> desktop_;
};

// A seat the compositor makes only after the desktop has started (phoc may,
// under load) is the one activations go to.
TEST_F(WaylandMinimisingTest, ASeatOfferedAfterTheStartIsTheOneActivationsName) {
    // SetUp has already started a compositor with a seat, so that one is dropped in the order
    // desktop, then session, before the other is started.
    desktop_.reset();
    session_.reset();
    Start({"late-seat"});
    ASSERT_TRUE(WaitFor([&] { return desktop_->AllToplevels().size() == 2; }));
    const int32_t minimised = Titled("minimised").token;
    // Without a seat the restore can still be sent but the activation cannot, because an activate
    // request has to name one. The log must therefore hold the first request alone.
    desktop_->Windows().BringToFront(minimised, {});
    ASSERT_TRUE(RequestsAre({"unset_minimized minimised"})) << "an activation named no seat";
    // Opening a FIFO for writing blocks until something has it open for reading, so this line also
    // waits for the compositor's end.
    const int fifo =
        open((session_->Environment()["XDG_RUNTIME_DIR"] + "/toplevels").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, "seat\n", 5), 5);
    close(fifo);
    // Asked again until the seat has reached the desktop.
    EXPECT_TRUE(trelin_test::WaitUntil(
        [&] {
            desktop_->Windows().BringToFront(minimised, {});
            auto requests = Requests();
            // Several attempts may be logged before the loop ends, so the test looks for one
            // activation anywhere and does not compare the exact list as RequestsAre would.
            return std::count(requests.begin(), requests.end(), "activate minimised") > 0;
        },
        20, trelin_test::Pause))
        << testing::PrintToString(Requests());
}

TEST_F(WaylandMinimisingTest, BringToFrontRestoresAMinimisedToplevelThenActivatesIt) {
    // Listed: the minimised one and the front one, of one application; the one
    // closed before its first done leaves nothing.
    ASSERT_TRUE(WaitFor([&] { return desktop_->AllToplevels().size() == 2; }));
    // Two listed toplevels alone would not show a leftover handle of the one that closed early;
    // the handle count does.
    EXPECT_EQ(desktop_->HandleCount(), 2u);
    const WindowDescription minimised = Titled("minimised");
    const WindowDescription front = Titled("front");
    ASSERT_TRUE(minimised.minimized);
    ASSERT_FALSE(front.minimized);
    ASSERT_EQ(minimised.team, front.team);
    // The tokens of a team are expected with the last activated one in front. This asks again on
    // each call, so it can be used inside WaitFor.
    auto first = [&] { return desktop_->Windows().TokensOf(front.team).front(); };
    EXPECT_EQ(first(), front.token);

    desktop_->Windows().BringToFront(minimised.token, {});
    EXPECT_TRUE(WaitFor([&] {
        return !desktop_->Windows().Describe(minimised.token)->minimized && first() == minimised.token;
    }));
    // The restore has to come before the activation, and the comparison is exact, so a swapped
    // pair fails.
    EXPECT_TRUE(RequestsAre({"unset_minimized minimised", "activate minimised"}))
        << testing::PrintToString(Requests());

    desktop_->Windows().Minimize(front.token, {});
    // The next step needs the desktop to know that the window is minimised. Called too soon,
    // BringToFront could take it for a shown window and leave out unset_minimized.
    EXPECT_TRUE(WaitFor([&] { return desktop_->Windows().Describe(front.token)->minimized; }));
    desktop_->Windows().BringToFront(front.token, {});
    EXPECT_TRUE(WaitFor(
        [&] { return !desktop_->Windows().Describe(front.token)->minimized && first() == front.token; }));
    // A toplevel that is not minimised is only activated.
    desktop_->Windows().BringToFront(minimised.token, {});
    EXPECT_TRUE(WaitFor([&] { return first() == minimised.token; }));
    // The log covers the whole test: two requests from the first restore, one from Minimize, two
    // from the second restore and one from the plain activation, six in all.
    EXPECT_TRUE(RequestsAre({"unset_minimized minimised", "activate minimised", "set_minimized front",
                             "unset_minimized front", "activate front", "activate minimised"}))
        << testing::PrintToString(Requests());
}
#endif

// ---- what other clients may send

// The longest title one message carries: libwayland's 4096 bytes less the
// header (8), the string's length (4) and its closing NUL.
constexpr size_t kTitleAtLimit = 4096 - 8 - 4 - 1;

TEST_F(WaylandDesktopTest, BadTitlesAndAppIdsGiveSafeDescriptions) {
    // C0 AF is an overlong form and FF occurs nowhere in UTF-8. Valid text stands on both sides,
    // so the checks below can see that the repair keeps what follows the bad bytes.
    const std::string invalid = "bad \xC0\xAF\xFF title";
    // Every byte invalid: each becomes U+FFFD (three bytes), then the cap applies.
    const std::string invalidAtLimit = "i" + std::string(kTitleAtLimit - 1, '\xFF');
    // One window to open, described in the terms that both the test client and our own compositor
    // take.
    struct Toplevel {
        const char* name;
        const char* appId;  // "-": none, ".": empty
        std::string title;
    };
    const std::vector<Toplevel> toplevels = {
        {"bad", "org.trelin.Bad", invalid},
        {"invalidlong", "org.trelin.Bad", invalidAtLimit},
        {"noid", "-", "no app id"},
        {"emptyid", ".", "empty app id"},
        {"alsonoid", "-", "no app id either"},
        {"notitle", "org.trelin.Bad", ""},
    };
    if (session_->TakesAnyTitle()) {
        for (const Toplevel& t : toplevels)
            ASSERT_TRUE(Open(t.name, t.appId, t.title));
    } else {
        // The compositor would disconnect the client: our compositor lists them.
        TearDown();
        // From here client_ is null, since TearDown has reset it. The rest of the test may use
        // WaitFor, Titled and WaitTitled, but not Open or Listed, which go through the client.
        WaylandSession::Options options;
        options.compositor = "bare";
        options.bareProgram = TRELIN_TOPLEVEL_COMPOSITOR;
        session_ = std::make_unique<WaylandSession>(options);
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        std::string error;
        desktop_ = WaylandDesktop::Connect(session_->Socket().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
        std::vector<std::string> lines;
        // The fields are the same as in Open without the parent, with the title in hex again.
        for (const Toplevel& t : toplevels)
            lines.push_back(std::string("open ") + t.name + " " + t.appId + " " + TitleHex(t.title));
        ASSERT_TRUE(session_->TellOurCompositor(lines));
    }
    // Repaired titles are looked up by their beginning, because the exact text after the repair
    // and the cap is what is being examined.
    auto startingWith = [&](const std::string& prefix) {
        std::optional<WindowDescription> found;
        EXPECT_TRUE(WaitFor([&] {
            for (const WindowDescription& d : desktop_->AllToplevels())
                if (d.title.rfind(prefix, 0) == 0)
                    found = d;
            return found.has_value();
        })) << "no title starting with "
            << prefix;
        return found.value_or(WindowDescription{});
    };
    const WindowDescription bad = startingWith("bad ");
    EXPECT_TRUE(platform::IsValidUtf8(bad.title.data(), bad.title.size())) << bad.title;
    EXPECT_NE(bad.title.find("title"), std::string::npos);
    // EF BF BD is U+FFFD in UTF-8, so this finds the "i" followed by the first replaced byte.
    const WindowDescription repaired = startingWith("i\xEF\xBF\xBD");
    EXPECT_TRUE(platform::IsValidUtf8(repaired.title.data(), repaired.title.size()));
    EXPECT_LE(repaired.title.size(), platform::kTitleMaxBytes);
    // The title sent is 4083 bytes: the "i" and 4082 bad ones. Repaired in full it would be 1 +
    // 4082 * 3 = 12247 bytes, so a result above 4083 and within the cap shows that the cutting
    // came after the repair.
    EXPECT_GT(repaired.title.size(), kTitleAtLimit) << "the repair made it longer, the cap cut it";
    // A default description has an empty title too, so a missing window is caught by the
    // expectation inside WaitTitled and not by this comparison.
    EXPECT_EQ(WaitTitled("").title, "");
    const WindowDescription noId = WaitTitled("no app id");
    const WindowDescription emptyId = WaitTitled("empty app id");
    const WindowDescription alsoNoId = WaitTitled("no app id either");
    EXPECT_NE(noId.team, alsoNoId.team) << "a toplevel without an app id is its own team";
    EXPECT_NE(noId.team, emptyId.team);
    // Toplevels without an app id must not be grouped together, so the team holds this one token.
    EXPECT_EQ(desktop_->Windows().TokensOf(noId.team), std::vector<int32_t>{noId.token});
    // With no app id there is nothing to name a program by, and the answer is no value instead of
    // an empty string.
    EXPECT_FALSE(desktop_->Windows().ExecutableOf(noId.team).has_value());
    EXPECT_FALSE(desktop_->Windows().ExecutableOf(emptyId.team).has_value());
}

// What an app id stands for: its desktop entry's program and icon when it has
// a usable entry; else the app id itself and the generic icon.
struct AppIdCase {
    const char* label;
    std::string appId;
    // What ExecutableOf must return: the entry's program, or the app id unchanged where no entry
    // is usable.
    std::string executable;
    bool entryIcon;  // the entry's green icon, else the generic one
};
// GoogleTest finds this by the argument's type and uses it to print the parameter. Without it,
// failures would show the struct as raw bytes.
void PrintTo(const AppIdCase& c, std::ostream* os) {
    *os << c.label;
}

class WaylandAppIdTest : public WaylandDesktopTest, public testing::WithParamInterface<AppIdCase> {};

TEST_P(WaylandAppIdTest, NamesTheProgramAndItsIcon) {
    const AppIdCase& c = GetParam();
    ASSERT_TRUE(Open("w", c.appId, "window of " + c.appId));
    const WindowDescription d = WaitTitled("window of " + c.appId);
    EXPECT_EQ(desktop_->Windows().ExecutableOf(d.team), c.executable);
    std::optional<platform::ArgbImage> icon = desktop_->Windows().IconFor(d.team);
    ASSERT_TRUE(icon.has_value()) << "no icon, not even the generic one";
    ASSERT_GT(icon->width, 0);
    // The cast comes before the multiplication so that the product is computed as size_t and not
    // as int.
    ASSERT_EQ(icon->pixels.size(), static_cast<size_t>(icon->width) * icon->height);
    const platform::ArgbImage generic = platform::xdg::GenericIcon();
    if (c.entryIcon) {
        // In an image of even height, half the pixel count is the first pixel of the middle row:
        // for 32 by 32, index 512 is row 16, column 0. The mask drops the alpha byte, so just the
        // colour is compared.
        EXPECT_EQ(icon->pixels[icon->pixels.size() / 2] & 0xFFFFFF, trelin_test::kEntryIconColour);
    } else {
        EXPECT_EQ(icon->pixels, generic.pixels) << "not the generic icon";
    }
    // The same app id again: the same team, the same program.
    ASSERT_TRUE(Open("w2", c.appId, "second of " + c.appId));
    EXPECT_EQ(WaitTitled("second of " + c.appId).team, d.team);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WaylandAppIdTest,
    testing::Values(AppIdCase{"Entry", trelin_test::kNamedAppId, trelin_test::kNamedProgram, true},
                    AppIdCase{"BrokenEntry", trelin_test::kBrokenAppId, trelin_test::kBrokenAppId, false},
                    AppIdCase{"EntryOfAMissingProgram", trelin_test::kBadExecAppId,
                              trelin_test::kBadExecAppId, false},
                    AppIdCase{"NoEntry", trelin_test::kNoEntryAppId, trelin_test::kNoEntryAppId, false},
                    AppIdCase{"PathLike", "../../applications/org.trelin.Named",
                              "../../applications/org.trelin.Named", false}),
    [](const testing::TestParamInfo<AppIdCase>& info) { return std::string(info.param.label); });

// Applications as entries name them: each team its own entry, name and icon,
// whichever of them showed first (the order of the list): two entries that
// run one launcher, an app id that is the program's name beside an entry
// named by reverse DNS, one program under two app ids.
struct IdentityCase {
    // The label becomes part of the test's name, so it must be unique in the suite and made of
    // letters and digits.
    const char* label;
    std::vector<trelin_test::AppCase> apps;
};
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.label;
}

class WaylandIdentityTest : public WaylandDesktopTest, public testing::WithParamInterface<IdentityCase> {};

// The windows are opened one after another, each awaited before the next, so they show in the
// order of the list. The questions come in a second loop, when all teams exist, so an answer for
// an early team that a later one has disturbed is noticed.
TEST_P(WaylandIdentityTest, EachTeamHasItsOwnEntryNameAndIcon) {
    std::vector<int32_t> teams;
    for (const trelin_test::AppCase& app : GetParam().apps) {
        const std::string title = "window of " + app.appId;
        // Names run w0, w1 and so on, from the number of teams collected so far.
        ASSERT_TRUE(Open("w" + std::to_string(teams.size()), app.appId, title));
        teams.push_back(WaitTitled(title).team);
    }
    for (size_t i = 0; i < teams.size(); ++i) {
        const trelin_test::AppCase& app = GetParam().apps[i];
        // Adds the app id to any failure below, since the same checks run for several
        // applications.
        SCOPED_TRACE(app.appId);
        EXPECT_EQ(desktop_->Windows().ExecutableOf(teams[i]), app.name);
        std::optional<platform::AppIdentity> identity = desktop_->Windows().IdentityOf(teams[i]);
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(identity->appId, app.appId);
        EXPECT_EQ(identity->name, app.name);
        EXPECT_NE(identity->entryId, "") << "no entry found";
        std::optional<platform::ArgbImage> icon = desktop_->Windows().IconFor(teams[i]);
        // An empty pixel list would make the index on the next line run past its end, so the test
        // stops here instead.
        ASSERT_TRUE(icon && !icon->pixels.empty());
        EXPECT_EQ(icon->pixels[icon->pixels.size() / 2] & 0xFFFFFF, app.rgb);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WaylandIdentityTest,
    testing::Values(
        IdentityCase{"OneLauncherCalcFirst", {trelin_test::kSandboxedCalc, trelin_test::kSandboxedBrowser}},
        IdentityCase{"OneLauncherBrowserFirst",
                     {trelin_test::kSandboxedBrowser, trelin_test::kSandboxedCalc}},
        IdentityCase{"AppIdIsTheProgramEntryIsReverseDns", {trelin_test::kProgramNamedApp}},
        IdentityCase{"OneProgramUnderTwoAppIds", {trelin_test::kTwinFirst, trelin_test::kTwinSecond}},
        IdentityCase{"OneProgramUnderTwoAppIdsOtherOrder",
                     {trelin_test::kTwinSecond, trelin_test::kTwinFirst}}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.label); });

TEST_F(WaylandDesktopTest, ActionsOnAToplevelThatClosedSendNothing) {
    ASSERT_TRUE(Open("a", "org.trelin.One", "alpha"));
    const WindowDescription a = WaitTitled("alpha");
    // Closed after the pulse that listed it, before the click that names it.
    ASSERT_TRUE(client_->Send("close a"));
    // The wait is for the desktop to have dropped the toplevel, not just for the client to have
    // sent the close. Until then the token still names something.
    ASSERT_TRUE(WaitFor([&] { return !desktop_->Windows().Describe(a.token).has_value(); }));
    // Counted after the close has been seen, so the comparison covers just the two actions on the
    // stale token.
    const uint64_t requests = desktop_->RequestCount();
    desktop_->Windows().BringToFront(a.token, {});
    desktop_->Windows().Minimize(a.token, {});
    EXPECT_EQ(desktop_->RequestCount(), requests);
    ASSERT_TRUE(Open("b", "org.trelin.One", "beta"));
    const WindowDescription b = WaitTitled("beta");
    // If tokens were reused, a late click on the closed window would act on the new one.
    EXPECT_NE(b.token, a.token) << "a token handed out again";
    // A live token must still lead to an activation. This shows that the unchanged count above
    // came from the stale token and not from requests failing in general.
    desktop_->Windows().BringToFront(b.token, {});
    EXPECT_TRUE(WaitFor([&] { return ListedWith("beta", "activated"); })) << Listed("beta");
}

TEST_F(WaylandDesktopTest, AToplevelClosedAtOnceLeavesNothingBehind) {
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(client_->Send("flash f" + std::to_string(i)));
    ASSERT_TRUE(Open("a", "org.trelin.One", "after"));
    // This window is opened after the twenty short-lived ones by the same client, so its listing
    // marks the point where the compositor has already been given those.
    WaitTitled("after");
    ASSERT_TRUE(client_->Send("close a"));
    // Both counts must reach zero: a team kept after its last toplevel would be a leftover that
    // the handle count does not show.
    EXPECT_TRUE(WaitFor([&] { return desktop_->HandleCount() == 0 && desktop_->TeamCount() == 0; }))
        << desktop_->HandleCount() << " handles, " << desktop_->TeamCount() << " teams left";
}

TEST_F(WaylandDesktopTest, AThousandToplevelsAppearAndGo) {
    constexpr size_t kCount = 1000;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_->Send("many " + std::to_string(kCount) + " w org.trelin.Many", nullptr, 240));
    // The limit is 120 seconds instead of the default 20, because a thousand windows take the
    // compositor and the client far longer than one.
    EXPECT_TRUE(WaitFor([&] { return desktop_->AllToplevels().size() == kCount; }, 120))
        << desktop_->AllToplevels().size() << " listed";
    std::printf("%zu toplevels listed after %.1f s\n", kCount,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The w is the same word that was given to "many", and so picks out the windows opened there.
    ASSERT_TRUE(client_->Send("closeall w", nullptr, 240));
    EXPECT_TRUE(WaitFor([&] { return desktop_->HandleCount() == 0 && desktop_->TeamCount() == 0; }, 120))
        << desktop_->HandleCount() << " handles, " << desktop_->TeamCount() << " teams left";
}

}  // namespace
