// The private headless compositor, the test client and screen reads.
#include "wl_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <wayland-client.h>

#include "session_files.h"

namespace trelin_test {

namespace {

using session_files::FirstLine;
using session_files::NoteSessionBus;
using session_files::Quote;
using session_files::WriteFile;

// The first wayland-N socket in `dir`, or "".
std::string FindSocket(const std::string& dir) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                found = dir + "/" + name;
        }
        closedir(d);
    }
    return found;
}

// The last `count` lines of a file, joined by " | ", or "(empty)".
std::string LastLines(const std::string& path, size_t count) {
    std::ifstream in(path);
    std::deque<std::string> lines;
    std::string line;
    // A bounded read: a log the compositor filled is cut, not read whole.
    size_t read = 0;
    while (read < (1u << 20) && std::getline(in, line)) {
        read += line.size() + 1;
        lines.push_back(line.substr(0, 300));
        if (lines.size() > count)
            lines.pop_front();
    }
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : " | ") + l;
    return out.empty() ? "(empty)" : out;
}

// Whether the tests run as root, when the compositor and (on KWin) its
// clients run as nobody.
bool AsRoot() {
    return geteuid() == 0;
}

void GiveToNobody(const std::string& path) {
    if (!AsRoot())
        return;
    if (passwd* nobody = getpwnam("nobody"))
        (void)!chown(path.c_str(), nobody->pw_uid, nobody->pw_gid);
}

void Answered(void* data, wl_callback* callback, uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}
const wl_callback_listener kAnswered = {Answered};

// Whether the compositor on `socket` answers a round trip within `seconds`.
// A compositor that made its socket but does not run its loop (GNOME Shell
// still starting, or stuck) would hold a plain connect or round trip for
// ever: the connect does not wait for a full backlog, and the answer is
// polled for until the deadline.
bool Answers(const std::string& socket, double seconds) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() >= sizeof address.sun_path)
        return false;
    socket.copy(address.sun_path, socket.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    wl_display* display = wl_display_connect_to_fd(fd);  // the display owns fd, also when it fails
    if (!display)
        return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    bool answered = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &kAnswered, &answered);
    bool failed = false;
    while (!answered && !failed) {
        if (wl_display_prepare_read(display) != 0) {
            failed = wl_display_dispatch_pending(display) < 0;
            continue;
        }
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        pollfd ready{fd, POLLIN, 0};
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            failed = true;
        } else if (left <= 0 || poll(&ready, 1, left) <= 0) {
            wl_display_cancel_read(display);
            failed = true;
        } else {
            failed = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
        }
    }
    if (!answered)
        wl_callback_destroy(sync);
    wl_display_disconnect(display);  // closes fd
    return answered;
}

// Where each process of a session waits, for an error: a compositor that
// never answers shows what it is stuck in (its main thread in a read, a
// child it forked waiting on a lock before its exec).
std::string WaitsOf(const std::string& mark) {
    std::string out;
    size_t shown = 0;
    for (pid_t pid : ProcessesWithEnvironment(mark)) {
        if (++shown > 12) {
            out += ", ...";
            break;
        }
        const std::string proc = "/proc/" + std::to_string(pid);
        std::string name = FirstLine(proc + "/comm").substr(0, 16);
        std::ifstream wchan(proc + "/wchan");
        std::string in;
        std::getline(wchan, in);
        out += (out.empty() ? "" : ", ") + name + " " + std::to_string(pid) + " in " +
               (in.empty() ? std::string("?") : in.substr(0, 40));
    }
    return out.empty() ? "(none)" : out;
}

// GNOME Shell 43 forks at every start to launch its input-method daemon, and
// runs a JavaScript callback in the child before the exec: at times the child
// waits for ever on a lock that another of the shell's threads held at the
// fork, and the shell, reading the child's pipe, never starts. A child of the
// shell still running the shell's own program a second after it was first
// seen is such a child. Ended, it is a launch that failed, which the shell
// shrugs off as it does when the daemon is not installed (as here).
class StuckForkEnder {
public:
    void Check(const std::string& mark) {
        std::set<std::pair<pid_t, unsigned long long>> now;
        for (pid_t pid : ProcessesWithEnvironment(mark)) {
            const std::optional<ProcessStatus> status = StatusOf(pid);
            if (!status || FirstLine("/proc/" + std::to_string(pid) + "/comm") != "gnome-shell")
                continue;
            const std::string parent = "/proc/" + std::to_string(status->parent);
            std::error_code error;
            const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            const auto parentExe = std::filesystem::read_symlink(parent + "/exe", error);
            if (error || exe != parentExe || FirstLine(parent + "/comm") != "gnome-shell")
                continue;
            const std::pair<pid_t, unsigned long long> child{pid, status->start};
            if (seen_.count(child) && kill(pid, SIGKILL) == 0)
                std::fprintf(stderr, "harness: ended gnome-shell's child %d, stuck before its exec\n", pid);
            now.insert(child);
        }
        seen_.swap(now);
    }

private:
    std::set<std::pair<pid_t, unsigned long long>> seen_;
};

}  // namespace

void Pause() {
    (void)poll(nullptr, 0, 20);
}

std::string WaylandSession::CompositorName() {
    const char* name = std::getenv("TRELIN_TEST_COMPOSITOR");
    return name && *name ? name : "sway";
}

WaylandSession::WaylandSession() : WaylandSession(Options{}) {}

WaylandSession::WaylandSession(const Options& options) : options_(options) {
    char pattern[] = "/tmp/trelin-wayland-XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    runtime_ = dir_ + "/runtime";
    mkdir(runtime_.c_str(), 0700);
    mkdir((dir_ + "/home").c_str(), 0700);
    // The compositor runs as nobody: its folders must be its own.
    GiveToNobody(runtime_);
    GiveToNobody(dir_ + "/home");
    if (!StartCompositor() && error_.empty())
        error_ = options_.compositor + " did not start";
}

WaylandSession::~WaylandSession() {
    for (Process& p : started_)
        Stop(p);
    Stop(compositor_);
    // What the compositor and its buses started in turn, also outside their
    // process groups (D-Bus activations, the shell's helpers).
    mark_.EndAll();
    UnmountAll();
    if (!dir_.empty()) {
        Process rm = Spawn({"rm", "-rf", dir_});
        WaitExit(rm, 20);
    }
}

// sway takes its cursor theme from its configuration, not the environment
// (XCURSOR_PATH, where themes are found, it does read).
std::string WaylandSession::SwayCursorTheme() const {
    const auto theme = options_.environment.find("XCURSOR_THEME");
    if (theme == options_.environment.end())
        return {};
    const auto size = options_.environment.find("XCURSOR_SIZE");
    return "seat * xcursor_theme " + theme->second + " " +
           (size == options_.environment.end() ? std::string("24") : size->second) + "\n";
}

bool WaylandSession::StartCompositor() {
    std::string command;
    if (options_.compositor == "sway") {
        const std::string output =
            options_.refreshHz > 0
                ? "output HEADLESS-1 mode --custom 1024x768@" + std::to_string(options_.refreshHz) + "Hz"
                : std::string("output HEADLESS-1 resolution 1024x768");
        WriteFile(dir_ + "/sway.conf", "xwayland disable\n" + output + " position 0 0 scale " +
                                           std::to_string(options_.scale) +
                                           "\n"
                                           "default_border none\n"
                                           "default_floating_border none\n"
                                           "focus_follows_mouse no\n"
                                           // A thousand windows shown take sway 1.10 minutes to
                                           // arrange: the many go to a workspace of their own.
                                           "assign [title=\"^w[0-9]+$\"] workspace 9\n" +
                                           SwayCursorTheme());
        command = "sway -c " + Quote(dir_ + "/sway.conf");
    } else if (options_.compositor == "labwc") {
        // No decorations for clients that ask for none; the backdrop fills
        // the output, as a tiling compositor would make it. The output's size
        // and scale are set once it runs (ConfigureOutput).
        mkdir((dir_ + "/labwc").c_str(), 0755);
        WriteFile(
            dir_ + "/labwc/rc.xml",
            "<?xml version=\"1.0\"?>\n<labwc_config>\n"
            "  <core><decoration>client</decoration></core>\n"
            "  <focus><followMouse>no</followMouse></focus>\n"
            "  <windowRules>\n"
            "    <windowRule identifier=\"*\" serverDecoration=\"no\"/>\n"
            "    <windowRule identifier=\"org.trelin.Backdrop\"><action name=\"Maximize\"/></windowRule>\n"
            "  </windowRules>\n</labwc_config>\n");
        chmod((dir_ + "/labwc/rc.xml").c_str(), 0644);
        command = "labwc -C " + Quote(dir_ + "/labwc");
    } else if (options_.compositor == "phoc") {
        WriteFile(dir_ + "/phoc.ini", "[core]\nxwayland=false\n\n[output:HEADLESS-1]\nmode=1024x768\nscale=" +
                                          std::to_string(options_.scale) + "\n");
        command = "phoc -C " + Quote(dir_ + "/phoc.ini");
    } else if (options_.compositor == "gnome") {
        command = GnomeCommand();
        if (command.empty())
            return false;
    } else if (options_.compositor == "kwin") {
        if (!StartKwin(&command))
            return false;
    } else if (options_.compositor == "bare") {
        command = Quote(CopyForNobody(options_.bareProgram)) + " " + Quote(runtime_);
        for (const std::string& argument : options_.bareArguments)
            command += " " + Quote(argument);
    } else {
        error_ = "unknown compositor " + options_.compositor;
        return false;
    }
    chmod((dir_ + "/sway.conf").c_str(), 0644);
    chmod((dir_ + "/phoc.ini").c_str(), 0644);
    const std::string user =
        AsRoot() ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : std::string();
    const std::string shell = "exec " + user + command + " >" + Quote(dir_ + "/compositor.log") + " 2>&1";
    SpawnOptions spawn{.env = options_.environment};
    spawn.env.insert({{"XDG_RUNTIME_DIR", runtime_},
                      {"HOME", dir_ + "/home"},
                      {"WLR_BACKENDS", "headless"},
                      {"WLR_RENDERER", "pixman"},
                      {"WLR_LIBINPUT_NO_DEVICES", "1"},
                      {"WLR_HEADLESS_OUTPUTS", "1"},
                      {"XDG_DATA_DIRS", dir_ + "/share:/usr/local/share:/usr/share"},
                      {"XDG_CONFIG_HOME", dir_ + "/config"},
                      {"XDG_CACHE_HOME", dir_ + "/cache"},
                      {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"},
                      {"DISPLAY", ""},
                      {"WAYLAND_DISPLAY", ""},
                      {"WAYLAND_SOCKET", ""},
                      {"SWAYSOCK", ""}});
    mark_.AddTo(spawn.env);
    compositor_ = Spawn({"sh", "-c", shell}, spawn);
    if (compositor_.pid < 0)
        return false;
    // A compositor that ended is not waited for; either way the error says
    // what was seen and ends with the compositor's last words.
    std::optional<int> ended;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(options_.startSeconds * 1000));
    StuckForkEnder stuckForks;
    const bool up = WaitUntil(
        [&] {
            if (socket_.empty())
                socket_ = FindSocket(runtime_);
            if (options_.compositor == "kwin" && sessionBus_.empty())
                sessionBus_ = FirstLine(dir_ + "/run/bus");
            if (options_.compositor == "gnome")
                stuckForks.Check(mark_.Entry());
            // A second at a time, so that a stuck start is looked at again.
            const double left = std::min(
                1.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
            if (!socket_.empty() && Answers(socket_, left) &&
                (options_.compositor != "kwin" || !sessionBus_.empty()))
                return true;
            int status = 0;
            if (waitpid(compositor_.pid, &status, WNOHANG) == compositor_.pid) {
                compositor_.pid = -1;
                ended = status;
            }
            return ended.has_value();
        },
        options_.startSeconds, Pause);
    if (up && !ended && options_.compositor == "gnome") {
        // Written before the shell starts, so there by now.
        sessionBus_ = FirstLine(runtime_ + "/session-bus");
        if (!sessionBus_.empty())
            return true;
        error_ = "gnome-shell started but its session bus is unknown";
        return false;
    }
    if (up && !ended)
        return ConfigureOutput();
    std::ostringstream why;
    why << options_.compositor << " did not start: ";
    if (ended && WIFEXITED(*ended))
        why << "it exited with status " << WEXITSTATUS(*ended);
    else if (ended && WIFSIGNALED(*ended))
        why << "it was ended by signal " << WTERMSIG(*ended);
    else if (socket_.empty())
        why << "no socket in " << runtime_ << " after " << options_.startSeconds << " s";
    else
        why << socket_ << " did not answer within " << options_.startSeconds
            << " s; its processes wait: " << WaitsOf(mark_.Entry());
    why << "; its log ends: " << LastLines(dir_ + "/compositor.log", 5);
    error_ = why.str();
    return false;
}

bool WaylandSession::StartKwin(std::string* command) {
    // A plain copy of KWin's executable, still named so: the installed one
    // carries a file capability that an unprivileged user cannot take up. Its
    // configuration and cache are its own, and its screen locker stays away
    // however long a test lasts.
    std::error_code error;
    std::filesystem::create_directories(dir_ + "/bin", error);
    std::filesystem::copy_file("/usr/bin/kwin_wayland", dir_ + "/bin/kwin_wayland", error);
    if (error) {
        error_ = "kwin_wayland could not be copied: " + error.message();
        return false;
    }
    for (const char* folder : {"/config", "/cache", "/share", "/share/applications", "/users"}) {
        mkdir((dir_ + folder).c_str(), 0755);
        GiveToNobody(dir_ + folder);
    }
    if (!WriteFile(dir_ + "/config/kscreenlockerrc", "[Daemon]\nAutolock=false\n"))
        return false;
    GiveToNobody(dir_ + "/config/kscreenlockerrc");
    // KWin 6 finds the entries that grant its restricted globals through the
    // applications menu, which none of its packages ship: a menu that holds
    // every entry of the applications folders. Its cache starts empty (the
    // session's own XDG_CACHE_HOME).
    std::filesystem::create_directories(dir_ + "/xdg/menus", error);
    if (!WriteFile(dir_ + "/xdg/menus/applications.menu",
                   "<!DOCTYPE Menu>\n"
                   "<Menu>\n  <Name>Applications</Name>\n  <DefaultAppDirs/>\n"
                   "  <Include><All/></Include>\n</Menu>\n"))
        return false;
    chmod((dir_ + "/xdg").c_str(), 0755);
    chmod((dir_ + "/xdg/menus").c_str(), 0755);
    chmod((dir_ + "/xdg/menus/applications.menu").c_str(), 0644);
    // Where the harness finds KWin's session bus: the address the D-Bus session hands it.
    if (!WriteFile(dir_ + "/kwin.sh", "#!/bin/sh\n" + NoteSessionBus(dir_ + "/run/bus") +
                                          "\nXDG_CONFIG_DIRS=" + Quote(dir_ + "/xdg") +
                                          ":/etc/xdg\nexport XDG_CONFIG_DIRS\nexec " +
                                          Quote(dir_ + "/bin/kwin_wayland") +
                                          " --virtual --no-lockscreen --socket wayland-trelin"
                                          " --width 1024 --height 768\n"))
        return false;
    chmod((dir_ + "/kwin.sh").c_str(), 0755);
    mkdir((dir_ + "/run").c_str(), 0755);
    GiveToNobody(dir_ + "/run");
    // The test client drives the pointer and reads the window list.
    Options::Entry client{"trelin-test-client", TRELIN_WL_CLIENT,
                          "org_kde_kwin_fake_input,org_kde_plasma_window_management"};
    if (!WriteEntry(client))
        return false;
    for (const Options::Entry& entry : options_.entries) {
        if (!WriteEntry(entry))
            return false;
    }
    *command = "dbus-run-session -- " + Quote(dir_ + "/kwin.sh");
    return true;
}

bool WaylandSession::WriteEntry(const Options::Entry& entry) {
    if (entry.id.empty() || entry.id.find('/') != std::string::npos)
        return false;
    const std::string path = dir_ + "/share/applications/" + entry.id + ".desktop";
    if (entry.program.empty())
        return std::remove(path.c_str()) == 0;
    std::string text =
        "[Desktop Entry]\nType=Application\nName=" + entry.id + "\nExec=" + Runnable(entry.program) + "\n";
    if (!entry.interfaces.empty())
        text += "X-KDE-Wayland-Interfaces=" + entry.interfaces + "\n";
    return WriteFile(path, text);
}

std::string WaylandSession::UserFolder(const std::string& name) {
    const std::string path = dir_ + "/users/" + name;
    mkdir((dir_ + "/users").c_str(), 0755);
    if (mkdir(path.c_str(), 0700) != 0)
        return {};
    GiveToNobody(path);
    return path;
}

std::vector<std::string> WaylandSession::AsUser(const std::vector<std::string>& argv) {
    if (options_.compositor != "kwin" || argv.empty())
        return argv;
    std::vector<std::string> out;
    if (AsRoot())
        out = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    out.push_back(Runnable(argv[0]));
    out.insert(out.end(), argv.begin() + 1, argv.end());
    return out;
}

// The build folder may be one the compositor's user cannot reach (a checkout
// under root's home): what that user runs is a copy in the session's folder,
// still named so (KWin names a client by its executable's name), and the
// desktop entries name the copy, since KWin matches Exec= to /proc/PID/exe.
// A test program that root started again as the compositor's user was given
// such copies already, in the folder TRELIN_TEST_PROGRAMS names.
std::string WaylandSession::Runnable(const std::string& program) {
    if (options_.compositor != "kwin" || program.empty() || program[0] != '/')
        return program;
    if (!AsRoot()) {
        const char* given = std::getenv("TRELIN_TEST_PROGRAMS");
        if (!given || *given != '/')
            return program;
        const std::string copy =
            std::string(given) + "/" + std::filesystem::path(program).filename().string();
        return access(copy.c_str(), X_OK) == 0 ? copy : program;
    }
    return CopyForNobody(program);
}

// A copy of the program in the session's folder, still named so, where
// nobody can run it; the program itself when it cannot be copied.
std::string WaylandSession::CopyForNobody(const std::string& program) {
    if (!AsRoot() || program.empty() || program[0] != '/')
        return program;
    const auto known = runnable_.find(program);
    if (known != runnable_.end())
        return known->second;
    const std::string name = std::filesystem::path(program).filename();
    const std::string copy = dir_ + "/programs/" + name;
    mkdir((dir_ + "/programs").c_str(), 0755);
    std::error_code error;
    // Two programs of one name cannot share the folder: the second is refused
    // (it runs under its own path and fails visibly where it is unreachable).
    for (const auto& [from, to] : runnable_) {
        if (to == copy)
            return program;
    }
    if (!std::filesystem::copy_file(program, copy, error) || chmod(copy.c_str(), 0755) != 0)
        return program;
    runnable_[program] = copy;
    return copy;
}

// labwc reads no output settings: its headless output is sized and scaled
// through the output-management protocol, as a user's display tool would.
bool WaylandSession::ConfigureOutput() {
    if (options_.compositor != "labwc")
        return true;
    std::string mode = "1024x768";
    if (options_.refreshHz > 0)
        mode += "@" + std::to_string(options_.refreshHz) + "Hz";
    Process randr = Spawn({"wlr-randr", "--output", "HEADLESS-1", "--custom-mode", mode, "--scale",
                           std::to_string(options_.scale)},
                          {.pipeStderr = true, .env = Environment()});
    const std::string said = ReadAll(randr.stderrFd, 20);
    const std::optional<int> status = WaitExit(randr, 20);
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return true;
    error_ = "wlr-randr could not set labwc's output to " + mode + ": " + said.substr(0, 300);
    return false;
}

bool WaylandSession::TakesAnyTitle() {
    if (!takesAnyTitle_) {
        WlClient probe(*this, TRELIN_WL_CLIENT);
        takesAnyTitle_ = probe.Ok() &&
                         probe.Send("window probe org.trelin.Probe " + TitleHex("probe \xFF")) &&
                         probe.Send("list") && probe.Send("close probe");
        // Gone from the compositor's list before anything else happens, so
        // that no later window list takes the probe for a window of its own.
        if (*takesAnyTitle_) {
            WaitUntil(
                [&] {
                    for (const std::string& line : probe.List()) {
                        if (line.rfind("probe ", 0) == 0)
                            return false;
                    }
                    return true;
                },
                20, Pause);
        }
        if (!*takesAnyTitle_)
            std::printf("%s refuses a toplevel title that is not UTF-8\n", options_.compositor.c_str());
    }
    return *takesAnyTitle_;
}

bool WaylandSession::TellOurCompositor(const std::vector<std::string>& lines) {
    const int fifo = open((runtime_ + "/toplevels").c_str(), O_WRONLY | O_CLOEXEC);
    if (fifo < 0)
        return false;
    bool ok = true;
    for (const std::string& text : lines) {
        const std::string line = text + "\n";
        ok = ok && write(fifo, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    close(fifo);
    return ok;
}

std::map<std::string, std::string> WaylandSession::Environment() const {
    std::map<std::string, std::string> env = {{"WAYLAND_DISPLAY", socket_},
                                              {"XDG_RUNTIME_DIR", runtime_},
                                              {"DISPLAY", ""},
                                              {"WAYLAND_SOCKET", ""},
                                              {"TRELIN_DESKTOP", ""}};
    if (!sessionBus_.empty())
        env["DBUS_SESSION_BUS_ADDRESS"] = sessionBus_;
    mark_.AddTo(env);
    return env;
}

Process WaylandSession::Start(const std::vector<std::string>& argv, SpawnOptions options) {
    for (const auto& [name, value] : Environment())
        options.env.emplace(name, value);
    Process p = Spawn(AsUser(argv), options);
    started_.push_back(p);
    return p;
}

void WaylandSession::KillCompositor() {
    if (compositor_.pid > 0)
        kill(-compositor_.pid, SIGKILL);
}

std::optional<Picture> WaylandSession::Read(int x, int y, int width, int height, bool withCursor) {
    if (options_.compositor == "kwin") {
        return ReadPpm(Spawn(AsUser({TRELIN_KWIN_SCREENSHOT, std::to_string(x), std::to_string(y),
                                     std::to_string(width), std::to_string(height)}),
                             {.pipeStdout = true, .env = Environment()}));
    }
    const std::string geometry = std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                                 "x" + std::to_string(height);
    std::vector<std::string> argv = {"grim", "-g", geometry, "-t", "ppm"};
    if (withCursor)
        argv.push_back("-c");
    argv.push_back("-");
    return ReadPpm(Spawn(argv, {.pipeStdout = true, .env = Environment()}));
}

std::string WaylandSession::LogTail(size_t lines) const {
    return LastLines(dir_ + "/compositor.log", lines);
}

bool WaylandSession::ReadsPixels() {
    if (options_.compositor != "kwin")
        return true;
    if (!readsPixels_) {
        // KWin's compositing interface names its renderer ("gl2", "gles",
        // "qpainter", ...); until it answers, and if it never does, the
        // screen counts as readable, so that a read fails rather than a
        // check being left out.
        std::string said;
        WaitUntil(
            [&] {
                Process call =
                    Spawn(AsUser({"gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                                  "/Compositor", "--method", "org.freedesktop.DBus.Properties.Get",
                                  "org.kde.kwin.Compositing", "compositingType"}),
                          {.pipeStdout = true, .env = Environment()});
                said = ReadAll(call.stdoutFd, 10);
                close(call.stdoutFd);
                call.stdoutFd = -1;
                Stop(call);
                return said.find('\'') != std::string::npos;
            },
            10, Pause);
        readsPixels_ = said.find("'qpainter'") == std::string::npos;
    }
    return *readsPixels_;
}

std::optional<Picture> WaylandSession::ReadPpm(Process reader) {
    const std::string data = ReadAll(reader.stdoutFd, 20);
    close(reader.stdoutFd);
    auto status = WaitExit(reader, 20);
    if (!status || data.size() < 2 || data[0] != 'P' || data[1] != '6')
        return std::nullopt;
    // "P6\n<w> <h>\n255\n" then RGB triples.
    size_t pos = 2;
    int fields[3] = {};
    for (int& f : fields) {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        f = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
            f = f * 10 + (data[pos++] - '0');
    }
    ++pos;
    Picture picture;
    picture.width = fields[0];
    picture.height = fields[1];
    const size_t need = static_cast<size_t>(picture.width) * picture.height * 3;
    if (fields[2] != 255 || data.size() < pos + need)
        return std::nullopt;
    picture.pixels.resize(need / 3);
    for (size_t i = 0; i < need / 3; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos + i * 3);
        picture.pixels[i] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    return picture;
}

// ---- the test client

WlClient::WlClient(WaylandSession& session, const std::string& program) : session_(session) {
    // A client that went away must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    process_ = session_.Start({program}, {.pipeStdin = true, .pipeStdout = true});
    ok_ = process_.pid > 0 && Send("list");
}

WlClient::~WlClient() {
    if (process_.stdinFd >= 0) {
        (void)!write(process_.stdinFd, "quit\n", 5);
    }
}

bool WlClient::Send(const std::string& command, std::vector<std::string>* output, double seconds) {
    const std::string line = command + "\n";
    if (write(process_.stdinFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return false;
    for (;;) {
        std::optional<std::string> answer = ReadLine(process_.stdoutFd, seconds);
        if (!answer) {
            std::fprintf(stderr, "wl_client: %s: no answer\n", command.c_str());
            return false;
        }
        if (*answer == "ok")
            return true;
        if (answer->rfind("error", 0) == 0) {
            std::fprintf(stderr, "wl_client: %s: %s\n", command.c_str(), answer->c_str());
            return false;
        }
        if (output)
            output->push_back(*answer);
    }
}

std::vector<std::string> WlClient::List() {
    std::vector<std::string> lines, out;
    if (!Send("list", &lines))
        return out;
    for (const std::string& l : lines) {
        // "toplevel TITLEHEX APPID states..."
        if (l.rfind("toplevel ", 0) != 0)
            continue;
        const size_t space = l.find(' ', 9);
        const std::string hex = l.substr(9, space - 9);
        out.push_back((hex == "-" ? std::string() : FromHexText(hex)) + l.substr(space));
    }
    return out;
}

std::optional<WlClient::Frame> WlClient::FrameOf(const std::string& appId) {
    std::vector<std::string> lines;
    if (!Send("list", &lines))
        return std::nullopt;
    for (const std::string& line : lines) {
        // "toplevel TITLEHEX APPID [states] pid=N geometry=X,Y,W,H"
        std::istringstream words(line);
        std::string word, hex, id;
        words >> word >> hex >> id;
        if (word != "toplevel" || id != appId)
            continue;
        while (words >> word) {
            Frame f;
            if (std::sscanf(word.c_str(), "geometry=%d,%d,%d,%d", &f.x, &f.y, &f.width, &f.height) == 4)
                return f;
        }
    }
    return std::nullopt;
}

std::string TitleHex(const std::string& bytes) {
    return HexText(bytes);
}

}  // namespace trelin_test
