// A private headless GNOME Shell for tests: the Wayland session of
// wl_session.h with the compositor "gnome", trelin's extension (as the build
// put it together) and the harness's test-only driver extension enabled, and
// the overview hidden before a test begins. Calls on the shell's session bus
// from the test's own process: the extensions' state, enabling and disabling
// one, whether a bus name is owned, and the driver's pointer, screenshots and
// the shell's own account of its windows and lists. Every call has a deadline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wl_session.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace trelin_test {

// One window as the shell holds it.
struct ShellWindow {
    uint64_t id = 0;
    std::string title;
    uint32_t pid = 0;
    int x = 0, y = 0, width = 0, height = 0;  // the frame, in the screen's pixels
    bool above = false;
    bool sticky = false;
    bool focused = false;
    bool minimized = false;
    uint32_t layer = 0;
};

// What the shell would list where a user looks for windows.
struct ShellLists {
    std::vector<std::string> switcher;    // window titles in the window switcher
    std::vector<std::string> dash;        // running application ids in the dash
    std::vector<std::string> overview;    // window titles in the overview
    std::vector<std::string> thumbnails;  // window titles in the workspace thumbnails
    std::string focusApp;                 // the focused application's id
};

inline constexpr const char* kTrelinExtensionUuid = "trelin@trelin.org";
inline constexpr const char* kTrelinBusName = "org.trelin.WindowList";

class GnomeSession {
public:
    struct Options {
        bool trelinExtension = true;  // copied and enabled at start
        double startSeconds = 90;
    };
    GnomeSession();
    explicit GnomeSession(const Options& options);
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    WaylandSession& Wayland() { return wayland_; }

    // The extension's state as the shell reports it (1 enabled, 2 disabled,
    // 3 error, ...), or nothing.
    std::optional<int> ExtensionState(const std::string& uuid);
    // What the shell says went wrong loading it ("" when nothing), or nothing
    // when it does not answer.
    std::optional<std::string> ExtensionError(const std::string& uuid);
    // The shell's version ("48.7"), or "".
    std::string ShellVersion();
    bool SetExtensionEnabled(const std::string& uuid, bool enabled);
    bool NameHasOwner(const std::string& name);
    // The shell's process (the owner of org.gnome.Shell), or 0.
    uint32_t ShellPid();
    // SIGKILL to the shell alone (its buses stay, as when it crashes).
    bool KillShell();

    // The driver's pointer, in the screen's pixels; Click presses and releases.
    // A move waits for the shell's next paint, so it lands on what the screen
    // shows of the windows as they are now.
    bool Move(double x, double y);
    bool Button(int button, bool pressed);
    bool Click(double x, double y, int button = 1);
    // The screen's pixels in a rectangle, through the shell's screenshot.
    std::optional<Picture> Read(int x, int y, int width, int height);
    // Bottom of the stack first.
    std::vector<ShellWindow> Windows();
    // The primary monitor's work area (x, y, width, height).
    std::optional<std::vector<int>> WorkArea();
    // Our GTK window (kept_window.js): asks the extension to keep it at (x,
    // y) of the work area, or with keep false asks nothing; standard input
    // and output piped. Waits until it says it is done.
    Process StartWindow(const std::string& title, int width, int height, int x, int y, bool keep = true);
    std::optional<ShellLists> Lists();
    // The first window whose title is `title`.
    std::optional<ShellWindow> WindowTitled(const std::string& title);

    // A method call on the session bus; the reply (to g_variant_unref), or null.
    GVariant* Call(const char* destination, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType, double seconds = 20);

private:
    bool Connect(double seconds);

    WaylandSession wayland_;
    std::string error_;
    GDBusConnection* bus_ = nullptr;
    int shots_ = 0;
};

// The folder a built extension is in (the build tree's imports form), and the
// harness's driver.
std::string TrelinExtensionFolder();
std::string TestExtensionFolder();

}  // namespace trelin_test
