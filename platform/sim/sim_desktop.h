// The simulated desktop: teams, windows, activations, surfaces and a pointer
// in memory, scripted by tests, acting as a well-behaved EWMH desktop would.
//
// What it does:
//  - roster: an own team ("/apps/trelin"), teams a test adds, the active team;
//    Activate always tells the roster listener, BringToFront tells it only
//    when the active team changes (as a real desktop reports activations);
//    a notice carries the team's executable path
//  - window server: tokens front-most first, descriptions, bring to front
//    (raises, un-minimises, activates the team) and minimise, both recorded
//    with the cause the kit handed back
//  - each team's application: what a test set (SetIdentity) or what the
//    desktop entries say of an app id (AddAppTeam), else the executable's
//    path and leaf; icons by team (SetTeamIcon), else by the
//    team's executable path (SetIcon, AddTeam)
//  - surfaces: sizes, shown/closed, the pixels last presented, PNG output;
//    every size asked for is given, and a test may impose another one
//    (ImposeSize), which the listener is told of
//  - input: pointer enter/move/leave, clicks (each with a stamp of its own,
//    1, 2, 3, ... in a run), exposure, close requests
//  - a manual clock starting at 0
// What it does not do (not simulated):
//  - the kit's own surfaces are not listed among the own team's window tokens
//  - look, feel and flags are recorded but change nothing
//  - workspaces, several screens, decorations, keyboard focus, a server that
//    goes away (DesktopLost is never called)
//
// Threads: all state sits under one mutex; listeners are called with it
// released. A surface being closed waits for listener calls in flight.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop.h"

namespace platform::sim {

// Both halves of a desktop in one object, as a plain EWMH desktop would be.
class SimDesktop final : public platform::Desktop, public WindowListSource, public SurfaceHost {
public:
    SimDesktop();
    ~SimDesktop() override;

    // Scripting, from any thread; each call may call a listener.
    int32_t AddTeam(const std::string& executablePath, std::optional<ArgbImage> icon = std::nullopt);
    void RemoveTeam(int32_t team);  // its windows go too; if active, no team is active
    // Returns the new window's token; the new window is front-most.
    int32_t AddWindow(int32_t team, const std::string& title, uint32_t type = 0, bool hidden = false,
                      bool minimized = false);
    void SetTitle(int32_t token, const std::string& title);
    void SetType(int32_t token, uint32_t type);
    void SetHidden(int32_t token, bool hidden);
    void SetMinimized(int32_t token, bool minimized);
    void RemoveWindow(int32_t token);
    void Raise(int32_t token);  // to the front, without activating
    // The window stays in its team's token list but can no longer be
    // described, as when it closes between the two calls.
    void VanishBeforeDescribe(int32_t token);
    // The order of all windows; tokens left out keep their order behind these.
    void SetStacking(const std::vector<int32_t>& frontToBack);
    void Activate(int32_t team);  // makes it active and tells the roster listener
    // Tells the roster listener of an activation of `team` without making it
    // active: a notice that arrives after the desktop has moved on.
    void TellActivated(int32_t team);
    // The icon of every team running `executablePath` that has none of its own.
    void SetIcon(const std::string& executablePath, std::optional<ArgbImage> icon);
    // A team of the application that sets `appId`, as a desktop that knows
    // no executable finds it (Wayland): its identity and icon through the
    // desktop entries (xdg.h), its executable the name shown.
    int32_t AddAppTeam(const std::string& appId);
    // What IdentityOf says of `team` (until then: its executable's path and leaf).
    void SetIdentity(int32_t team, const AppIdentity& identity);
    // The icon of `team` alone; nothing: the team has no icon.
    void SetTeamIcon(int32_t team, std::optional<ArgbImage> icon);
    void SetFont(const FontSpec& font);  // before the kit first asks; default: test font 10/3

    struct Action {
        int32_t token;
        int action;  // 1 bring to front, 0 minimise
        ActionCause cause;
    };
    std::vector<Action> Actions() const;
    void ClearActions();
    // Called on the caller's thread (unlocked) right after each bring to
    // front, with its token: what the desktop does next, before the program
    // has handled anything else. Empty: nothing is called.
    void SetAfterBringToFront(std::function<void(int32_t token)> then);

    // Surfaces.
    struct SurfaceState {
        SurfaceSpec requested;  // what the kit asked for
        int width;
        int height;
        bool shown;
        bool closed;
    };
    std::vector<SurfaceId> SurfaceIds() const;         // in order of creation, closed ones included
    SurfaceState Surface(SurfaceId id) const;          // an unknown id: all zero, closed
    uint32_t Pixel(SurfaceId id, int x, int y) const;  // last presented, 0xAARRGGBB; 0 outside
    bool WritePng(SurfaceId id, const std::string& path) const;
    int PresentCount(SurfaceId id) const;

    // Input, delivered to the surface's listener (only while shown and open).
    void PointerEnter(SurfaceId id, float x, float y);
    void PointerMove(SurfaceId id, float x, float y);
    void PointerLeave(SurfaceId id);
    // Returns the press's stamp, which an action it causes carries back.
    uint32_t Click(SurfaceId id, float x, float y, int button = 1);
    // The desktop gives the surface another size than the kit asked for (as
    // a window manager may), and tells its listener.
    void ImposeSize(SurfaceId id, int width, int height);
    void Expose(SurfaceId id);
    void RequestClose(SurfaceId id);

    // Time.
    void AdvanceClock(int64_t micros);  // then wakes every loop
    bool WaitUntilIdle(double timeoutSeconds = 10.0);
    // Forgets teams (but the own one), windows, surfaces, actions and the
    // font; the clock goes back to 0. Only while no application runs.
    void Reset();
    // For tests: every looper thread quits without being asked; returns once
    // each has ended and its looper object was destroyed.
    void EndAllLoops();

    // Desktop: both halves are this object.
    WindowListSource& Windows() override { return *this; }
    SurfaceHost& Surfaces() override { return *this; }

    // WindowListSource.
    int32_t OwnTeam() override;
    std::optional<int32_t> ActiveTeam() override;
    std::optional<std::string> ExecutableOf(int32_t team) override;
    void SetRosterListener(RosterListener* listener) override;
    std::vector<int32_t> TokensOf(int32_t team) override;
    std::optional<WindowDescription> Describe(int32_t token) override;
    bool ExecutableInto(int32_t team, std::string* path) override;
    void TokensInto(int32_t team, std::vector<int32_t>* tokens) override;
    bool DescribeInto(int32_t token, WindowDescription* described) override;
    void BringToFront(int32_t token, const ActionCause& cause) override;
    void Minimize(int32_t token, const ActionCause& cause) override;
    std::optional<AppIdentity> IdentityOf(int32_t team) override;
    std::optional<ArgbImage> IconFor(int32_t team) override;

    // SurfaceHost.
    SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) override;
    void ShowSurface(SurfaceId id) override;
    void ResizeSurface(SurfaceId id, int width, int height) override;
    void CloseSurface(SurfaceId id) override;
    void Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                 PixelRect area) override;
    FontSpec DefaultFont() override;

    // The clock.
    bool ManualClock() override { return true; }
    int64_t NowMicros() override { return clock_.load(); }

    static constexpr const char* kOwnExecutable = "/apps/trelin";

private:
    struct Window {
        int32_t team;
        std::string title;
        uint32_t type;
        bool hidden;
        bool minimized;
        bool vanishing = false;
    };
    struct Surf {
        SurfaceState state;
        SurfaceListener* listener = nullptr;
        std::vector<uint32_t> pixels;  // state.width * state.height
        int presents = 0;
        int inFlight = 0;  // listener calls being made right now
    };
    // Tells the surface's listener (only while shown and open), unlocked;
    // `tell` gets the listener and the surface's whole area.
    void Deliver(SurfaceId id, const std::function<void(SurfaceListener&, PixelRect)>& tell);
    static void ResizeLocked(Surf& s, int width, int height);
    void MakeOwnTeamLocked();
    void Tell(std::optional<int32_t> team);  // the roster listener, unlocked

    mutable std::mutex mutex_;
    std::condition_variable inFlightDone_;
    std::atomic<int64_t> clock_{0};
    RosterListener* rosterListener_ = nullptr;
    int32_t ownTeam_ = 0;
    int32_t nextTeam_ = 100;  // never reused, not even after Reset
    int32_t nextToken_ = 1000;
    uint32_t nextPressTime_ = 1;
    SurfaceId nextSurface_ = 1;
    std::map<int32_t, std::string> teams_;                   // team -> executable path
    std::map<std::string, std::optional<ArgbImage>> icons_;  // by executable path
    std::map<int32_t, AppIdentity> identities_;
    std::map<int32_t, std::optional<ArgbImage>> teamIcons_;
    std::map<int32_t, Window> windows_;
    std::vector<int32_t> stacking_;  // front to back
    // Each team's windows front to back, made again at the first question
    // after the stacking changed, so that a steady pulse copies one list.
    std::unordered_map<int32_t, std::vector<int32_t>> teamOrder_;
    bool teamOrderStale_ = true;
    std::optional<int32_t> active_;
    std::vector<Action> actions_;
    std::function<void(int32_t)> afterBringToFront_;
    std::map<SurfaceId, Surf> surfaces_;
    std::vector<SurfaceId> surfaceOrder_;
    FontSpec font_;
};

// The instance the kit runs on (made on first use through TheDesktop()).
SimDesktop& Sim();

}  // namespace platform::sim
