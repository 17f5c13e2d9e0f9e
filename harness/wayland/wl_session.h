// A private headless Wayland compositor for tests: sway, labwc or phoc
// (chosen by TRELIN_TEST_COMPOSITOR, sway by default), KWin, our bare compositor that
// offers none of the wlr protocols, or GNOME Shell (gnome_session.h drives
// it: on private session and system buses, with the extensions a test gives
// copied into its user's folder and enabled). It runs headless (the wlroots
// ones with the pixman renderer and no input devices, KWin on its virtual
// backend with Mesa's software renderer, inside a D-Bus session of its own)
// with no Xwayland, in a runtime folder of its own; as root it runs as nobody
// (they refuse root), and the tests' programs connect to its socket by path.
// A program of the build that runs as nobody runs from a copy in the
// session's folder: the build may be out of that user's reach.
// KWin names its clients by their executable (it reads /proc/PID/exe, which it
// can only do for its own user's processes), so on KWin the tests' programs
// run as the compositor's user too, and KWin grants its restricted globals to
// a program whose desktop entry, on KWin's XDG_DATA_DIRS, lists them: the
// session writes one for the test client, and tests write others
// (WriteEntry). Also: the test client (wl_client) driven line by line, and
// screen reads through grim (KWin: its screenshot interface, kwin_screenshot).
// Everything started is stopped by the destructor, also what it started in
// turn (all of it carries the session's mark, session_mark.h); every wait
// polls with a deadline in seconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hex_text.h"
#include "process.h"
#include "session_mark.h"
#include "trelin_rows.h"

namespace trelin_test {

// A short pause between two checks of a condition.
void Pause();

class WaylandSession {
public:
    static std::string CompositorName();  // $TRELIN_TEST_COMPOSITOR, else "sway"
    struct Options {
        std::string compositor = CompositorName();  // "sway", "labwc", "phoc", "kwin", "bare" or "gnome"
        std::string bareProgram;  // for "bare": one of ours (bare_compositor, toplevel_compositor)
        // Passed to it after the runtime folder (bare_compositor: the further
        // globals it offers, by interface name).
        std::vector<std::string> bareArguments;
        double startSeconds = 30;
        // sway and labwc: the headless output's refresh rate (0: the backend's
        // 60 Hz). A screen copy waits for the output's next frame.
        int refreshHz = 0;
        // The headless output's scale (sway, labwc and phoc): buffers and pointer
        // positions in pixels of the output, screen reads in the layout's
        // coordinates (the output's pixels divided by the scale).
        int scale = 1;
        // gnome only: extension folders (each named by its uuid) copied into
        // the shell user's extensions folder and enabled before the start.
        std::vector<std::string> shellExtensions;
        // KWin only: desktop entries on its XDG_DATA_DIRS before it starts
        // (it sees later ones within about 2 s). The test client's is written
        // whatever this holds.
        struct Entry {
            std::string id;          // the file's name without ".desktop"
            std::string program;     // the absolute path in Exec=
            std::string interfaces;  // X-KDE-Wayland-Interfaces=, "" for none
        };
        std::vector<Entry> entries;
        // More of the compositor's environment (its cursor theme, ...).
        std::map<std::string, std::string> environment;
    };
    WaylandSession();
    explicit WaylandSession(const Options& options);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // The socket's full path (what WAYLAND_DISPLAY is set to).
    const std::string& Socket() const { return socket_; }
    const std::string& Compositor() const { return options_.compositor; }
    const Options& Settings() const { return options_; }
    // gnome: the address of the shell's session bus (in Environment()).
    const std::string& SessionBus() const { return sessionBus_; }
    // The last lines of what the compositor wrote (for a failure's message).
    std::string LogTail(size_t lines) const;
    // The session's own folder (readable by the compositor's user).
    const std::string& Dir() const { return dir_; }
    // "NAME=value", unique to this session (session_mark.h).
    const std::string& Mark() const { return mark_.Entry(); }
    // The environment a program on this compositor gets (no DISPLAY; the mark).
    std::map<std::string, std::string> Environment() const;
    Process Start(const std::vector<std::string>& argv, SpawnOptions options = {});
    void KillCompositor();  // SIGKILL to the compositor
    // KWin: writes (or with an empty program, removes) a desktop entry on its XDG_DATA_DIRS.
    bool WriteEntry(const Options::Entry& entry);
    // The path under which a program of the build runs as the compositor's
    // user: on KWin as root, a copy in the session's folder (the build may be
    // out of that user's reach); otherwise the program itself.
    std::string Runnable(const std::string& program);
    // A new folder of the compositor's user, for a program's files (removed at teardown).
    std::string UserFolder(const std::string& name);
    // The screen's pixels in a rectangle, through grim.
    // `withCursor`: the pointer's image too (wlroots 0.18 leaves it out of
    // screen copies unless asked).
    std::optional<Picture> Read(int x, int y, int width, int height, bool withCursor = false);
    // Whether Read can give the screen's pixels: not on a KWin that
    // composites with QPainter (KWin 6 without a render node), which has no
    // screenshot interface; tests read geometry and state through window
    // management there.
    bool ReadsPixels();
    // Whether the compositor passes on a toplevel title that is not UTF-8
    // (wlroots 0.18 and later disconnect the client that sets one), tried
    // once with a test client of its own.
    bool TakesAnyTitle();
    // Lines for our toplevel compositor's FIFO ("open NAME APPID TITLEHEX",
    // "activate NAME", ...; see toplevel_compositor.cpp).
    bool TellOurCompositor(const std::vector<std::string>& lines);

private:
    bool StartCompositor();
    std::string GnomeCommand();
    void UnmountAll();
    bool StartKwin(std::string* command);
    // The command line that runs argv as the compositor's user where programs must.
    std::vector<std::string> AsUser(const std::vector<std::string>& argv);
    // As root: a copy of a program of the build where nobody can run it.
    std::string CopyForNobody(const std::string& program);
    std::optional<Picture> ReadPpm(Process reader);
    bool ConfigureOutput();
    std::string SwayCursorTheme() const;

    Options options_;
    std::string error_;
    std::string dir_;
    std::string runtime_;
    std::string socket_;
    std::string sessionBus_;  // GNOME's and KWin's session bus
    Process compositor_;
    std::vector<Process> started_;
    std::optional<bool> takesAnyTitle_;
    std::optional<bool> readsPixels_;
    std::map<std::string, std::string> runnable_;  // program -> its copy (Runnable)
    SessionMark mark_;                             // on the compositor and everything started on it
};

// The test client: one process, commands on its standard input, answers on
// its standard output (see wl_client.cpp).
class WlClient {
public:
    WlClient(WaylandSession& session, const std::string& program);
    ~WlClient();
    bool Ok() const { return ok_; }
    // Sends one command; true when it was answered "ok". `output` gets the
    // lines before the answer.
    bool Send(const std::string& command, std::vector<std::string>* output = nullptr, double seconds = 30);
    // The compositor's toplevels as the client reads them back: "TITLE APPID [states]".
    std::vector<std::string> List();
    // KWin: the frame of the first window with that app id, as Plasma window
    // management tells it (the other compositors' lists carry none).
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Frame> FrameOf(const std::string& appId);
    Process& Proc() { return process_; }

private:
    WaylandSession& session_;
    Process process_;
    bool ok_ = false;
};

// A title as the client's commands take it (FromHexText reads it back).
std::string TitleHex(const std::string& bytes);

}  // namespace trelin_test
