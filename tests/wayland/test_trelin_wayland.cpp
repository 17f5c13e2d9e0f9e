// The real trelin on a private headless compositor (sway or phoc) with our
// test client, beyond what tests/contract shows on every desktop (the rows, a
// click, the pointer, a title change and a close): what its surface shows (read back from the screen through
// screen copy), what it writes on standard output, how the virtual pointer and
// a click drive it, how it ends, and how it refuses to start where it cannot
// run. Every wait polls a condition with a deadline in seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app_cases.h"
#include "trelin_on_wayland.h"

namespace {

using namespace trelin_test;

TEST_F(TrelinWaylandTest, AToplevelWithoutAnAppIdIsAnApplicationOfItsOwn) {
    ASSERT_TRUE(Open("other", "org.trelin.Hostile", "A"));
    ASSERT_TRUE(Open("noid", "-", "no app id"));
    ASSERT_TRUE(Open("alsonoid", "-", "no app id either"));
    ActivateAndWait("no app id");
    ASSERT_TRUE(Hover());
    RowReading r;
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }, &r))
        << Describe(r);
    EXPECT_EQ(waitpid(trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
}

TEST_F(TrelinWaylandTest, AThousandToplevelsOfTheCurrentApplicationComeAndGoAndNoButtonStays) {
    ASSERT_TRUE(Open("a", "org.trelin.Many", "Alpha"));
    ActivateAndWait("Alpha");
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(1)));
    // Expanded all the while: a surface of a thousand rows, far taller than the output.
    ASSERT_TRUE(client_->Send("many 1000 w org.trelin.Many", nullptr, 240));
    // (Size reads 500 pixels down at most.)
    ASSERT_TRUE(Poll([&] { return Size() && Size()->second >= 450; }, 120)) << "trelin did not grow";
    ASSERT_TRUE(client_->Send("closeall w", nullptr, 240));
    EXPECT_TRUE(HeightIs(Expanded(1)));
    RowReading r;
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }, &r))
        << Describe(r);
    EXPECT_EQ(waitpid(trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
}

TEST_F(TrelinWaylandTest, ARealClientsWindowsAreOneApplication) {
    // foot in server mode: one process, one app id ("foot"), a window per footclient.
    const std::string socket = stateDir_ + "/foot.sock";
    session_->Start({"foot", "--server=" + socket}, {.env = {{"HOME", stateDir_}}});
    ASSERT_TRUE(Poll([&] { return std::filesystem::exists(socket); })) << "foot's server did not start";
    for (const char* title : {"foot two", "foot one"})
        session_->Start({"footclient", "--server-socket=" + socket, "--title", title, "sleep", "600"});
    ASSERT_TRUE(Poll([&] { return !Listed("foot one").empty() && !Listed("foot two").empty(); }))
        << "footclient's windows did not show";
    EXPECT_NE(Listed("foot one").find(" foot"), std::string::npos) << Listed("foot one");
    ActivateAndWait("foot one");
    ASSERT_TRUE(Hover());
    // foot's windows may cover the backdrop, so the rows are read from a fixed
    // rectangle as tall as two buttons make trelin.
    RowReading r;
    EXPECT_TRUE(Poll([&] {
        auto p = Read(kLeft, kTop, kWidth, Expanded(2));
        r = p ? trelin_test::ReadRows(*p, rowHeight_) : RowReading{};
        return r.listed == 2 && r.pressed == 1;
    })) << Describe(r);
    ActivateAndWait("foot two");
    EXPECT_TRUE(Poll([&] {
        auto p = Read(kLeft, kTop, kWidth, Expanded(2));
        r = p ? trelin_test::ReadRows(*p, rowHeight_) : RowReading{};
        return r.listed == 2 && r.pressed == 2;
    })) << Describe(r);
}

TEST_F(TrelinWaylandTest, TheHeaderShowsTheEntrysProgramAndIconElseTheAppIdItself) {
    ASSERT_TRUE(Open("n", trelin_test::kNamedAppId, "named"));
    ASSERT_TRUE(Open("b", trelin_test::kBrokenAppId, "broken"));
    ASSERT_TRUE(Open("u", trelin_test::kNoEntryAppId, "no entry"));
    Header h;
    // The entry's program ("tl", a short name) and its green icon.
    ActivateAndWait("named");
    EXPECT_TRUE(Poll([&] {
        h = ReadHeader(Grab(), rowHeight_);
        return h.green >= 100 && h.inkRight > 22 && h.inkRight < 50;
    })) << "green "
        << h.green << ", ink to " << h.inkRight;
    // A broken entry, no entry: the app id (a long name) and the generic icon.
    for (const char* title : {"broken", "no entry"}) {
        ActivateAndWait(title);
        EXPECT_TRUE(Poll([&] {
            h = ReadHeader(Grab(), rowHeight_);
            return h.green == 0 && h.inkRight >= 70;
        })) << title
            << ": green " << h.green << ", ink to " << h.inkRight;
    }
}

// How many of the header row's pixels are an icon of `rgb` (each channel
// 0x00 or 0xC0 in the file) as drawn: near, not exactly the file's.
int HeaderPixelsOf(const Picture& p, int rowHeight, uint32_t rgb) {
    auto near = [](uint32_t value, uint32_t want) { return want ? value > 150 : value < 60; };
    int count = 0;
    for (int y = 1; y < rowHeight - 1; ++y)
        for (int x = 0; x < std::min(p.width, kWidth); ++x) {
            const uint32_t c = p.At(x, y);
            count += near(c >> 16 & 0xFF, rgb >> 16 & 0xFF) && near(c >> 8 & 0xFF, rgb >> 8 & 0xFF) &&
                     near(c & 0xFF, rgb & 0xFF);
        }
    return count;
}

// Applications as entries name them, activated in the order listed: each
// header shows its own entry's icon and none of the others', whichever came
// first (two entries that run one launcher; an app id that is the program's
// name, its entry named by reverse DNS; one program under two app ids).
struct HeaderCase {
    const char* label;
    std::vector<trelin_test::AppCase> apps;
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.label;
}

class TrelinHeaderTest : public TrelinWaylandTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(TrelinHeaderTest, EachApplicationsHeaderShowsItsOwnIcon) {
    const std::vector<trelin_test::AppCase>& apps = GetParam().apps;
    for (size_t i = 0; i < apps.size(); ++i)
        ASSERT_TRUE(Open("w" + std::to_string(i), apps[i].appId, "window of " + apps[i].appId));
    for (const trelin_test::AppCase& app : apps) {
        ActivateAndWait("window of " + app.appId);
        int own = 0, others = 0;
        EXPECT_TRUE(Poll([&] {
            const Picture p = Grab();
            own = HeaderPixelsOf(p, rowHeight_, app.rgb);
            others = 0;
            for (const trelin_test::AppCase& other : apps)
                if (other.rgb != app.rgb)
                    others += HeaderPixelsOf(p, rowHeight_, other.rgb);
            return own >= 100 && others == 0;
        })) << app.appId
            << ": " << own << " pixels of its icon, " << others << " of another's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TrelinHeaderTest,
    testing::Values(
        HeaderCase{"OneLauncherCalcFirst", {trelin_test::kSandboxedCalc, trelin_test::kSandboxedBrowser}},
        HeaderCase{"OneLauncherBrowserFirst", {trelin_test::kSandboxedBrowser, trelin_test::kSandboxedCalc}},
        HeaderCase{"AppIdIsTheProgramEntryIsReverseDns", {trelin_test::kProgramNamedApp}},
        HeaderCase{"OneProgramUnderTwoAppIds", {trelin_test::kTwinFirst, trelin_test::kTwinSecond}},
        HeaderCase{"OneProgramUnderTwoAppIdsOtherOrder",
                   {trelin_test::kTwinSecond, trelin_test::kTwinFirst}}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.label); });

TEST_F(TrelinWaylandTest, AtOutputScaleTwoTheWidthStaysAndTheRowsFollowTheFont) {
    const int rowAtScaleOne = rowHeight_;
    StopAll();
    WaylandSession::Options options;
    options.scale = 2;
    StartAll(options);
    if (HasFatalFailure())
        return;
    // WaitForSurface found the surface Width() = 102 pixels of the output wide: a
    // buffer of scale 1 would show 202 wide. The font is chosen at twice the
    // resolution, so a row is about twice as many pixels high.
    // A row is the text's height + 10 (+ 1 on truncation): the text doubles, the
    // pads do not. (The height read at scale 2 is rounded up to an even one.)
    EXPECT_NEAR(rowHeight_ - 11, 2 * (rowAtScaleOne - 11), 3) << rowAtScaleOne << " -> " << rowHeight_;
    ASSERT_TRUE(Open("a", "org.trelin.Scaled", "Alpha"));
    ASSERT_TRUE(Open("b", "org.trelin.Scaled", "Beta"));
    ActivateAndWait("Alpha");
    ASSERT_TRUE(Hover());
    RowReading r;
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 1; }, &r))
        << Describe(r);
    // Clicked at the second row's middle, in the output's pixels.
    auto [x, y] = trelin_test::RowMiddle(rowHeight_, 2);
    ASSERT_TRUE(MovePointerInto(x, y));
    ASSERT_TRUE(Click());
    EXPECT_TRUE(Poll([&] { return Activated("Beta"); })) << Listed("Beta");
    // The cursor, twice as large, would hang below the surface: up into the header.
    ASSERT_TRUE(MovePointerInto(90, 2));
    EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 2 && r.pressed == 2; }, &r))
        << Describe(r);
}

// ---- on our compositor that minimises (sway and phoc do not)

#ifdef TRELIN_TOPLEVEL_COMPOSITOR
// trelin on our toplevel compositor: its surface read as last committed, the
// pointer driven through the compositor's FIFO.
class OnOurCompositor {
protected:
    // `lines`: told to the compositor before trelin starts ("open NAME APPID TITLEHEX", ...).
    void Start(const std::vector<std::string>& lines = {}) {
        WaylandSession::Options options;
        options.compositor = "bare";
        options.bareProgram = TRELIN_TOPLEVEL_COMPOSITOR;
        session_ = std::make_unique<WaylandSession>(options);
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        ASSERT_TRUE(lines.empty() || session_->TellOurCompositor(lines));
        runtime_ = session_->Environment()["XDG_RUNTIME_DIR"];
        char dir[] = "/tmp/trelin-wayland-state-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        stateDir_ = dir;
        trelin_ = session_->Start({TRELIN_EXECUTABLE},
                                  {.pipeStdout = true,
                                   .pipeStderr = true,
                                   .env = {{"XDG_STATE_HOME", stateDir_}, {"HOME", stateDir_}}});
    }
    void Finish() {
        if (trelin_.pid > 0)
            trelin_test::Stop(trelin_);
        trelin_.pid = -1;
        session_.reset();
        std::error_code ignored;
        if (!stateDir_.empty())
            std::filesystem::remove_all(stateDir_, ignored);
        stateDir_.clear();
    }
    ~OnOurCompositor() { Finish(); }
    // The surface as last committed to the compositor.
    Picture Committed() {
        std::ifstream in(runtime_ + "/surface.ppm", std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Picture p;
        int maxValue = 0, used = 0;
        if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &used) != 3 ||
            maxValue != 255 || p.width <= 0 || p.height <= 0 ||
            data.size() < used + 1 + static_cast<size_t>(p.width) * p.height * 3)
            return {};
        const auto* rgb = reinterpret_cast<const unsigned char*>(data.data() + used + 1);
        for (size_t i = 0; i < static_cast<size_t>(p.width) * p.height; ++i)
            p.pixels.push_back(static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 |
                               rgb[3 * i + 2]);
        return p;
    }
    bool Pointer(const std::string& command) {
        std::ofstream out(runtime_ + "/pointer");
        out << command << "\n";
        return static_cast<bool>(out);
    }
    std::vector<std::string> Requests() {
        std::ifstream in(runtime_ + "/requests");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> AllRequests() {
        std::ifstream in(runtime_ + "/all-requests");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Collapsed: 101 wide and one row + 1 high, the same twice in a row.
    bool WaitCollapsed(int* height) {
        *height = 0;
        return Poll([&] {
            const Picture p = Committed();
            const bool same = p.width == kWidth && p.height >= 12 && p.height == *height;
            *height = p.width == kWidth ? p.height : 0;
            return same;
        });
    }

    std::unique_ptr<WaylandSession> session_;
    std::string runtime_, stateDir_;
    Process trelin_;
};

class TrelinMinimisingTest : public testing::Test, protected OnOurCompositor {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Finish(); }
};

// Titles of any bytes, in title order: "A", then "B" and bytes that are not
// UTF-8 (repaired to U+FFFD), then the longest title one message carries.
// Where the compositor refuses titles that are not UTF-8 (it would disconnect
// the client), our compositor lists the same toplevels.
class TrelinTitlesTest : public TrelinWaylandTest, protected OnOurCompositor {};

TEST_F(TrelinTitlesTest, TitlesOfAnyBytesShowInTitleOrder) {
    // At libwayland's message limit (4096 bytes less the header, the length and the NUL).
    constexpr size_t kAtLimit = 4096 - 8 - 4 - 1;
    const std::string wide(kAtLimit, 'W');
    const std::string bad = "B" + std::string(kAtLimit - 1, '\xFF');
    // Both long ones run to the strip.
    auto shown = [](const RowReading& r) {
        return r.listed == 3 && r.pressed == 1 && r.inkRight[1] >= 85 && r.inkRight[2] >= 85;
    };
    RowReading r;
    if (TrelinWaylandTest::session_->TakesAnyTitle()) {
        ASSERT_TRUE(client_->Send("window long org.trelin.Hostile " + TitleHex(wide)));
        ASSERT_TRUE(client_->Send("window bad org.trelin.Hostile " + TitleHex(bad)));
        ASSERT_TRUE(Open("short", "org.trelin.Hostile", "A"));
        ActivateAndWait("A");
        ASSERT_TRUE(Hover());
        ASSERT_TRUE(HeightIs(Expanded(3)));
        EXPECT_TRUE(ShowsRows(shown, &r)) << Describe(r);
        EXPECT_EQ(waitpid(TrelinWaylandTest::trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
        return;
    }
    StopAll();
    Start({"open long org.trelin.Hostile " + TitleHex(wide), "open bad org.trelin.Hostile " + TitleHex(bad),
           "open short org.trelin.Hostile " + TitleHex("A"), "activate short"});
    if (HasFatalFailure())
        return;
    int collapsed = 0;
    ASSERT_TRUE(WaitCollapsed(&collapsed)) << "trelin's surface was not committed at 101 pixels wide";
    const int row = collapsed - 1;
    ASSERT_TRUE(Pointer("enter 50 5"));
    EXPECT_TRUE(Poll([&] {
        const Picture p = Committed();
        r = trelin_test::ReadRows(p, row);
        return p.height == row * 4 + 1 && shown(r);
    })) << Describe(r);
    EXPECT_EQ(waitpid(OnOurCompositor::trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
}

TEST_F(TrelinMinimisingTest, AClickRestoresAMinimisedToplevelAndActivatesIt) {
    int collapsed = 0;
    ASSERT_TRUE(WaitCollapsed(&collapsed)) << "trelin's surface was not committed at 101 pixels wide";
    const int row = collapsed - 1;
    // Entered: a row per toplevel of the front application, "front" (pressed) then "minimised".
    ASSERT_TRUE(Pointer("enter 50 5"));
    RowReading r;
    EXPECT_TRUE(Poll([&] {
        const Picture p = Committed();
        r = trelin_test::ReadRows(p, row);
        return p.height == row * 3 + 1 && r.listed == 2 && r.pressed == 1;
    })) << Describe(r);
    auto [x, y] = trelin_test::RowMiddle(row, 2);
    ASSERT_TRUE(Pointer("move " + std::to_string(x) + " " + std::to_string(y)));
    ASSERT_TRUE(Pointer("click"));
    const std::vector<std::string> want = {"unset_minimized minimised", "activate minimised"};
    EXPECT_TRUE(Poll([&] { return Requests().size() >= want.size(); }));
    EXPECT_EQ(Requests(), want);
    EXPECT_TRUE(Poll([&] {
        r = trelin_test::ReadRows(Committed(), row);
        return r.listed == 2 && r.pressed == 2;
    })) << Describe(r);
    // Left: one row + 1 again.
    ASSERT_TRUE(Pointer("leave"));
    EXPECT_TRUE(Poll([&] { return Committed().height == collapsed; })) << Committed().height;
}

// Every request trelin sends, counted by the compositor: once it has shown the
// front application, pulses that find nothing changed send none. The watch
// lasts ten pulses (0.3 s each) after the count has held still for one second.
TEST_F(TrelinMinimisingTest, ASteadyPulseSendsNoRequest) {
    int collapsed = 0;
    ASSERT_TRUE(WaitCollapsed(&collapsed));
    size_t settled = AllRequests().size();
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(trelin_test::WaitUntil(
        [&] {
            const size_t now = AllRequests().size();
            if (now != settled) {
                settled = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
        },
        20, trelin_test::Pause))
        << "trelin kept sending requests";
    const auto watch = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - watch < std::chrono::seconds(3)) {
        trelin_test::Pause();
        ASSERT_EQ(AllRequests().size(), settled)
            << "a steady pulse sent " << AllRequests().back() << " (after " << settled << " requests)";
    }
    EXPECT_GT(settled, 10u) << "the count missed trelin's own start";
    EXPECT_EQ(waitpid(trelin_.pid, nullptr, WNOHANG), 0) << "trelin ended";
}
#endif

// ---- how it ends

struct Ending {
    const char* label;
    int signal;
};
void PrintTo(const Ending& c, std::ostream* os) {
    *os << c.label;
}

class TrelinWaylandEndTest : public TrelinWaylandTest, public testing::WithParamInterface<Ending> {};

TEST_P(TrelinWaylandEndTest, EndsWithStatusZero) {
    kill(trelin_.pid, GetParam().signal);
    auto status = trelin_test::WaitExit(trelin_, 20);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(trelin_test::ReadAll(trelin_.stderrFd, 5), "");
    trelin_.pid = -1;
}

INSTANTIATE_TEST_SUITE_P(Ways, TrelinWaylandEndTest,
                         testing::Values(Ending{"Sigterm", SIGTERM}, Ending{"Sigint", SIGINT}),
                         [](const testing::TestParamInfo<Ending>& info) { return info.param.label; });

TEST_F(TrelinWaylandTest, AKilledCompositorEndsItWithStatusOneAndOneLine) {
    const auto start = std::chrono::steady_clock::now();
    session_->KillCompositor();
    auto status = trelin_test::WaitExit(trelin_, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status.has_value()) << "still running after the compositor died";
    trelin_.pid = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_LT(seconds, 1.0) << "the compositor gone: one line and status 1 within a second";
    const std::string err = trelin_test::ReadAll(trelin_.stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Wayland"), std::string::npos) << err;
    std::printf("trelin ended %.3f s after the compositor was killed\n", seconds);
}

TEST_F(TrelinWaylandTest, WithBothDisplaysSetItRunsOnWayland) {
    trelin_test::Stop(trelin_);
    trelin_ =
        session_->Start({TRELIN_EXECUTABLE},
                        {.pipeStdout = true,
                         .pipeStderr = true,
                         .env = {{"XDG_STATE_HOME", stateDir_}, {"HOME", stateDir_}, {"DISPLAY", ":9931"}}});
    ASSERT_TRUE(WaitForSurface()) << trelin_test::ReadAll(trelin_.stderrFd, 1);
}

}  // namespace
