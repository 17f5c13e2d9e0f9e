// The contract on Wayland: the source the display calls for, in this process,
// on a private headless compositor that TRELIN_TEST_COMPOSITOR names: sway or
// phoc (the wlroots source), or KWin (the Plasma source: KWin grants its
// window list to this test program through a desktop entry naming it, and
// can only read who a client is as its own user, so on KWin the whole test
// program runs as KWin's user), with one of our wl_client
// processes per application and the compositor's own list read back through
// it; or "ours", our toplevel_compositor, which minimises, whose toplevels are
// opened and clicked through its FIFO and whose state it writes down. The
// rule for the order: the most recently activated first (on KWin the
// stacking order, which activations make the same).
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backdrop_screen.h"
#include "wayland_desktop_driver.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif
#ifndef TRELIN_TOPLEVEL_COMPOSITOR
#define TRELIN_TOPLEVEL_COMPOSITOR "toplevel_compositor"
#endif

namespace trelin_contract {
namespace {

using platform::wayland::WaylandDesktop;
using trelin_test::TitleHex;
using trelin_test::WaylandSession;
using trelin_test::WlClient;

// The real trelin on sway or phoc: its surface read from the screen (grim)
// at its place, the layer's margins from the output's top-left corner; what
// is not trelin there is the backdrop, a toplevel of a colour trelin never
// draws; the pointer is the screen client's virtual pointer.
class WlrootsProgram : public Program {
public:
    static constexpr int kLeft = 10;
    static constexpr int kTop = 10;
    static constexpr int kWidth = 101;

    WlrootsProgram(WaylandSession& session, std::unique_ptr<WlClient> screen)
        : session_(session), screen_(std::move(screen)) {}
    ~WlrootsProgram() override {
        trelin_test::Stop(trelin_);
        if (!stateDir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(stateDir_, ignored);
        }
    }
    bool Start() {
        // On KWin trelin runs as KWin's user: its files are in a folder of that user's.
        char dir[] = "/tmp/trelin-contract-state-XXXXXX";
        stateDir_ = session_.Compositor() == "kwin" ? session_.UserFolder("trelin-state")
                                                    : std::string(mkdtemp(dir) ? dir : "");
        if (stateDir_.empty() || !MovePointerAway())
            return false;
        const char* data = getenv("XDG_DATA_HOME");
        trelin_ = session_.Start({TRELIN_EXECUTABLE}, {.pipeStdout = true,
                                                       .pipeStderr = true,
                                                       .env = {{"XDG_STATE_HOME", stateDir_},
                                                               {"HOME", stateDir_},
                                                               {"XDG_DATA_HOME", data ? data : stateDir_}}});
        rowHeight_ = trelin_.pid > 0 ? Screen().WaitForCollapsed(kWidth, 20) : 0;
        return rowHeight_ > 0;
    }
    // Where the backdrop starts right of and below our surface.
    std::optional<std::pair<int, int>> Size() override { return Screen().Size(); }
    bool ReadsPixels() override { return session_.ReadsPixels(); }
    trelin_test::Picture Grab() override { return Screen().Grab(); }
    int Width() override { return kWidth; }
    int RowHeight() override { return rowHeight_; }
    bool MovePointerInto(int x, int y) override {
        return screen_->Send("move " + std::to_string(kLeft + x) + " " + std::to_string(kTop + y));
    }
    bool MovePointerAway() override { return screen_->Send("move 900 700"); }
    bool Click() override { return screen_->Send("button 1"); }
    int CountLines(const std::string& line) override {
        while (std::optional<std::string> next = trelin_test::ReadLine(trelin_.stdoutFd, 0.05))
            lines_.push_back(*next);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }

private:
    trelin_test::BackdropScreen Screen() {
        trelin_test::BackdropScreen screen(
            [this](int x, int y, int width, int height) { return session_.Read(x, y, width, height); }, kLeft,
            kTop, kWidth);
        if (!ReadsPixels())
            screen.WithoutPixels([this] { return screen_->FrameOf("trelin"); });
        return screen;
    }

    WaylandSession& session_;
    std::unique_ptr<WlClient> screen_;
    trelin_test::Process trelin_;
    std::string stateDir_;
    int rowHeight_ = 0;
    std::vector<std::string> lines_;
};

// What every driver on a compositor shares: the session it starts, and the
// window's state read from the compositor's own list.
class WaylandDriver : public WaylandDesktopDriver {
public:
    ~WaylandDriver() override {
        desktop_.reset();
        session_.reset();
    }
    bool Start(std::string* why) override {
        session_ = std::make_unique<WaylandSession>(Options());
        if (!session_->Ok()) {
            *why = session_->Error();
            return false;
        }
        // Whether titles of any bytes pass is tried before the source under
        // test connects: it never sees the test's probe window.
        (void)session_->TakesAnyTitle();
        desktop_ = WaylandDesktop::Connect(session_->Socket().c_str(), why);
        return desktop_ != nullptr && Started(why);
    }
    bool IsActive(int32_t token) override { return HasState(token, "activated"); }
    bool IsMinimised(int32_t token) override { return HasState(token, MinimisedWord()); }

protected:
    virtual WaylandSession::Options Options() = 0;
    virtual bool Started(std::string*) { return true; }
    // The words the compositor's list gives a window's state, after its title or name.
    virtual std::string StateOf(const Window& w) = 0;
    virtual const char* MinimisedWord() = 0;

    bool HasState(int32_t token, const std::string& word) {
        auto found = windows_.find(token);
        return found != windows_.end() &&
               (StateOf(found->second) + " ").find(" " + word + " ") != std::string::npos;
    }

    std::unique_ptr<WaylandSession> session_;
};

// sway, labwc and phoc: a wl_client per application.
class WlrootsDriver : public WaylandDriver {
public:
    ~WlrootsDriver() override { clients_.clear(); }
    // sway and phoc do not minimise; labwc does.
    bool Minimises() override { return session_->Compositor() == "labwc"; }
    bool PassesAnyTitle() override { return session_->TakesAnyTitle(); }
    bool RunsTrelin() override { return true; }
    std::unique_ptr<Program> StartTrelin(std::string* why) override {
        // The backdrop first, listed by the source before any window of the
        // checks opens, so that it is never taken for one of theirs.
        auto screen = std::make_unique<WlClient>(*session_, TRELIN_WL_CLIENT);
        if (!screen->Ok() || !screen->Send("window backdrop org.trelin.Backdrop " + TitleHex("backdrop")) ||
            !Until(
                [&] {
                    for (const platform::WindowDescription& d : desktop_->AllToplevels())
                        if (d.title == "backdrop")
                            return true;
                    return false;
                },
                20)) {
            *why = "the backdrop did not show";
            return nullptr;
        }
        // KWin does not tile: the backdrop is maximised (a full-screen one
        // would cover trelin's panel).
        if (session_->Compositor() == "kwin" && !screen->Send("maximize backdrop")) {
            *why = "the backdrop was not maximised";
            return nullptr;
        }
        auto program = std::make_unique<WlrootsProgram>(*session_, std::move(screen));
        if (!program->Start()) {
            *why = "trelin's surface did not show at 101 pixels wide";
            return nullptr;
        }
        return program;
    }

protected:
    WaylandSession::Options Options() override { return {}; }
    bool StartClient(size_t) override {
        clients_.push_back(std::make_unique<WlClient>(*session_, TRELIN_WL_CLIENT));
        return clients_.back()->Ok();
    }
    bool Open(int app, const std::string& name, const std::string& appId, const std::string& title) override {
        return clients_[app]->Send("window " + name + " " + appId + " " + TitleHex(title));
    }
    bool Retitle(const Window& w, const std::string& title) override {
        return clients_[w.app]->Send("title " + w.name + " " + TitleHex(title));
    }
    bool Shut(const Window& w) override { return clients_[w.app]->Send("close " + w.name); }
    bool Click(const Window& w) override { return clients_[w.app]->Send("activate " + TitleHex(w.title)); }
    std::string StateOf(const Window& w) override {
        for (const std::string& line : clients_[w.app]->List())
            if (line.rfind(w.title + " ", 0) == 0)
                return line.substr(w.title.size());
        return {};
    }
    const char* MinimisedWord() override { return "minimized"; }

private:
    std::vector<std::unique_ptr<WlClient>> clients_;
};

// Our compositor: its toplevels opened and clicked through its FIFO.
class OursDriver : public WaylandDriver {
public:
    ~OursDriver() override {
        if (fifo_ >= 0)
            close(fifo_);
    }
    bool Minimises() override { return true; }

protected:
    WaylandSession::Options Options() override {
        WaylandSession::Options options;
        options.compositor = "bare";
        options.bareProgram = TRELIN_TOPLEVEL_COMPOSITOR;
        return options;
    }
    bool Started(std::string* why) override {
        runtime_ = session_->Environment()["XDG_RUNTIME_DIR"];
        fifo_ = open((runtime_ + "/toplevels").c_str(), O_WRONLY | O_CLOEXEC);
        if (fifo_ < 0)
            *why = "no FIFO in " + runtime_;
        return fifo_ >= 0;
    }
    bool Open(int, const std::string& name, const std::string& appId, const std::string& title) override {
        return Line("open " + name + " " + appId + " " + TitleHex(title));
    }
    bool Retitle(const Window& w, const std::string& title) override {
        return Line("title " + w.name + " " + TitleHex(title));
    }
    bool Shut(const Window& w) override { return Line("close " + w.name); }
    bool Click(const Window& w) override { return Line("activate " + w.name); }
    std::string StateOf(const Window& w) override {
        std::ifstream in(runtime_ + "/state");
        for (std::string line; std::getline(in, line);)
            if (line == w.name || line.rfind(w.name + " ", 0) == 0)
                return line.substr(w.name.size());
        return {};
    }
    const char* MinimisedWord() override { return "minimised"; }

private:
    bool Line(const std::string& text) {
        const std::string line = text + "\n";
        return write(fifo_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    std::string runtime_;
    int fifo_ = -1;
};

std::string ThisProgram() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Copies of this program and of the ones its sessions start, in a new folder
// that nobody can read (the build may be under root's home, out of its
// reach); "" when that fails.
std::string CopiesForNobody() {
    char pattern[] = "/tmp/trelin-contract-XXXXXX";
    if (!mkdtemp(pattern) || chmod(pattern, 0755) != 0)
        return {};
    const std::string folder = pattern;
    for (const std::string& program : {ThisProgram(), std::string(TRELIN_EXECUTABLE),
                                       std::string(TRELIN_WL_CLIENT), std::string(TRELIN_KWIN_SCREENSHOT)}) {
        const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
        std::error_code error;
        if (!std::filesystem::copy_file(program, copy, error) || chmod(copy.c_str(), 0755) != 0) {
            std::filesystem::remove_all(folder, error);
            return {};
        }
    }
    return folder;
}

// KWin names a client by /proc/PID/exe, which it reads only for processes of
// its own user: as root, a copy of this program runs as nobody (as whom the
// session runs KWin) before any test, with the same arguments, and this one
// waits for it, removes the copies and ends as it ended.
const bool kAsKwinsUser = [] {
    if (geteuid() != 0 || WaylandSession::CompositorName() != "kwin")
        return false;
    const std::string folder = CopiesForNobody();
    if (folder.empty())
        return false;  // the checks say that KWin refused us
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words = {
        "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
        folder + "/" + std::filesystem::path(ThisProgram()).filename().string()};
    std::string word;
    std::getline(in, word, '\0');  // the program, by its copy above
    while (std::getline(in, word, '\0'))
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setenv("TRELIN_TEST_PROGRAMS", folder.c_str(), 1);
        execvp("setpriv", argv.data());
        _exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!waited)
        return false;
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}();

// KWin: as sway, and it minimises; entries let KWin grant its window list to
// this program (the source under test) and to trelin. KWin keeps 1265
// characters of a title (measured on 5.27) and makes its tabs and newlines
// spaces.
class PlasmaDriver : public WlrootsDriver {
public:
    bool Minimises() override { return true; }
    size_t LongestTitle() override { return 1265; }
    bool KeepsControls() override { return false; }

protected:
    WaylandSession::Options Options() override {
        WaylandSession::Options options;
        options.compositor = "kwin";
        for (const std::string& program : {ThisProgram(), std::string(TRELIN_EXECUTABLE)})
            options.entries.push_back({"trelin-contract-" + std::to_string(options.entries.size()), program,
                                       "org_kde_plasma_window_management"});
        return options;
    }
};

std::unique_ptr<Driver> MakeDriver() {
    if (WaylandSession::CompositorName() == "ours")
        return std::make_unique<OursDriver>();
    if (WaylandSession::CompositorName() == "kwin")
        return std::make_unique<PlasmaDriver>();
    return std::make_unique<WlrootsDriver>();
}

}  // namespace

std::vector<DriverKind> ContractKinds() {
    return {DriverKind{"wayland", MakeDriver}};
}

}  // namespace trelin_contract
