// The Wayland desktop: the seam of desktop.h over libwayland-client, on a
// compositor that offers the wlr foreign-toplevel and layer-shell protocols
// (sway, labwc, Wayfire, Hyprland, river, niri, phoc).
//
// What it implements:
//  [x] teams: one per app id, a toplevel without one its own; ids never reused
//  [x] the window list from zwlr_foreign_toplevel_manager_v1, served from a
//      mirror fed by its events: no request and no round trip in steady state
//  [x] tokens: the most recently activated first, then in order of appearance
//  [x] activation notices when a toplevel of another team becomes activated
//  [x] dialogs (a parent toplevel, version 3) and minimised from the state
//  [x] titles made valid UTF-8 and capped as on X11
//  [x] a team's program and icon from its app id's desktop entry (platform/xdg),
//      else the app id itself and the generic icon
//  [x] bring to front (restore if minimised, then activate on our seat), minimise
//  [x] surfaces: layer surfaces on the overlay layer, anchored top-left with
//      the frame's margins, exclusive zone 0, no keyboard; sizes applied after
//      the compositor's configure; two shared-memory buffers; only the changed
//      region damaged; buffer scale and the font at the outputs' scale
//  [x] pointer entry, motion, exit and presses of buttons 1-3; the compositor
//      closing a surface is a close request; a lost connection ends the process
//
// What it does not do:
//  [ ] compositors without zwlr_foreign_toplevel_manager_v1 and
//      zwlr_layer_shell_v1 (GNOME, KDE): Connect says which is missing; no
//      fall-back to XWayland
//  [ ] process ids: the protocol names none, so a team is an app id and its
//      executable is what the app id's desktop entry runs
//  [ ] icons from the client: the protocol carries none; the app id's desktop
//      entry and the icon theme give it (desktop_entries.h)
//  [ ] the press's stamp: activate takes only our seat, so the ActionCause a
//      window action carries is not passed on (no xdg-activation token)
//  [ ] look, feel and flags the kit passes: every surface is the program's
//      one floating window, its title not shown (surfaces.cpp)
//  [ ] several outputs: surfaces go on the output the compositor picks, and
//      the buffer scale is the highest integer scale of the outputs at start
//      (a later change applies at the next start; no fractional scale)
//  [ ] workspaces: toplevels of every workspace are listed; maximised and
//      full-screen states are not read
//  [ ] keyboard input and focus; pointer buttons beyond 1-3, axis events
//
// Threads: one event thread reads and dispatches the compositor's events;
// wlMutex_ is held while it dispatches and by any kit thread that sends a
// request or touches a Wayland object, so no object is destroyed under a
// request. The mirror is read by every thread under mutex_.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "toplevel_mirror.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_output;
struct wl_surface;
struct wl_buffer;
struct wl_callback;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace platform::wayland {

class WaylandDesktop final : public Desktop, public WindowListSource, public SurfaceHost {
public:
    // Connects to `display` (null: $WAYLAND_DISPLAY, else the default socket).
    // Null when there is no compositor, or it lacks a protocol we need;
    // `error` then says which in a few words.
    static std::unique_ptr<WaylandDesktop> Connect(const char* display, std::string* error);
    ~WaylandDesktop() override;

    WindowListSource& Windows() override { return *this; }
    SurfaceHost& Surfaces() override { return *this; }

    int32_t OwnTeam() override;
    std::optional<int32_t> ActiveTeam() override;
    std::optional<std::string> ExecutableOf(int32_t team) override;
    void SetRosterListener(RosterListener* listener) override;

    std::vector<int32_t> TokensOf(int32_t team) override;
    std::optional<WindowDescription> Describe(int32_t token) override;
    void BringToFront(int32_t token, const ActionCause& cause) override;
    void Minimize(int32_t token, const ActionCause& cause) override;

    // A team's app id and the name shown for it.
    std::optional<AppIdentity> IdentityOf(int32_t team) override;
    std::optional<ArgbImage> IconFor(int32_t team) override;

    SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) override;
    void ShowSurface(SurfaceId id) override;
    void ResizeSurface(SurfaceId id, int width, int height) override;
    void CloseSurface(SurfaceId id) override;
    void Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                 PixelRect area) override;

    FontSpec DefaultFont() override;

    // For tests and benchmarks: every request this desktop sent, and every
    // round trip it waited for.
    uint64_t RequestCount() const { return requests_.load(); }
    uint64_t RoundTripCount() const { return roundTrips_.load(); }
    // A number that grows whenever the mirror changes; WaitForMirror blocks
    // until it passes `seen` or `timeout` runs out, and returns the new value.
    uint64_t MirrorGeneration();
    uint64_t WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout);
    // Handles the mirror holds and teams it keeps (to show that none leak).
    size_t HandleCount();
    std::vector<WindowDescription> AllToplevels();
    size_t TeamCount();
    // The buffer scale surfaces get.
    int Scale() const { return scale_; }

    // Called from the protocol listeners (event thread, wlMutex_ held).
    struct Surface;
    struct Output;
    void OnGlobal(uint32_t name, const char* interface, uint32_t version);
    void OnGlobalRemove(uint32_t name);
    struct Handle;
    void OnToplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void OnTitle(int32_t token, const char* title);
    void OnAppId(int32_t token, const char* appId);
    void OnStates(int32_t token, const uint32_t* values, size_t count);
    void OnParent(int32_t token, bool hasParent);
    void OnDone(int32_t token);
    void OnClosed(int32_t token);
    void OnSeatCapabilities(uint32_t capabilities);
    void OnPointerEnter(wl_surface* surface, double x, double y);
    void OnPointerLeave(wl_surface* surface);
    void OnPointerMotion(double x, double y);
    void OnPointerButton(uint32_t serial, uint32_t time, uint32_t button, uint32_t state);
    void OnConfigure(Surface* surface, uint32_t serial, uint32_t width, uint32_t height);
    void OnSizeAnswered(Surface* surface, wl_callback* callback);
    void OnLayerClosed(Surface* surface);
    void OnBufferRelease(Surface* surface);
    void OnOutputScale(Output* output, int32_t scale);

private:
    WaylandDesktop() = default;
    bool Start(const char* display, std::string* error);
    void EventLoop();
    void Flush();
    void Wake();
    void Lost(const char* why);
    void TellRoster();
    void Commit(Surface& surface);
    void AwaitSize(Surface& surface);
    void TakeGivenSize(Surface& surface);
    Surface* Find(SurfaceId id);
    Surface* FindByWlSurface(wl_surface* surface);
    std::string ExecutableForAppId(const std::string& appId);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
    uint32_t seatName_ = 0;
    std::map<uint32_t, std::unique_ptr<Output>> outputs_;  // by global name
    int scale_ = 1;

    std::atomic<uint64_t> requests_{0};
    std::atomic<uint64_t> roundTrips_{0};

    // The event thread's lock over every Wayland object (recursive: a
    // listener of ours may present from inside a dispatch).
    std::recursive_mutex wlMutex_;
    std::map<int32_t, std::unique_ptr<Handle>> handles_;    // by token
    std::map<std::string, std::string> executableOfAppId_;  // event thread only
    std::vector<Activation> toTell_;                        // teams to announce

    // The mirror, read by every thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t generation_ = 0;
    ToplevelMirror mirror_;

    std::mutex listenerMutex_;
    RosterListener* rosterListener_ = nullptr;

    std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;  // under wlMutex_
    SurfaceId nextSurface_ = 1;
    Surface* pointerFocus_ = nullptr;
    double pointerX_ = 0, pointerY_ = 0;

    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread events_;
};

}  // namespace platform::wayland
