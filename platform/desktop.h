// The seam between the toolkit layer and a desktop.
//
// A desktop (the simulated one in sim/, the X11 one in x11/) supplies exactly
// what is declared here and nothing more. The kit in src/ is written against
// this header alone and never learns which desktop runs. Nothing here uses a
// kit type: the desktop speaks in plain integers, strings and pixels.
//
// Threads: every call below may come from any kit thread (the application's
// loop, the window's loop). A desktop serialises its own state. Callbacks into
// the kit (RosterListener, SurfaceListener) may be made from any thread; the
// kit only posts messages from them, so they never block for long.
//
// Error policy: results, never exceptions. "Nothing" is std::nullopt, an empty
// vector or a false return.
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

struct SurfaceSpec {
    PixelRect frame;  // position on screen and content size
    std::string title;
    uint32_t look = 0;   // kit look code (floating, titled, ...)
    uint32_t feel = 0;   // kit feel code (floating over all, normal, ...)
    uint32_t flags = 0;  // kit window flags
};

enum class PointerTransit { Entered, Inside, Exited };

// Events a desktop reports for one surface. The kit implements this.
class SurfaceListener {
public:
    virtual ~SurfaceListener() = default;
    virtual void OnPointerDown(float x, float y, int button) = 0;
    virtual void OnPointerMotion(float x, float y, PointerTransit transit) = 0;
    virtual void OnExpose(PixelRect area) = 0;
    virtual void OnCloseRequest() = 0;
};

// Told when another team becomes the active one. The kit implements this.
class RosterListener {
public:
    virtual ~RosterListener() = default;
    virtual void OnActiveTeamChanged(int32_t team) = 0;
};

using SurfaceId = uint32_t;

class Desktop {
public:
    virtual ~Desktop() = default;

    // Roster.
    virtual int32_t OwnTeam() = 0;                                      // this process's team
    virtual std::optional<int32_t> ActiveTeam() = 0;                    // none: no active application
    virtual std::optional<std::string> ExecutableOf(int32_t team) = 0;  // full path, or a name
    virtual void SetRosterListener(RosterListener* listener) = 0;       // null: stop telling

    // Window server. Tokens front-most first; an unknown team has none.
    virtual std::vector<int32_t> TokensOf(int32_t team) = 0;
    virtual std::optional<WindowDescription> Describe(int32_t token) = 0;
    virtual void BringToFront(int32_t token) = 0;
    virtual void Minimize(int32_t token) = 0;

    // Icons: pixels for an executable (as ExecutableOf names it), or nothing.
    virtual std::optional<ArgbImage> IconFor(const std::string& executable) = 0;

    // Surfaces: the kit's windows on screen.
    virtual SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) = 0;
    virtual void ShowSurface(SurfaceId id) = 0;
    virtual void ResizeSurface(SurfaceId id, int width, int height) = 0;
    virtual void CloseSurface(SurfaceId id) = 0;  // no listener call after this returns
    // Show part of a frame buffer (0xAARRGGBB, `stride` pixels a row) on the surface.
    virtual void Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                         PixelRect area) = 0;

    virtual FontSpec DefaultFont() = 0;

    // Clock in microseconds. A desktop with a manual clock (the sim) calls
    // platform::ClockAdvanced() whenever its time moves, so waiting loops
    // re-check their deadlines instead of sleeping on the wall clock.
    virtual bool ManualClock() { return false; }
    virtual int64_t NowMicros();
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
