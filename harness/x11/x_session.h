// A private X session for tests: its own Xvfb (found through -displayfd), an
// optional window manager (openbox, fluxbox, icewm, i3, xfwm4 or mutter, chosen by the
// environment variable TRELIN_TEST_WM) with a configuration that needs nothing
// (new windows do not take the focus: tests activate windows themselves), client programs
// in process groups of their own, and helpers to read what the window
// manager publishes on the root. Everything started is stopped by the
// destructor. Waiting is by polling a condition with a deadline in seconds,
// never by sleeping a fixed time.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "session_mark.h"

namespace trelin_test {

class XSession {
public:
    // The window manager tests run under: $TRELIN_TEST_WM, else "openbox".
    static std::string WindowManagerName();
    struct Options {
        std::string screen = "1024x768x24";
        bool windowManager = true;
        double startSeconds = 30;
        std::string windowManagerName = WindowManagerName();
    };
    XSession();
    explicit XSession(const Options& options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Display() const { return display_; }
    xcb_connection_t* Conn() const { return conn_; }
    const std::string& WindowManager() const { return windowManagerName_; }
    // Whether the window manager has a minimised state at all: i3 has none
    // (it ignores WM_CHANGE_STATE iconic), so cases of minimised windows are
    // left out under it.
    bool WindowManagerMinimises() const { return windowManagerName_ != "i3"; }
    xcb_window_t Root() const { return root_; }
    // "NAME=value", unique to this session.
    const std::string& Mark() const { return mark_.Entry(); }

    // Programs on this display (DISPLAY set; HOME a folder of the session's own unless
    // given); stopped at teardown unless stopped before. Each one, the window
    // manager too, carries Mark() in its environment (session_mark.h), and at teardown every
    // process that still carries it is ended: what they started in turn, also
    // outside their process groups (an accessibility bus, a settings daemon).
    Process Start(const std::vector<std::string>& argv, SpawnOptions options = {});
    void StopProcess(Process& process);
    bool StartWindowManager();
    void StopWindowManager();
    void KillServer();  // SIGKILL to Xvfb; the session's own connection dies too

    xcb_atom_t Atom(const std::string& name);
    void Sync();  // a round trip on the session's connection
    // Polls `check` with a round trip before each try, waiting for X events between.
    bool WaitFor(const std::function<bool()>& check, double seconds = 10);

    // Root and window properties (one round trip each).
    std::vector<uint32_t> Property32(xcb_window_t window, const std::string& name);
    // Whether the manager is still to settle the window's height: KWin holds a
    // framed client at least as tall as its frame (before it holds it, and
    // while it does) until the client asks for no frame; its frame's extents
    // are not told yet, or taller than the height the window asks for.
    bool FrameHoldPending(xcb_window_t window);
    std::string PropertyBytes(xcb_window_t window, const std::string& name, xcb_atom_t* type = nullptr);
    std::vector<xcb_window_t> ClientList() { return Property32(root_, "_NET_CLIENT_LIST"); }
    std::vector<xcb_window_t> Stacking() { return Property32(root_, "_NET_CLIENT_LIST_STACKING"); }
    std::optional<xcb_window_t> ActiveWindow();
    // The window that has the keyboard focus (0: none, 1: the pointer's root).
    xcb_window_t InputFocus();
    bool WindowManagerReady();
    bool Viewable(xcb_window_t window);
    // The first listed client whose _NET_WM_PID is `pid`.
    std::optional<xcb_window_t> ClientOfPid(pid_t pid);
    // Clients whose WM_CLASS instance is `instance`.
    std::vector<xcb_window_t> ClientsOfClass(const std::string& instance);

    // What a pager does when the user clicks a window: ask the WM to activate it.
    void Activate(xcb_window_t window, uint32_t source = 2, xcb_timestamp_t time = XCB_CURRENT_TIME);
    // Asks until `window` is the active one, each time with the server's time
    // of the request, as a pager's click carries: a manager that weighs
    // requests against the windows' user times (xfwm4's focus stealing
    // prevention) or drops one while it maps, or gives a window it has just
    // mapped the focus after the request, is asked again when two seconds
    // pass without the activation. False when `seconds` pass.
    bool ActivateAndWait(xcb_window_t window, double seconds = 30);
    // The server's time now (from the property change it reports), or
    // XCB_CURRENT_TIME when it does not answer.
    xcb_timestamp_t ServerTime();
    // What the window manager's close button sends.
    void SendDeleteWindow(xcb_window_t window);

private:
    void StartServer(const Options& options);
    // The session's scratch folder (the manager's configuration, the clients'
    // home), made on first use; "" when it cannot be made.
    const std::string& ScratchDir();

    std::string error_;
    std::string display_;
    std::string windowManagerName_;
    std::string configDir_;
    Process server_;
    Process windowManager_;
    std::vector<Process> children_;
    SessionMark mark_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
};

// Our X test client (prop_client.cpp, where its commands are listed): windows
// with exact properties, hostile ones included, and storms, driven by one
// command a line; every command answers after a round trip.
class PropClient {
public:
    explicit PropClient(XSession& session);
    ~PropClient();
    PropClient(const PropClient&) = delete;
    PropClient& operator=(const PropClient&) = delete;
    bool Ok() const { return process_.pid > 0; }
    pid_t Pid() const { return process_.pid; }
    XSession& Session() const { return session_; }
    // The answer to one command, or nothing when it gave none within `seconds`.
    std::optional<std::string> Ask(const std::string& command, double seconds = 30);
    // Sends one command; true when it answered "ok".
    bool Send(const std::string& command, double seconds = 30);
    // "new NAME [X Y]": the new window's id, or 0.
    xcb_window_t NewWindow(const std::string& nameAndPlace);

private:
    XSession& session_;
    Process process_;
};

// Hex of a byte string, for "prop ... 8 HEX".
std::string Hex(const std::string& bytes);

}  // namespace trelin_test
