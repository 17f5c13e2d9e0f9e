// How trelin picks its desktop at start, and how it refuses where it cannot
// run: a compositor without the wlr protocols or with only part of them (our
// bare one, told what to offer), no compositor at the socket, neither
// display, a desktop forced that is not there. Each case is one line on
// standard error that names exactly what is missing, and status 1, never a
// fall-back. Where the compositor offers what a kind needs (our compositor
// with the wlr protocols), trelin runs, chosen or forced. Also the
// session's own start: a compositor that ends at once is reported then, with
// its status and its last words.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "wl_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace {

using trelin_test::Process;
using trelin_test::WaylandSession;

struct Refusal {
    const char* label;
    bool bareCompositor;  // WAYLAND_DISPLAY names a compositor without the wlr protocols
    std::map<std::string, std::string> env;
    std::vector<std::string> said;          // what the line must hold
    std::vector<std::string> offers = {};   // globals the bare compositor offers besides the core
    std::vector<std::string> notSaid = {};  // what the line must not hold
};
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.label;
}

class TrelinRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(TrelinRefusalTest, SaysWhyInOneLineAndEndsWithStatusOne) {
    const Refusal& c = GetParam();
    char dir[] = "/tmp/trelin-refusal-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::map<std::string, std::string> env = {
        {"XDG_STATE_HOME", dir}, {"HOME", dir},          {"XDG_RUNTIME_DIR", dir}, {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}, {"TRELIN_DESKTOP", ""}};
    std::unique_ptr<WaylandSession> bare;
    if (c.bareCompositor) {
        WaylandSession::Options options;
        options.compositor = "bare";
        options.bareProgram = TRELIN_BARE_COMPOSITOR;
        options.bareArguments = c.offers;
        bare = std::make_unique<WaylandSession>(options);
        ASSERT_TRUE(bare->Ok()) << bare->Error();
        env = bare->Environment();
        env["XDG_STATE_HOME"] = env["HOME"] = dir;
    }
    for (const auto& [name, value] : c.env)
        env[name] = value;
    Process p = trelin_test::Spawn({TRELIN_EXECUTABLE}, {.pipeStdout = true, .pipeStderr = true, .env = env});
    auto status = trelin_test::WaitExit(p, 20);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    const std::string err = trelin_test::ReadAll(p.stderrFd, 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string& s : c.said)
        EXPECT_NE(err.find(s), std::string::npos) << "\"" << s << "\" not in: " << err;
    for (const std::string& s : c.notSaid)
        EXPECT_EQ(err.find(s), std::string::npos) << "\"" << s << "\" in: " << err;
    trelin_test::Stop(p);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrelinRefusalTest,
    testing::Values(Refusal{"CompositorWithoutTheProtocols",
                            true,
                            {},
                            {"zwlr_foreign_toplevel_manager_v1", "zwlr_layer_shell_v1"}},
                    Refusal{"CompositorWithOnlyTheWindowList",
                            true,
                            {},
                            {"zwlr_layer_shell_v1"},
                            {"zwlr_foreign_toplevel_manager_v1"},
                            {"zwlr_foreign_toplevel_manager_v1"}},
                    Refusal{"CompositorWithOnlyTheLayerShell",
                            true,
                            {},
                            {"zwlr_foreign_toplevel_manager_v1"},
                            {"zwlr_layer_shell_v1", "wp_cursor_shape_manager_v1"},
                            {"zwlr_layer_shell_v1", "cursor"}},
                    Refusal{"ForcedWlrootsOnACompositorWithoutTheProtocols",
                            true,
                            {{"TRELIN_DESKTOP", "wlroots"}},
                            {"zwlr_foreign_toplevel_manager_v1", "zwlr_layer_shell_v1", "wlroots"},
                            {"xdg_wm_base"}},
                    Refusal{"CompositorWithoutTheProtocolsAndAnXServer",
                            true,
                            {{"DISPLAY", ":9931"}},
                            {"zwlr_foreign_toplevel_manager_v1"}},
                    Refusal{
                        "NoCompositorAtTheSocket", false, {{"WAYLAND_DISPLAY", "wayland-none"}}, {"Wayland"}},
                    Refusal{"NeitherDisplay", false, {}, {"WAYLAND_DISPLAY", "DISPLAY"}},
                    Refusal{"ForcedX11WithOnlyWayland",
                            false,
                            {{"TRELIN_DESKTOP", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                            {"display"}},
                    Refusal{"ForcedWaylandWithOnlyX11",
                            false,
                            {{"TRELIN_DESKTOP", "wayland"}, {"DISPLAY", ":9931"}},
                            {"Wayland"}},
                    Refusal{"UnknownDesktopForced",
                            false,
                            {{"TRELIN_DESKTOP", "mir"}},
                            {"TRELIN_DESKTOP", "x11", "wayland", "wlroots"}}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

// --help and --version are answered before any display is opened: status 0
// with an X display named that is not there, nothing on standard error and
// no trace line. Any other argument is ignored: the start goes on and
// refuses for want of a display, as without it.
struct Asked {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> printed;  // on standard output
};
void PrintTo(const Asked& c, std::ostream* os) {
    *os << c.label;
}

class TrelinCommandLineTest : public testing::TestWithParam<Asked> {};

TEST_P(TrelinCommandLineTest, AnswersHelpAndVersionWithoutADisplayAndIgnoresTheRest) {
    const Asked& c = GetParam();
    char dir[] = "/tmp/trelin-arguments-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::map<std::string, std::string> env = {
        {"XDG_STATE_HOME", dir}, {"HOME", dir},          {"XDG_RUNTIME_DIR", dir}, {"DISPLAY", ":9931"},
        {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}, {"TRELIN_DESKTOP", "x11"}};
    std::vector<std::string> command{TRELIN_EXECUTABLE};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    Process p = trelin_test::Spawn(command, {.pipeStdout = true, .pipeStderr = true, .env = env});
    auto status = trelin_test::WaitExit(p, 20);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << *status;
    const std::string out = trelin_test::ReadAll(p.stdoutFd, 5);
    const std::string err = trelin_test::ReadAll(p.stderrFd, 5);
    for (const std::string& s : c.printed)
        EXPECT_NE(out.find(s), std::string::npos) << "\"" << s << "\" not in: " << out;
    if (c.status == 0) {
        EXPECT_EQ(err, "");
        EXPECT_EQ(out.find("NULL Icon"), std::string::npos) << out;
    } else {
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("display"), std::string::npos) << err;
    }
    trelin_test::Stop(p);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrelinCommandLineTest,
    testing::Values(
        Asked{"Help", {"--help"}, 0, {"usage: trelin", "WAYLAND_DISPLAY", "DISPLAY", "TRELIN_DESKTOP"}},
        Asked{"Version", {"--version"}, 0, {"trelin " TRELIN_VERSION "\n"}},
        Asked{"HelpAfterAnotherArgument", {"--frobnicate", "--help"}, 0, {"usage: trelin"}},
        Asked{"AnotherArgumentIsIgnored", {"--frobnicate"}, 1, {}},
        Asked{"AnAbbreviationIsIgnored", {"--he"}, 1, {}}),
    [](const testing::TestParamInfo<Asked>& info) { return std::string(info.param.label); });

// What trelin prints when run with no display to find and these arguments
// and variables; empty when it did not end within the deadline.
std::string OutputOf(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
                     bool fromStandardError) {
    std::vector<std::string> command{TRELIN_EXECUTABLE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Process p = trelin_test::Spawn(command, {.pipeStdout = true, .pipeStderr = true, .env = env});
    const bool ended = trelin_test::WaitExit(p, 20).has_value();
    const std::string out = trelin_test::ReadAll(fromStandardError ? p.stderrFd : p.stdoutFd, 5);
    trelin_test::Stop(p);
    return ended ? out : std::string();
}

// --help names every variable the manual page describes, and every desktop
// TRELIN_DESKTOP accepts (the kinds as the program's own refusal lists them),
// so the two cannot drift apart from what the program reads.
TEST(TrelinCommandLine, HelpNamesEveryVariableOfTheManualPageAndEveryDesktopThatCanBeForced) {
    char dir[] = "/tmp/trelin-help-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::map<std::string, std::string> env = {
        {"XDG_STATE_HOME", dir}, {"HOME", dir},          {"XDG_RUNTIME_DIR", dir}, {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}, {"TRELIN_DESKTOP", ""}};
    const std::string help = OutputOf({"--help"}, env, false);
    ASSERT_NE(help.find("usage: trelin"), std::string::npos) << help;

    std::ifstream manual(TRELIN_MANUAL_PAGE);
    ASSERT_TRUE(manual) << TRELIN_MANUAL_PAGE;
    std::vector<std::string> variables;
    bool inEnvironment = false;
    bool term = false;  // the line after .TP names the entry's variables
    for (std::string line; std::getline(manual, line);) {
        if (line.rfind(".SH", 0) == 0)
            inEnvironment = line == ".SH ENVIRONMENT";
        if (!inEnvironment)
            continue;
        if (term) {
            std::string word;
            for (char c : line + " ") {
                if ((c >= 'A' && c <= 'Z') || c == '_') {
                    word += c;
                    continue;
                }
                if (word.size() > 2)
                    variables.push_back(word);
                word.clear();
            }
        }
        term = line == ".TP";
    }
    EXPECT_GE(variables.size(), 10u) << "the manual page's ENVIRONMENT section was not read";
    for (const std::string& name : variables)
        EXPECT_NE(help.find(name), std::string::npos) << name << " is in the manual page, not in: " << help;

    std::map<std::string, std::string> forced = env;
    forced["TRELIN_DESKTOP"] = "mir";
    const std::string refusal = OutputOf({}, forced, true);
    const auto open = refusal.find('(');
    const auto close = refusal.find(')', open);
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << refusal;
    std::vector<std::string> kinds = {"x11", "wayland"};
    std::string kind;
    for (char c : refusal.substr(open + 1, close - open - 1) + ",") {
        if (c == ',') {
            kinds.push_back(kind);
            kind.clear();
        } else if (c != ' ') {
            kind += c;
        }
    }
    const auto listed = help.find("TRELIN_DESKTOP (");
    ASSERT_NE(listed, std::string::npos) << help;
    const std::string named = help.substr(listed, help.find(')', listed) - listed);
    for (const std::string& k : kinds)
        EXPECT_NE(named.find(k), std::string::npos) << k << " can be forced, but --help says: " << named;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// On a compositor that offers the wlr protocols, the kind is found, or forced
// by its name or by "wayland": trelin commits its surface and keeps running.
class TrelinStartTest : public testing::TestWithParam<const char*> {};

TEST_P(TrelinStartTest, RunsWhereTheCompositorOffersWhatItsKindNeeds) {
    WaylandSession::Options options;
    options.compositor = "bare";
    options.bareProgram = TRELIN_TOPLEVEL_COMPOSITOR;
    WaylandSession session(options);
    ASSERT_TRUE(session.Ok()) << session.Error();
    char dir[] = "/tmp/trelin-start-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    Process p = session.Start(
        {TRELIN_EXECUTABLE},
        {.pipeStdout = true,
         .pipeStderr = true,
         .env = {
             {"XDG_STATE_HOME", dir}, {"HOME", dir}, {"DISPLAY", ":9931"}, {"TRELIN_DESKTOP", GetParam()}}});
    const std::string committed = session.Environment()["XDG_RUNTIME_DIR"] + "/surface.ppm";
    EXPECT_TRUE(trelin_test::WaitUntil(
        [&] {
            std::error_code error;
            return std::filesystem::file_size(committed, error) > 0 && !error;
        },
        20, trelin_test::Pause))
        << "no surface committed; " << trelin_test::ReadAll(p.stderrFd, 1);
    EXPECT_EQ(waitpid(p.pid, nullptr, WNOHANG), 0) << "trelin ended";
    trelin_test::Stop(p);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrelinStartTest, testing::Values("", "wayland", "wlroots"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return *info.param ? std::string("Forced_") + info.param : std::string("Found");
                         });

TEST(WaylandSessionStart, ACompositorThatEndsIsReportedAtOnceWithItsStatusAndLog) {
    char dir[] = "/tmp/trelin-session-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::filesystem::permissions(dir, std::filesystem::perms(0755));  // nobody runs it as root
    const std::string program = std::string(dir) + "/compositor";
    std::ofstream(program) << "#!/bin/sh\necho 'no output could be made' >&2\nexit 3\n";
    std::filesystem::permissions(program, std::filesystem::perms(0755));

    WaylandSession::Options options;
    options.compositor = "bare";
    options.bareProgram = program;
    options.startSeconds = 120;
    const auto started = std::chrono::steady_clock::now();
    WaylandSession session(options);
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE(session.Ok());
    EXPECT_NE(session.Error().find("exited with status 3"), std::string::npos) << session.Error();
    EXPECT_NE(session.Error().find("no output could be made"), std::string::npos) << session.Error();
    // Not the whole start deadline: the wait ends with the compositor.
    EXPECT_LT(waited, std::chrono::seconds(60));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
