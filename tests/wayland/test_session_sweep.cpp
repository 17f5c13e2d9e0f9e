// A test process killed from outside (a time limit's SIGKILL, a Ctrl-C)
// runs no teardown: its compositor, its buses and its clients stay. The next
// session's start ends them, also those running as nobody and what D-Bus
// started, by the mark they carry (session_mark.h). Each case starts a
// session and a client in a child process, kills the child, and starts the
// next session here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "wl_session.h"

#ifndef TRELIN_TOPLEVEL_COMPOSITOR
#define TRELIN_TOPLEVEL_COMPOSITOR "toplevel_compositor"
#endif

namespace {

using trelin_test::WaylandSession;

struct Case {
    std::string name;
    std::string compositor;          // WaylandSession's name for it
    std::vector<std::string> needs;  // the programs that must be installed for the case to run
    std::string bareProgram = {};    // "bare": which of ours
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Whether a program is there: a path, or a name on PATH.
bool Installed(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string CommandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(all.begin(), all.end(), '\0', ' ');
    return all;
}

bool Carries(pid_t pid, const std::string& entry) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string variable;
    while (std::getline(in, variable, '\0')) {
        if (variable == entry)
            return true;
    }
    return false;
}

// The running processes below this one, with their starts. This process is a
// subreaper: what a killed child left running comes here.
std::map<pid_t, unsigned long long> Descendants() {
    std::multimap<pid_t, std::pair<pid_t, unsigned long long>> children;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = item.path().filename();
        if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (const auto status = trelin_test::StatusOf(pid))
            children.emplace(status->parent, std::make_pair(pid, status->start));
    }
    std::map<pid_t, unsigned long long> found;
    std::vector<pid_t> next = {getpid()};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        for (auto [at, end] = children.equal_range(parent); at != end; ++at) {
            found.insert(at->second);
            next.push_back(at->second.first);
        }
    }
    return found;
}

// In the child: the session and a program on it (on KWin as root it runs as
// nobody), then the session's mark and folder on `out`, then nothing until
// killed.
[[noreturn]] void HoldSession(const Case& c, int out) {
    WaylandSession::Options options;
    options.compositor = c.compositor;
    options.bareProgram = c.bareProgram;
    options.startSeconds = 120;
    WaylandSession session(options);
    std::string said = session.Ok() ? session.Mark() + " " + session.Dir() : "error " + session.Error();
    if (session.Ok() && session.Start({"sleep", "1000"}).pid <= 0)
        said = "error the client did not start";
    said += "\n";
    (void)!write(out, said.data(), said.size());
    for (;;)
        pause();
}

// Runs `run` when the test's scope ends, however it ends.
struct AtEnd {
    std::function<void()> run;
    ~AtEnd() {
        if (run)
            run();
    }
};

class SessionSweepTest : public testing::TestWithParam<Case> {};

TEST_P(SessionSweepTest, TheNextSessionsStartEndsWhatAKilledTestLeft) {
    const Case& c = GetParam();
    for (const std::string& program : c.needs) {
        if (!Installed(program))
            GTEST_SKIP() << program << " is not installed";
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe[0]);
        HoldSession(c, pipe[1]);
    }
    close(pipe[1]);
    // Killed however the test ends; what it leaves then is the next session's to end.
    AtEnd killed{[child] {
        if (kill(child, SIGKILL) == 0)
            (void)trelin_test::Reap(child, 20, nullptr);
    }};
    const std::optional<std::string> said = trelin_test::ReadLine(pipe[0], 200);
    close(pipe[0]);
    ASSERT_TRUE(said.has_value()) << "the child said nothing";
    ASSERT_EQ(said->rfind("error", 0), std::string::npos) << *said;
    const std::string mark = said->substr(0, said->find(' '));
    // The killed test's folder is this test's to remove (the sweep ends processes only).
    AtEnd removed{[folder = said->substr(said->find(' ') + 1)] {
        trelin_test::Process rm = trelin_test::Spawn({"rm", "-rf", folder});
        (void)trelin_test::WaitExit(rm, 20);
    }};

    // Everything the session started carries its mark (a program just
    // started may not have reached its own program yet).
    std::string unmarked;
    const bool marked = trelin_test::WaitUntil(
        [&] {
            unmarked.clear();
            for (const auto& [pid, start] : Descendants()) {
                if (pid != child && !Carries(pid, mark))
                    unmarked += " " + std::to_string(pid) + " (" + CommandLineOf(pid) + ")";
            }
            return unmarked.empty();
        },
        20, trelin_test::Pause);
    EXPECT_TRUE(marked) << "without the mark:" << unmarked;

    // What the session started, taken before the kill: once the test is
    // killed, a session another test starts at the same time may end these
    // first, so they are not looked for again afterwards.
    std::map<pid_t, unsigned long long> left = Descendants();
    left.erase(child);
    ASSERT_FALSE(left.empty()) << "the session started nothing, so nothing is shown";
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_TRUE(trelin_test::Reap(child, 20, &status));
    killed.run = nullptr;

    WaylandSession::Options bare;
    bare.compositor = "bare";
    bare.bareProgram = TRELIN_BARE_COMPOSITOR;
    WaylandSession next(bare);
    ASSERT_TRUE(next.Ok()) << next.Error();
    for (const auto& [pid, start] : left) {
        const auto now = trelin_test::StatusOf(pid);
        EXPECT_TRUE(!now || now->start != start)
            << "process " << pid << " (" << CommandLineOf(pid) << ") outlived the next session's start";
        (void)waitpid(pid, nullptr, WNOHANG);
    }
    EXPECT_TRUE(trelin_test::ProcessesWithEnvironment(mark).empty());
    // Nor what the old session started after the kill: all that lives below
    // this process now is the next session's.
    for (const auto& [pid, start] : Descendants()) {
        EXPECT_TRUE(Carries(pid, next.Mark()))
            << "process " << pid << " (" << CommandLineOf(pid) << ") is left";
    }
}

// KWin and GNOME Shell run inside D-Bus sessions of their own (GNOME Shell
// with a system bus too); on KWin as root the client runs as nobody.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionSweepTest,
    testing::Values(Case{"sway", "sway", {"sway"}}, Case{"labwc", "labwc", {"labwc", "wlr-randr"}},
                    Case{"phoc", "phoc", {"phoc"}}, Case{"ours", "bare", {}, TRELIN_TOPLEVEL_COMPOSITOR},
                    Case{"kwin", "kwin", {"kwin_wayland"}}, Case{"gnome", "gnome", {"gnome-shell"}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
