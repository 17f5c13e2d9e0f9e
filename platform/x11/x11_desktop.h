// The X11 desktop: the seam of desktop.h over XCB on any EWMH window manager.
//
// What it implements:
//  [x] roster: teams by X-Resource pid, else _NET_WM_PID on this host, else
//      one team per X client connection; ids never reused in a run
//  [x] activation notices from the root's _NET_ACTIVE_WINDOW (clients only)
//  [x] window list from _NET_CLIENT_LIST_STACKING, top of the stack first,
//      served from a mirror fed by events: no X request in steady state
//  [x] titles, types, states and icons: the client properties of the table in
//      client_properties.h, through the decoders in decode.h
//  [x] bring to front (_NET_ACTIVE_WINDOW message, else map + raise), minimise
//  [x] each team's application: its WM_CLASS class, the desktop entry found
//      for it, /proc/PID/exe (identity.cpp)
//  [x] icons of the team's activated window: _NET_WM_ICON, else WM_HINTS'
//      icon pixmap and mask; else the icon theme (xdg.h); else a generic icon
//  [x] surfaces: one utility top-level window each, painted with PutImage;
//      never the focus nor the active window (given back when a window
//      manager makes it so), their size the kit's (taken back when imposed)
//  [x] default font at Xft.dpi; a dead connection ends the process
//
// What it does not do:
//  [ ] look, feel and flags the kit passes: every surface is made as the
//      program's one floating window (surfaces.cpp)
//  [ ] several screens: only the display's default screen is served, and its
//      monitors are one area (the kit places the window)
//  [ ] workspaces: _NET_WM_DESKTOP is not read; windows on every workspace
//      are listed
//  [ ] keyboard input and focus; pointer buttons beyond 1-3, wheel turns
//  [ ] mirror a client property outside the table of client_properties.h:
//      icon names, urgency and transient-for are not read (a dialog is known
//      by its window type), WM_HINTS only when an icon is asked for
//  [ ] XSettings, startup notification, session management, drag and drop
//
// Files: x11_desktop.cpp (connection, event thread), mirror.cpp (reading
// clients into the mirror), window_list.cpp (answers from the mirror, window
// actions), identity.cpp (applications, icons), surfaces.cpp, activation.cpp.
//
// Threads: one event thread owns the connection's input and the mirror's
// writes; any kit thread may read the mirror (under mutex_) or send requests
// (XCB is thread-safe). Error policy: results, never exceptions; an X error
// on a client window means "the window is gone".
#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "atoms.h"
#include "client_properties.h"
#include "decode.h"
#include "desktop.h"
#include "memory_return.h"
#include "replies.h"
#include "teams.h"

namespace platform::x11 {

// Both halves of a desktop in one object: the window list and the surfaces
// share the connection, its event thread and the mirror.
class X11Desktop final : public Desktop, public WindowListSource, public SurfaceHost {
public:
    // Connects to `display` (null: $DISPLAY). Null when there is no server to
    // talk to; `error` then says why in a few words.
    static std::unique_ptr<X11Desktop> Connect(const char* display, std::string* error);
    ~X11Desktop() override;

    WindowListSource& Windows() override { return *this; }
    SurfaceHost& Surfaces() override { return *this; }
    // Gives the screen's claim up, so that a trelin started now does not
    // find it still held while this process finishes ending.
    void Ending() override;

    // WindowListSource (window_list.cpp, identity.cpp).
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

    // The team's WM_CLASS class, the entry found for it, /proc/PID/exe and
    // that executable's leaf as the name.
    std::optional<AppIdentity> IdentityOf(int32_t team) override;
    std::optional<ArgbImage> IconFor(int32_t team) override;

    // SurfaceHost (surfaces.cpp).
    SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) override;
    void ShowSurface(SurfaceId id) override;
    void ResizeSurface(SurfaceId id, int width, int height) override;
    void CloseSurface(SurfaceId id) override;
    void Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                 PixelRect area) override;

    FontSpec DefaultFont() override;

    // For tests and benchmarks. Every X request this desktop has sent.
    uint64_t RequestCount() const { return requests_.load(); }
    // X errors the desktop took as normal races (a window gone between two
    // requests) and dropped: the soak reports them.
    uint64_t ErrorsAbsorbed() const { return errorsAbsorbed_.load(); }
    // A number that grows whenever the mirror changes; WaitForMirror blocks
    // until it passes `seen` or `timeout` runs out, and returns the new value.
    uint64_t MirrorGeneration();
    uint64_t WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout);
    // The X window of a surface (0 when unknown).
    uint32_t SurfaceWindow(SurfaceId id);
    // What the mirror holds of a client window's properties (nothing when the
    // window is not a client it mirrors).
    std::optional<ClientValues> MirroredValues(uint32_t window);

    // What a surface listens to. Event masks are per connection and window, so
    // the mirror selecting on our own surface (a client too) must keep these.
    static constexpr uint32_t kSurfaceEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_ENTER_WINDOW |
                                               XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION |
                                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;

private:
    struct Client;
    struct ClientRead;
    struct Surface {
        xcb_window_t window = 0;
        xcb_gcontext_t gc = 0;
        SurfaceListener* listener = nullptr;
        int x = 0;
        int y = 0;
        int width = 0;  // as last asked for, or as last given
        int height = 0;
        uint32_t resizeSequence = 0;  // of the latest resize request
        int realWidth = 0;            // as the server last told (ConfigureNotify)
        int realHeight = 0;
        // While the window manager comes or goes: when the size is next
        // checked against the server's, and how many checks were made.
        std::optional<std::chrono::steady_clock::time_point> recheckAt;
        int rechecks = 0;
        // Sizes taken back from the window manager in the current second.
        std::chrono::steady_clock::time_point takeBackSecond{};
        int takeBacks = 0;
        int refusals = 0;       // imposed sizes in a row since the kit's size was last given
        bool unframed = false;  // asked the manager for no frame (SetMotifHints)
        // Sizes asked for since the window last had the kit's size, the
        // latest last (a few at most: the oldest make way).
        std::vector<std::pair<int, int>> asked;
        void Asked() {
            if (asked.size() >= 16)
                asked.erase(asked.begin());
            asked.emplace_back(width, height);
        }
    };

    X11Desktop(xcb_connection_t* conn, int screenNumber);
    bool Start();
    void EventLoop();
    void HandleEvent(xcb_generic_event_t* event);
    void HandleSurfaceEvent(xcb_generic_event_t* event);
    // WM_NORMAL_HINTS: the position asked for at creation, the size fixed.
    void SetSizeHints(const Surface& surface);
    // Asks the server (or the window manager) for the kit's size.
    void AskSize(Surface& surface);
    // Asks for the kit's size again after the window manager imposed another;
    // false (and nothing asked) when it has been asked too often this second.
    bool TakeBackSize(Surface& surface);
    // A window manager comes or goes: requests the one going held are never
    // answered, and the size it gave on its way out may be an old one. The
    // size is checked against the server's a few times over some seconds and
    // asked again while it differs.
    void RecheckSizesSoon();
    // The checks due now; the time until the next one (nothing: none due).
    std::optional<std::chrono::milliseconds> RecheckSizes();
    // Asks the window manager to make `window` the active one (without one
    // that can: maps and raises it), as of X time `time` (0: now), for the
    // press on our window `requestor` (0: none).
    void SendActivation(xcb_window_t window, xcb_timestamp_t time, xcb_window_t requestor);
    // Gives the activation back to the client that had it (and the input
    // focus, when `focusToo` or without a manager that activates).
    void HandBackActivation(bool focusToo);
    // Maps our `window` again when the window manager has minimised it.
    void TakeBackMinimise(xcb_window_t window);
    void WithdrawAttention(xcb_window_t window);
    // Makes a hand-back due once the server's time after now has come back
    // (a property notification on our `window`).
    void AskServerTime(xcb_window_t window);
    void SetMotifHints(const Surface& surface);
    int FrameHeight(const Surface& surface);  // _NET_FRAME_EXTENTS top + bottom, or -1
    bool UnframeIfHeld(Surface& surface);     // surfaceMutex_ held
    void FrameChanged(xcb_window_t window);
    // Whether one of our windows (or a frame around it) has the focus, or
    // one of ours is the active window, now (a round trip or a few).
    bool OursHoldsActivation();
    static constexpr int kFrameDepth = 4;  // how far above ours a frame is looked for
    void NoteServerTime(xcb_timestamp_t time);
    void Refresh();
    void ReadRoot(bool lists, bool active, bool supported, bool resources);
    // Reads what `what` marks of each client, in one batch, into the mirror.
    void ReadClients(const std::map<xcb_window_t, uint32_t>& what);
    void AskClient(ClientRead& read);
    void AnswerClient(ClientRead& read);
    void MergeClient(ClientRead& read, Client& client);  // under mutex_
    void EvaluateActivation(std::optional<int32_t>* notify);
    int32_t TeamForClient(xcb_window_t window, const Client& client);
    void Wake();
    void Flush();
    void CheckConnection();
    // The team's windows whose icons to try, under mutex_: its last
    // activated window first, then the others from the top of the stack.
    std::vector<xcb_window_t> IconWindowsOf(int32_t team);

    // Counted request helpers.
    xcb_get_property_cookie_t AskProperty(xcb_window_t window, xcb_atom_t property, uint32_t longLength);
    // A client message about `window` to the window manager, sent to the root.
    void SendToManager(xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data);

    // The reply to a request, or null. An error is one of the normal races
    // (see x11_desktop.cpp): counted as absorbed, freed, and *failed set.
    template <typename T, typename Cookie>
    Reply<T> Answer(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie,
                    bool* failed = nullptr) {
        return x11::Answer(conn_, reply, cookie, errorsAbsorbed_, failed);
    }

    xcb_connection_t* conn_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    Atoms atoms_;
    WindowTypeAtoms typeAtoms_;
    bool hasRes_ = false;
    std::string hostName_;
    uint32_t maxRequestBytes_ = 256 * 1024;
    std::atomic<uint64_t> requests_{0};
    std::atomic<uint64_t> errorsAbsorbed_{0};

    // The mirror: written by the event thread, read by every thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t generation_ = 0;
    std::unordered_map<xcb_window_t, std::unique_ptr<Client>> clients_;
    FreedMemoryReturn freed_;  // after a burst of clients gone (event thread)
    std::vector<xcb_window_t> clientList_;
    std::vector<xcb_window_t> stacking_;  // bottom to top, as the root lists it
    std::vector<xcb_window_t> listed_;    // both lists' windows, sorted, once each
    bool Listed(xcb_window_t window) const {
        return std::binary_search(listed_.begin(), listed_.end(), window);
    }
    xcb_window_t rootActive_ = 0;    // as the root last said
    xcb_window_t activeClient_ = 0;  // the last client it named
    // Each team's most recently activated client. Some window managers raise
    // and focus a window on activation without publishing the new stacking
    // order, so the active window, not the stacking list, says which window
    // of its team is in front.
    std::map<int32_t, xcb_window_t> lastActiveOfTeam_;
    // Each team's clients front to back (its last activated first), as
    // TokensInto answers; made again at the first question after the lists,
    // a client's team or a team's last activated client changed, so that a
    // steady pulse copies one list instead of walking the stacking order.
    std::unordered_map<int32_t, std::vector<int32_t>> teamOrder_;
    bool teamOrderStale_ = true;
    // The descriptions of the team last listed, in its order: a pulse
    // describes those windows one after another, so each is found at the
    // cursor, side by side in memory, instead of through the clients' table.
    // Made with the list; a merge into one of them brings it up to date.
    std::vector<WindowDescription> briefs_;
    int32_t briefTeam_ = -1;
    bool briefsStale_ = true;
    size_t briefCursor_ = 0;
    void TeamOrderChanged() { teamOrderStale_ = briefsStale_ = true; }
    void BriefOf(const Client& c, int32_t token, WindowDescription* described) const;
    void ClientMerged(xcb_window_t window, const Client& c);
    std::optional<int32_t> lastActiveTeam_;
    bool supportsActivate_ = false;
    // Our own surfaces' windows: never an application change when active.
    std::set<xcb_window_t> ownWindows_;
    // Who gets the activation back when a window manager gives it to one of
    // ours: the client last active or last asked for, whichever came later.
    xcb_window_t handBackTarget_ = 0;
    // The window the latest bring-to-front asked for, until the root names
    // it or another window than the one it replaced (frontPrevious_).
    xcb_window_t frontAsked_ = 0;
    xcb_window_t frontPrevious_ = 0;
    xcb_window_t activeEvaluated_ = 0;  // the root's active window last evaluated
    double dpi_ = 96.0;
    TeamRegistry teams_;
    int32_t ownTeam_ = -1;

    // Owned by the event thread: what the next Refresh must read again.
    bool rootListsDirty_ = true;
    bool activeDirty_ = true;
    bool supportedDirty_ = true;
    // A window manager came or went (our window reparented, the manager's
    // root properties changed): see RecheckSizesSoon.
    bool managerChanged_ = false;
    bool resourcesDirty_ = true;
    std::map<xcb_window_t, uint32_t> dirtyClients_;  // window -> what to read (client_properties.h)
    bool handBackDue_ = false;    // one of ours was made the active window, or took the focus
    bool handBackFocus_ = false;  // one of ours took the focus (the hand-back may wait for a time)

    // Held while an activation request is chosen and sent, so that a hand-back
    // and a click's activation reach the server in the order they were chosen.
    std::mutex activationMutex_;
    std::atomic<uint32_t> lastServerTime_{0};  // the latest X timestamp seen
    uint32_t lastActivationTime_ = 0;          // the newest stamp we sent, under activationMutex_

    std::mutex listenerMutex_;  // held while a roster listener is told
    RosterListener* rosterListener_ = nullptr;

    // Surfaces; surfaceMutex_ is also held while a surface listener is told,
    // so that CloseSurface returning means no further call.
    std::mutex surfaceMutex_;
    std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;
    SurfaceId nextSurface_ = 1;

    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread::id eventThreadId_;
    std::thread events_;
};

}  // namespace platform::x11
