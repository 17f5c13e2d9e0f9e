// trelin-sim run as a child process, as a user's session would run the
// program: the three debug files created empty with mode 0664 at start, the
// exact trace lines of a short script on standard output, and status 0 when
// the window is closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kDebugFiles[] = {"home/window.debug", "home/debug.view", "apps/of.icon_cache"};

struct ChildRun {
    bool ended = false;  // within the deadline
    int status = -1;     // exit status, when it exited
    std::string out, err;
};

class SimExecutable : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trelin-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path Boot() const { return dir_ / "state" / "trelin" / "boot"; }

    // Runs trelin-sim with `script` on standard input, its state folder in
    // this test's folder and umask 0, so that a file's mode is exactly the
    // one asked for.
    ChildRun RunSim(const std::string& script) {
        ChildRun run;
        const fs::path in = dir_ / "script", out = dir_ / "out", err = dir_ / "err";
        std::ofstream(in) << script;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
                env.emplace_back(*e);
        }
        env.push_back("XDG_STATE_HOME=" + (dir_ / "state").string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = TRELIN_SIM_PATH;
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

        pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls until exec.
            umask(0);
            int fdIn = open(in.c_str(), O_RDONLY);
            int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fdIn < 0 || fdOut < 0 || fdErr < 0)
                _exit(126);
            dup2(fdIn, 0);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return run;
        auto waited = std::async(std::launch::async, [pid] {
            int status = 0;
            waitpid(pid, &status, 0);
            return status;
        });
        run.ended = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!run.ended)
            kill(pid, SIGKILL);
        int status = waited.get();
        if (run.ended && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }

    static std::string Slurp(const fs::path& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path dir_;
};

struct StartCase {
    const char* name;
    bool filesHoldData;  // left over from an earlier run
};

class DebugFiles : public SimExecutable, public testing::WithParamInterface<StartCase> {};

TEST_P(DebugFiles, ExistEmptyWithMode0664AfterStart) {
    if (GetParam().filesHoldData) {
        for (const char* file : kDebugFiles) {
            fs::create_directories((Boot() / file).parent_path());
            std::ofstream(Boot() / file) << "left over from an earlier run\n";
            fs::permissions(Boot() / file, fs::perms(0664));
        }
    }
    ChildRun run = RunSim("idle\nclose\n");
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* file : kDebugFiles) {
        struct stat st {};
        ASSERT_EQ(stat((Boot() / file).c_str(), &st), 0) << file;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
        EXPECT_EQ(st.st_size, 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Start, DebugFiles,
                         testing::Values(StartCase{"Fresh", false}, StartCase{"HeldData", true}),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

struct ScriptCase {
    const char* name;
    const char* ending;  // the script's last lines
};

class Script : public SimExecutable, public testing::WithParamInterface<ScriptCase> {};

TEST_P(Script, WritesExactlyTheProgramsTraceLinesAndEndsWithStatusZero) {
    const std::string script = std::string(
                                   "team /usr/bin/editor\n"
                                   "window last delta\n"
                                   "window last alpha\n"
                                   "window last charlie\n"
                                   "activate last\n"
                                   "enter 50 10\n"
                                   "move 40 40\n"
                                   "click 50 34.5\n"
                                   "pulse\n"
                                   "pulse\n"
                                   "activate last\n"
                                   "leave\n") +
                               GetParam().ending;
    ChildRun run = RunSim(script);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    // The window paints once before any notice, with no icon yet.
    // Then: the activations look the icon up, the first missing, the second
    // hitting; the pointer's entry and exit; nothing else.
    EXPECT_EQ(run.out,
              "NULL Icon\n"
              "Cache miss\n"
              "Make big\n"
              "Cache Hit\n"
              "Make small\n");
}

INSTANTIATE_TEST_SUITE_P(Endings, Script,
                         testing::Values(ScriptCase{"Close", "close\n"}, ScriptCase{"EndOfInput", ""}),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

}  // namespace
