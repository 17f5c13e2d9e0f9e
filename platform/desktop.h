// The seam between the toolkit layer and a desktop.
//
// A desktop (the simulated one in sim/, X11 in x11/, Wayland in wayland/)
// supplies exactly what is declared here and nothing more. The kit in src/ is
// written against this header alone and never learns which desktop runs.
// Nothing here uses a kit type: the desktop speaks in plain integers, strings
// and pixels.
//
// A desktop has two halves. Its WindowListSource lists the other programs'
// teams and windows and acts on them: the roster, the window lists, bring to
// front and minimise, and each team's application (IdentityOf) and icon
// (IconFor). Its SurfaceHost owns the program's own windows on screen. The
// kit asks for everything about an application by team: the team is the
// application, and nothing turns it into a name and looks that name up again.
//
// Who calls whom, on which thread:
//  - The kit calls the Desktop from its own threads: the application's loop
//    (the thread that runs BApplication::Run: roster questions, the pulse's
//    clock), each window's loop (the window list on every pulse, Present after
//    every message, ResizeSurface, window actions from a click) and whichever
//    thread calls BWindow::Show (CreateSurface, ShowSurface). Several of these
//    calls may run at once: a desktop serialises its own state.
//  - The desktop calls the listeners (RosterListener, SurfaceListener) from a
//    thread of its own (the X11 or the Wayland event thread) or from the
//    thread that scripts it (the sim's test thread), never from inside one of
//    the kit's calls into it. The kit only queues a message from a listener
//    call and returns at once; it never calls back into the desktop from
//    there, so a desktop may hold its own lock while it tells a listener.
//  - CreateDesktop runs once, on the first thread that needs the desktop.
//    ClockAdvanced and DesktopLost may be called from any desktop thread.
//
// What travels with an event: a pointer press carries the desktop's stamp of
// it (PointerPress::time), and the window action that press leads to carries
// the stamp back (ActionCause), so that a desktop can tell the window manager
// or compositor which user input asked for it. An activation notice carries
// the team and the name to show for it, so the kit never asks back; its icon
// is asked for later, by that team. A surface given another size than the one
// asked for is reported (OnResized) and the kit takes that size.
//
// Error policy: results, never exceptions. "Nothing" is std::nullopt, an empty
// vector or a false return. Everything another program set (titles, icons,
// process ids, app ids, names, the desktop entries it installed) is
// untrusted: a desktop hands it over bounded and valid (a title is UTF-8) or
// not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One window of some team, as the window server describes it.
struct WindowDescription {
    int32_t team = -1;
    int32_t token = -1;
    uint32_t type = 0;          // 0 normal, 1026 dialog, anything else: another kind
    int32_t showHideLevel = 0;  // <= 0 shown, > 0 hidden
    bool minimized = false;
    std::string title;  // UTF-8, any length; may hold anything a client set
};

// 32-bit pixels, 0xAARRGGBB, row by row, not premultiplied.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height entries
};

// What the kit is told about the desktop's default text face.
struct FontSpec {
    // A real face drawn with Pango (family and size in points at dpi), or the
    // sim desktop's test face whose glyphs are boxes and whose metrics are set.
    bool testFont = false;
    std::string family = "sans-serif";
    double sizePoints = 9.0;
    double dpi = 96.0;
    float testAscent = 10.0f;  // test face only
    float testDescent = 3.0f;  // test face only
};

// Integer pixel rectangle: x, y, width, height.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A top-level surface as the kit asks for it. look, feel and flags are the
// kit's codes (window_look, window_feel and the window flags of kit/types.h);
// a desktop that honours only some of them says which in its header.
struct SurfaceSpec {
    PixelRect frame;  // position on screen and content size
    std::string title;
    uint32_t look = 0;   // kit look code (floating, titled, ...)
    uint32_t feel = 0;   // kit feel code (floating over all, normal, ...)
    uint32_t flags = 0;  // kit window flags
};

using SurfaceId = uint32_t;

enum class PointerTransit { Entered, Inside, Exited };

// A press of a pointer button on a surface.
struct PointerPress {
    float x = 0.0f;  // in the surface's pixels, from its top-left corner
    float y = 0.0f;
    int button = 1;  // 1, 2 or 3; the wheel and side buttons are no presses
    // The desktop's own stamp of the event (the X server's time in
    // milliseconds, a Wayland serial). The kit never reads it: it hands it
    // back in the ActionCause of what the press leads to. 0: none.
    uint32_t time = 0;
};

// What made the kit ask for a window action: the press it was handling then,
// on which surface. Both 0 when the action came from no press (a desktop then
// uses its current time, or no stamp).
struct ActionCause {
    SurfaceId surface = 0;
    uint32_t time = 0;  // PointerPress::time, as the desktop gave it
};

// What a team is, as the desktop knows it: the application behind it. Every
// field came from another program or from a desktop entry it installed, and
// any may be empty. Kept on the team, so that nothing turns the application
// into a string and looks it up again.
struct AppIdentity {
    std::string appId;         // Wayland app id, X11 WM_CLASS class; "" none
    std::string entryId;       // the desktop entry found for it, "org.xfce.mousepad.desktop"
    std::string entryIcon;     // that entry's Icon= as written (theme name or absolute path)
    std::string entryProgram;  // the leaf of the program the entry runs, seen through launchers
    std::string executable;    // the executable's full path where the desktop knows it
    std::string name;          // the name to show: the team's entry_ref leaf
};

// Another team became the active one.
struct Activation {
    int32_t team = -1;
    // Its executable as ExecutableOf would name it: a full path, or a name;
    // empty when the desktop knows none.
    std::string executable;
};

// Events a desktop reports for one surface. The kit implements this.
class SurfaceListener {
public:
    virtual ~SurfaceListener() = default;
    virtual void OnPointerDown(const PointerPress& press) = 0;
    // In the surface's pixels; an exit's position may lie outside it.
    virtual void OnPointerMotion(float x, float y, PointerTransit transit) = 0;
    // The surface's content must be shown again (the kit presents all of it).
    virtual void OnExpose(PixelRect area) = 0;
    // The user asked to close the surface (a close button, a compositor's close).
    virtual void OnCloseRequest() = 0;
    // The surface's content was given another size than the kit last asked
    // for (a window manager's limits, a tiling layout, a compositor's
    // configure). The kit takes it: its window's bounds and frame buffer
    // follow, and it repaints. A desktop reports a size only when it differs
    // from the last one asked for or reported, and only when it was given
    // after the latest request went out (an answer known to be late is
    // dropped), so the last size asked or reported is the surface's size.
    virtual void OnResized(int width, int height) = 0;
};

// Told when another team becomes the active one. The kit implements this.
class RosterListener {
public:
    virtual ~RosterListener() = default;
    virtual void OnActiveTeamChanged(const Activation& activation) = 0;
};

// The half of a desktop that lists other programs' teams and windows and acts
// on them: the roster, the window lists, bring to front and minimise, and each
// team's identity and icon.
class WindowListSource {
public:
    virtual ~WindowListSource() = default;

    // Roster.
    virtual int32_t OwnTeam() = 0;                                      // this process's team
    virtual std::optional<int32_t> ActiveTeam() = 0;                    // none: no active application
    virtual std::optional<std::string> ExecutableOf(int32_t team) = 0;  // full path, or the name to show
    // Told once per change of the active team, from then on; null: stop telling.
    virtual void SetRosterListener(RosterListener* listener) = 0;

    // Window server. Tokens front-most first; an unknown team has none.
    virtual std::vector<int32_t> TokensOf(int32_t team) = 0;
    virtual std::optional<WindowDescription> Describe(int32_t token) = 0;
    // Window actions; nothing happens to a token that is gone. `cause` is the
    // press that led to the action, when there was one.
    virtual void BringToFront(int32_t token, const ActionCause& cause) = 0;
    virtual void Minimize(int32_t token, const ActionCause& cause) = 0;

    // The same three answers into storage the caller keeps: a caller that asks
    // again and again (every pulse) allocates nothing once that storage has
    // grown to fit. The defaults go through the calls above; a source whose
    // answers are already at hand overrides them.
    virtual bool ExecutableInto(int32_t team, std::string* path);            // false: none
    virtual void TokensInto(int32_t team, std::vector<int32_t>* tokens);     // replaces *tokens
    virtual bool DescribeInto(int32_t token, WindowDescription* described);  // false: none

    // A team's application, or nothing for an unknown team.
    virtual std::optional<AppIdentity> IdentityOf(int32_t team) = 0;
    // A team's icon: pixels of any size, or nothing (the kit then has none).
    virtual std::optional<ArgbImage> IconFor(int32_t team) = 0;
};

// The half of a desktop that owns the program's own windows on screen: a
// surface with a role that says how the desktop places and stacks it.
class SurfaceHost {
public:
    virtual ~SurfaceHost() = default;

    // The listener is told of the surface's input from its creation until
    // CloseSurface returns. Sizes are content pixels; a host may give
    // another size than asked (then SurfaceListener::OnResized says which).
    virtual SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) = 0;
    virtual void ShowSurface(SurfaceId id) = 0;
    virtual void ResizeSurface(SurfaceId id, int width, int height) = 0;
    virtual void CloseSurface(SurfaceId id) = 0;  // no listener call after this returns
    // Show part of a frame buffer (0xAARRGGBB, `stride` pixels a row) on the surface.
    virtual void Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                         PixelRect area) = 0;

    virtual FontSpec DefaultFont() = 0;
};

// A desktop: a window-list source and a surface host that run together (X11
// and the sim are both in one object; every Wayland desktop shares one host
// and differs in its source and its surface's role), and the clock.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual WindowListSource& Windows() = 0;
    virtual SurfaceHost& Surfaces() = 0;

    // Clock in microseconds. A desktop with a manual clock (the sim) calls
    // platform::ClockAdvanced() whenever its time moves, so waiting loops
    // re-check their deadlines instead of sleeping on the wall clock.
    virtual bool ManualClock() { return false; }
    virtual int64_t NowMicros();

    // The application's loop has ended: what a new instance started now
    // would wait for (X11: the screen's selection) is let go at once, not
    // only when the process has finished ending.
    virtual void Ending() {}
};

// Supplied by the desktop library that is linked in. Called once, at the
// kit's first need of a desktop. A desktop that cannot start (no display)
// says so on standard error in one line and ends the process with status 1.
std::unique_ptr<Desktop> CreateDesktop();

// The desktop in use, made on first call.
Desktop& TheDesktop();

// Supplied by the kit, for desktops: wake every loop that waits on the clock.
void ClockAdvanced();

// Supplied by the kit, for desktops whose connection died: one line on
// standard error, then the process ends with status 1.
[[noreturn]] void DesktopLost(const char* why);

}  // namespace platform
