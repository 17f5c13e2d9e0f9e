// The private X session for tests: processes, the server, the window manager
// and reading what they publish.
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "hex_text.h"

#ifndef TRELIN_PROP_CLIENT
#define TRELIN_PROP_CLIENT "prop_client"
#endif

namespace trelin_test {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineIn(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

template <typename T>
std::unique_ptr<T, decltype(&free)> Own(T* p) {
    return std::unique_ptr<T, decltype(&free)>(p, &free);
}

}  // namespace

// ---- the session

XSession::XSession() : XSession(Options{}) {}

std::string XSession::WindowManagerName() {
    const char* name = std::getenv("TRELIN_TEST_WM");
    return name && *name ? name : "openbox";
}

XSession::XSession(const Options& options) : windowManagerName_(options.windowManagerName) {
    StartServer(options);
    if (!Ok())
        return;
    if (options.windowManager && !StartWindowManager())
        error_ = windowManagerName_ + " did not become ready";
}

XSession::~XSession() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        Stop(*it);
    StopWindowManager();
    mark_.EndAll();
    if (conn_)
        xcb_disconnect(conn_);
    Stop(server_);
    if (!configDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(configDir_, ignored);
    }
}

void XSession::StartServer(const Options& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return;
    }
    // The write end must survive exec in Xvfb: a copy without close-on-exec.
    const int displayFd = fcntl(fds[1], F_DUPFD, 10);
    SpawnOptions server;
    mark_.AddTo(server.env);
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(displayFd), "-noreset", "-nolisten", "tcp",
                     "-screen", "0", options.screen},
                    server);
    close(displayFd);
    close(fds[1]);
    std::optional<std::string> number = ReadLine(fds[0], options.startSeconds);
    close(fds[0]);
    if (server_.pid <= 0 || !number || number->empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + *number;
    conn_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) {
        error_ = "cannot connect to " + display_;
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    // Root property changes wake WaitFor.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    Sync();
}

const std::string& XSession::ScratchDir() {
    if (configDir_.empty()) {
        char dir[] = "/tmp/trelin-x11-test-XXXXXX";
        if (mkdtemp(dir))
            configDir_ = dir;
    }
    return configDir_;
}

Process XSession::Start(const std::vector<std::string>& argv, SpawnOptions options) {
    options.env["DISPLAY"] = display_;
    mark_.AddTo(options.env);
    // A home of the session's own, unless the test gives one: the user's
    // dotfiles are not the test's (a shell's rc file retitles an xterm at each
    // prompt; ~/.local/share holds icons of its own).
    if (!ScratchDir().empty() && !options.env.contains("HOME")) {
        const std::string home = configDir_ + "/home";
        std::error_code ignored;
        std::filesystem::create_directories(home, ignored);
        options.env["HOME"] = home;
    }
    // Only this X session: a Wayland session the tests run in is not theirs.
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "TRELIN_DESKTOP"})
        options.env.emplace(name, "");
    Process p = Spawn(argv, options);
    if (p.pid > 0)
        children_.push_back(p);
    return p;
}

void XSession::StopProcess(Process& process) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->pid == process.pid) {
            children_.erase(it);
            break;
        }
    }
    Stop(process);
}

namespace {

// Writes `text` to `path`, making its folder.
bool WriteFile(const std::string& path, const std::string& text) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// How a window manager is started: its command and what it needs in its
// environment besides DISPLAY and HOME.
struct WindowManagerLaunch {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
};

// How each window manager is started with a configuration that gives new
// windows no focus, one desktop and nothing else of the user's, except i3 and
// xfwm4, which run with their own defaults as a new user meets them. Its own
// files go under `dir`, which also stands in for HOME.
std::optional<WindowManagerLaunch> WindowManagerCommand(const std::string& name, const std::string& dir) {
    if (name == "openbox") {
        const std::string rc = dir + "/openbox/rc.xml";
        if (!WriteFile(rc,
                       "<?xml version=\"1.0\"?>\n"
                       "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                       "  <focus><focusNew>no</focusNew><followMouse>no</followMouse></focus>\n"
                       "  <placement><policy>Smart</policy></placement>\n"
                       "  <desktops><number>1</number></desktops>\n"
                       "</openbox_config>\n"))
            return std::nullopt;
        return WindowManagerLaunch{{"openbox", "--sm-disable", "--config-file", rc}, {}};
    }
    if (name == "fluxbox") {
        const std::string init = dir + "/.fluxbox/init";
        if (!WriteFile(init,
                       "session.screen0.focusNewWindows: false\n"
                       "session.screen0.focusModel: ClickFocus\n"
                       "session.screen0.workspaces: 1\n"
                       "session.screen0.toolbar.visible: false\n"
                       "session.screen0.slit.autoHide: true\n"
                       "session.styleOverlay: " +
                           dir +
                           "/.fluxbox/overlay\n"
                           "session.menuFile: " +
                           dir +
                           "/.fluxbox/menu\n"
                           "session.keyFile: " +
                           dir +
                           "/.fluxbox/keys\n"
                           "session.appsFile: " +
                           dir + "/.fluxbox/apps\n") ||
            // No wallpaper: the style's fbsetbg fails on Xvfb and leaves an
            // xmessage window behind that outlives the session.
            !WriteFile(dir + "/.fluxbox/overlay", "background: none\n") ||
            !WriteFile(dir + "/.fluxbox/menu", "[begin] (menu)\n[end]\n") ||
            !WriteFile(dir + "/.fluxbox/keys", "\n") || !WriteFile(dir + "/.fluxbox/apps", "\n"))
            return std::nullopt;
        return WindowManagerLaunch{{"fluxbox", "-rc", init}, {}};
    }
    if (name == "icewm") {
        const std::string prefs = dir + "/icewm/preferences";
        if (!WriteFile(prefs,
                       "FocusOnMap=0\n"
                       "FocusOnMapTransient=0\n"
                       "FocusOnAppRaise=0\n"
                       "ClickToFocus=1\n"
                       "ShowTaskBar=0\n"
                       "WorkspaceNames=\" 1 \"\n"))
            return std::nullopt;
        return WindowManagerLaunch{{"icewm", "--config=" + prefs}, {{"ICEWM_PRIVCFG", dir + "/icewm"}}};
    }
    if (name == "i3") {
        // Debian's default configuration, focus following the mouse. Its first
        // start would open the configuration wizard, which stays away when the
        // user has a configuration: the default one stands in for it. The
        // autostart entries it starts (dex) come from an empty folder.
        std::error_code error;
        std::filesystem::create_directories(dir + "/i3", error);
        std::filesystem::create_symlink("/etc/i3/config", dir + "/i3/config", error);
        if (!std::filesystem::exists(dir + "/i3/config"))
            return std::nullopt;
        return WindowManagerLaunch{{"i3", "-c", "/etc/i3/config"}, {{"XDG_CONFIG_DIRS", dir}}};
    }
    if (name == "xfwm4") {
        // Its settings come over D-Bus (xfconf): a private session bus that
        // ends with it, so nothing outlives the test.
        return WindowManagerLaunch{
            {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"}, {}};
    }
    if (name == "mutter") {
        // GNOME's window manager alone, on a private session bus (its
        // settings and its own names), drawing with the software renderer;
        // new windows get no focus on their own (focus-new-windows strict does
        // not help with that; the tests activate windows themselves anyway).
        return WindowManagerLaunch{{"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"},
                                   {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"NO_AT_BRIDGE", "1"}}};
    }
    if (name == "kwin_x11") {
        // Plasma's manager on a private session bus, as for xfwm4; it
        // composites with Mesa's software renderer (there is no GPU). New
        // windows take no focus (focus stealing prevention at its highest;
        // a pager's activation still goes through), and its screen locker
        // stays away however long a run lasts.
        if (!WriteFile(dir + "/kwinrc", "[Windows]\nFocusStealingPreventionLevel=4\n") ||
            !WriteFile(dir + "/kscreenlockerrc", "[Daemon]\nAutolock=false\n"))
            return std::nullopt;
        return WindowManagerLaunch{{"dbus-run-session", "--", "kwin_x11", "--replace"},
                                   {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"XDG_CACHE_HOME", dir + "/cache"}}};
    }
    return std::nullopt;
}

}  // namespace

bool XSession::StartWindowManager() {
    if (ScratchDir().empty())
        return false;
    auto launch = WindowManagerCommand(windowManagerName_, configDir_);
    if (!launch)
        return false;
    launch->env.insert({{"DISPLAY", display_}, {"HOME", configDir_}, {"XDG_CONFIG_HOME", configDir_}});
    mark_.AddTo(launch->env);
    windowManager_ = Spawn(launch->argv, {.env = launch->env});
    if (windowManager_.pid <= 0)
        return false;
    if (!WaitFor([&] { return WindowManagerReady(); }, 30))
        return false;
    // A window manager may set its check window before it manages maps (openbox
    // does): a window mapped in between stays unmanaged. Ready means a probe window gets managed; a probe
    // that was missed is mapped again.
    const xcb_window_t probe = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    auto listed = [&] {
        auto list = ClientList();
        return std::find(list.begin(), list.end(), probe) != list.end();
    };
    bool managed = false;
    // A missed probe is told apart from a slow window manager by waiting longer
    // each time: a quick one is ready in a fraction of a second, a loaded one still gets 2 s a try.
    const auto deadline = DeadlineIn(30);
    double wait = 0.25;
    while (!managed && Clock::now() < deadline) {
        xcb_unmap_window(conn_, probe);
        xcb_map_window(conn_, probe);
        managed = WaitFor(listed, wait);
        wait = std::min(2.0, wait * 2);
    }
    xcb_destroy_window(conn_, probe);
    WaitFor(
        [&] {
            auto list = ClientList();
            return std::find(list.begin(), list.end(), probe) == list.end();
        },
        30);
    return managed;
}

void XSession::StopWindowManager() {
    Stop(windowManager_);
}

void XSession::KillServer() {
    if (server_.pid > 0)
        kill(-server_.pid, SIGKILL);
    int status;
    Reap(server_.pid, 10, &status);
    server_.pid = -1;
}

xcb_atom_t XSession::Atom(const std::string& name) {
    auto found = atoms_.find(name);
    if (found != atoms_.end())
        return found->second;
    auto reply =
        Own(xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, name.size(), name.c_str()), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    atoms_[name] = atom;
    return atom;
}

void XSession::Sync() {
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

bool XSession::WaitFor(const std::function<bool()>& check, double seconds) {
    return WaitUntil(
        [&] {
            Sync();
            return check();
        },
        seconds,
        [&] {
            // Any event on our connection (a root property change) ends the wait early.
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_))
                free(e);
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            (void)poll(&p, 1, 50);
        });
}

std::vector<uint32_t> XSession::Property32(xcb_window_t window, const std::string& name) {
    auto reply = Own(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr));
    std::vector<uint32_t> out;
    if (!reply || reply->format != 32)
        return out;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    out.assign(v, v + xcb_get_property_value_length(reply.get()) / 4);
    return out;
}

bool XSession::FrameHoldPending(xcb_window_t window) {
    if (windowManagerName_ != "kwin_x11" || windowManager_.pid <= 0)
        return false;
    const auto extents = Property32(window, "_NET_FRAME_EXTENTS");
    if (extents.size() < 4)
        return true;
    // WM_NORMAL_HINTS: flags, x, y, width, height, min width, min height, ...
    constexpr uint32_t kMinSize = 1u << 4;
    const auto hints = Property32(window, "WM_NORMAL_HINTS");
    if (hints.size() < 7 || !(hints[0] & kMinSize))
        return false;
    return uint64_t{extents[2]} + extents[3] > hints[6];
}

std::string XSession::PropertyBytes(xcb_window_t window, const std::string& name, xcb_atom_t* type) {
    auto reply = Own(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr));
    if (type)
        *type = reply ? reply->type : xcb_atom_t{XCB_ATOM_NONE};
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::optional<xcb_window_t> XSession::ActiveWindow() {
    auto v = Property32(root_, "_NET_ACTIVE_WINDOW");
    if (v.empty() || v[0] == 0)
        return std::nullopt;
    return v[0];
}

xcb_window_t XSession::InputFocus() {
    auto reply = Own(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    return reply ? reply->focus : xcb_window_t{XCB_NONE};
}

bool XSession::WindowManagerReady() {
    return !Property32(root_, "_NET_SUPPORTING_WM_CHECK").empty();
}

bool XSession::Viewable(xcb_window_t window) {
    auto reply =
        Own(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<xcb_window_t> XSession::ClientOfPid(pid_t pid) {
    for (xcb_window_t w : ClientList()) {
        auto v = Property32(w, "_NET_WM_PID");
        if (!v.empty() && v[0] == static_cast<uint32_t>(pid))
            return w;
    }
    return std::nullopt;
}

std::vector<xcb_window_t> XSession::ClientsOfClass(const std::string& instance) {
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : ClientList()) {
        const std::string cls = PropertyBytes(w, "WM_CLASS");
        if (cls.substr(0, cls.find('\0')) == instance)
            out.push_back(w);
    }
    return out;
}

xcb_timestamp_t XSession::ServerTime() {
    const xcb_atom_t property = Atom("_TRELIN_TEST_TIME");
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, root_, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(conn_);
    const auto deadline = DeadlineIn(5);
    while (Clock::now() < deadline && !xcb_connection_has_error(conn_)) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            auto event = Own(e);
            if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                continue;
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (notify->window == root_ && notify->atom == property)
                return notify->time;
        }
        pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
        (void)poll(&p, 1, 50);
    }
    return XCB_CURRENT_TIME;
}

bool XSession::ActivateAndWait(xcb_window_t window, double seconds) {
    const auto deadline = DeadlineIn(seconds);
    for (;;) {
        Activate(window, 2, ServerTime());
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0)
            return ActiveWindow() == window;
        if (WaitFor([&] { return ActiveWindow() == window; }, std::min(2.0, left)))
            return true;
    }
}

void XSession::Activate(xcb_window_t window, uint32_t source, xcb_timestamp_t time) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = Atom("_NET_ACTIVE_WINDOW");
    m.data.data32[0] = source;
    m.data.data32[1] = time;
    xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    Sync();
}

void XSession::SendDeleteWindow(xcb_window_t window) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = Atom("WM_PROTOCOLS");
    m.data.data32[0] = Atom("WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    Sync();
}

// ---- our test client

PropClient::PropClient(XSession& session) : session_(session) {
    process_ = session_.Start({TRELIN_PROP_CLIENT}, {.pipeStdin = true, .pipeStdout = true});
    if (process_.pid > 0 && !Send("sync"))
        process_.pid = -1;
}

PropClient::~PropClient() {
    if (process_.pid > 0)
        session_.StopProcess(process_);
}

std::optional<std::string> PropClient::Ask(const std::string& command, double seconds) {
    if (process_.stdinFd < 0)
        return std::nullopt;
    const std::string line = command + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(process_.stdinFd, line.data() + done, line.size() - done);
        if (n <= 0)
            return std::nullopt;
        done += static_cast<size_t>(n);
    }
    return ReadLine(process_.stdoutFd, seconds);
}

bool PropClient::Send(const std::string& command, double seconds) {
    return Ask(command, seconds) == "ok";
}

xcb_window_t PropClient::NewWindow(const std::string& nameAndPlace) {
    auto answer = Ask("new " + nameAndPlace);
    if (!answer || answer->rfind("window ", 0) != 0)
        return 0;
    return static_cast<xcb_window_t>(std::strtoul(answer->c_str() + 7, nullptr, 0));
}

std::string Hex(const std::string& bytes) {
    return HexText(bytes);
}

}  // namespace trelin_test
