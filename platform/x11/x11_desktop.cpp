// The X11 desktop's connection, its start and its event thread: what the
// server sends becomes marks of what to read again (mirror.cpp) or surface
// events (surfaces.cpp).
//
// X errors that are normal races, and therefore dropped without a word:
//  - BadWindow / BadDrawable: a client window vanished between its listing and
//    our request (SelectInput, GetProperty, GetWindowAttributes, PutImage);
//  - BadMatch: a client message or configure on a window the WM just unmapped;
//  - BadAtom: never from our own interned atoms, but a client-set property may
//    name one that is freed when its owner quits;
//  - BadValue from X-Resource: the client id query on a window that is gone.
#include "x11_desktop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "mirror.h"
#include "screen_claim.h"

namespace platform::x11 {

// ---- connection and start

std::unique_ptr<X11Desktop> X11Desktop::Connect(const char* display, std::string* error) {
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(display, &screen);
    if (const int failed = conn ? xcb_connection_has_error(conn) : XCB_CONN_ERROR) {
        if (conn)
            xcb_disconnect(conn);
        // What the user can act on: a mistyped name, a screen the server lacks,
        // or no server (or one that refuses us) there.
        if (error) {
            if (failed == XCB_CONN_CLOSED_PARSE_ERR)
                *error = "not an X display name";
            else if (failed == XCB_CONN_CLOSED_INVALID_SCREEN)
                *error = "the X server has no such screen";
            else if (failed == XCB_CONN_ERROR)
                *error = "no X server answered there, or it refused the connection";
            else
                *error = "the connection failed, xcb error " + std::to_string(failed);
        }
        return nullptr;
    }
    std::unique_ptr<X11Desktop> desktop(new X11Desktop(conn, screen));
    if (!desktop->Start()) {
        if (error)
            *error = "the X server did not answer at start";
        return nullptr;
    }
    return desktop;
}

X11Desktop::X11Desktop(xcb_connection_t* conn, int screenNumber) : conn_(conn) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        screen_ = it.data;
        root_ = screen_->root;
    }
}

bool X11Desktop::Start() {
    if (!screen_)
        return false;
    uint64_t interned = 0;
    if (!InternAtoms(conn_, atoms_, &interned))
        return false;
    requests_ += interned;
    typeAtoms_.normal = atoms_._NET_WM_WINDOW_TYPE_NORMAL;
    typeAtoms_.dialog = atoms_._NET_WM_WINDOW_TYPE_DIALOG;
    typeAtoms_.others = {atoms_._NET_WM_WINDOW_TYPE_UTILITY,       atoms_._NET_WM_WINDOW_TYPE_DESKTOP,
                         atoms_._NET_WM_WINDOW_TYPE_DOCK,          atoms_._NET_WM_WINDOW_TYPE_TOOLBAR,
                         atoms_._NET_WM_WINDOW_TYPE_MENU,          atoms_._NET_WM_WINDOW_TYPE_SPLASH,
                         atoms_._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, atoms_._NET_WM_WINDOW_TYPE_POPUP_MENU,
                         atoms_._NET_WM_WINDOW_TYPE_TOOLTIP,       atoms_._NET_WM_WINDOW_TYPE_NOTIFICATION,
                         atoms_._NET_WM_WINDOW_TYPE_COMBO,         atoms_._NET_WM_WINDOW_TYPE_DND};

    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        hostName_ = host;

    ++requests_;  // QueryExtension
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(conn_, &xcb_res_id);
    if (res && res->present) {
        ++requests_;
        auto version = Answer(xcb_res_query_version_reply, xcb_res_query_version(conn_, 1, 2));
        hasRes_ = version && (version->server_major > 1 || version->server_minor >= 2);
    }
    ++requests_;  // BigRequests enable, the first time
    maxRequestBytes_ = xcb_get_maximum_request_length(conn_) * 4u;

    ++requests_;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &kRootEvents);
    {
        std::lock_guard lock(mutex_);
        ownTeam_ = teams_.ForProcess(getpid());
    }
    Refresh();
    if (xcb_connection_has_error(conn_))
        return false;

    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return false;
    events_ = std::thread([this] { EventLoop(); });
    return true;
}

void X11Desktop::Ending() {
    ReleaseScreenClaim();
}

X11Desktop::~X11Desktop() {
    stop_ = true;
    Wake();
    if (events_.joinable())
        events_.join();
    std::vector<SurfaceId> open;
    {
        std::lock_guard lock(surfaceMutex_);
        for (const auto& entry : surfaces_)
            open.push_back(entry.first);
    }
    for (SurfaceId id : open)
        CloseSurface(id);
    if (wakeFd_ >= 0)
        close(wakeFd_);
    xcb_disconnect(conn_);
}

void X11Desktop::Wake() {
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

// Sends what is buffered. A thread other than the event thread may have read
// events into XCB's queue while writing, so the event thread is woken to look.
void X11Desktop::Flush() {
    xcb_flush(conn_);
    if (std::this_thread::get_id() != eventThreadId_)
        Wake();
}

void X11Desktop::CheckConnection() {
    if (xcb_connection_has_error(conn_))
        DesktopLost("the X server closed the connection");
}

xcb_get_property_cookie_t X11Desktop::AskProperty(xcb_window_t window, xcb_atom_t property,
                                                  uint32_t longLength) {
    ++requests_;
    return xcb_get_property(conn_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength);
}

void X11Desktop::TakeBackMinimise(xcb_window_t window) {
    {
        std::lock_guard lock(mutex_);
        if (!ownWindows_.count(window))
            return;
    }
    // Our window minimised anyway (a manager that offers it whatever the
    // Motif hints say): mapped again, which brings an iconic window back.
    const std::optional<uint32_t> state =
        DecodeWmState(RawOf(Answer(xcb_get_property_reply, AskProperty(window, atoms_.WM_STATE, 2)).get()),
                      atoms_.WM_STATE);
    if (state != 3u)  // IconicState
        return;
    ++requests_;
    xcb_map_window(conn_, window);
    Flush();
}

bool X11Desktop::OursHoldsActivation() {
    // Asked now, not read from the mirror: by the time a hand-back is due the
    // user may have moved on to another window, and a late hand-back would
    // take that back.
    ++requests_;
    auto focusCookie = xcb_get_input_focus(conn_);
    auto activeCookie = AskProperty(root_, atoms_._NET_ACTIVE_WINDOW, 1);
    auto focus = Answer(xcb_get_input_focus_reply, focusCookie);
    const std::optional<uint32_t> active =
        DecodeWindow(RawOf(Answer(xcb_get_property_reply, activeCookie).get()));
    std::vector<xcb_window_t> own;
    {
        std::lock_guard lock(mutex_);
        if ((focus && ownWindows_.count(focus->focus)) || (active && ownWindows_.count(*active)))
            return true;
        own.assign(ownWindows_.begin(), ownWindows_.end());
    }
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == root_)
        return false;
    // The frame a manager draws around one of ours (mutter focuses it on a
    // click on a window that takes no input) holds it for us too.
    for (xcb_window_t window : own) {
        for (int depth = 0; depth < kFrameDepth && window != root_; ++depth) {
            ++requests_;
            auto tree = Answer(xcb_query_tree_reply, xcb_query_tree(conn_, window));
            if (!tree)
                break;
            window = tree->parent;
            if (window == focus->focus)
                return true;
        }
    }
    return false;
}

// ---- the event thread

void X11Desktop::EventLoop() {
    eventThreadId_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "x11 events");
    const int xfd = xcb_get_file_descriptor(conn_);
    while (!stop_) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            HandleEvent(event);
            free(event);
        }
        CheckConnection();
        Refresh();
        freed_.Count(clients_.size());
        // Refresh's replies may have queued more events: take those before blocking.
        if (xcb_generic_event_t* event = xcb_poll_for_queued_event(conn_)) {
            HandleEvent(event);
            free(event);
            continue;
        }
        if (managerChanged_) {
            managerChanged_ = false;
            RecheckSizesSoon();
        }
        const std::optional<std::chrono::milliseconds> recheck = RecheckSizes();
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // Every other thread wakes us after it talks to the server, so the
        // timeout is a safety net only (or the next size check while a
        // window manager comes or goes). It is long because an idle desktop
        // should cost no wake-ups: a lost wake-up costs at most this.
        const int timeout =
            recheck ? static_cast<int>(std::clamp<int64_t>(recheck->count(), 0, 10000)) : 10000;
        (void)poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
        }
    }
}

void X11Desktop::HandleEvent(xcb_generic_event_t* event) {
    const uint8_t kind = event->response_type & 0x7F;
    switch (kind) {
        case 0:  // an error from a request without a reply: a normal race (see above)
            ++errorsAbsorbed_;
            return;
        case XCB_PROPERTY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            NoteServerTime(e->time);
            if (e->atom == atoms_._TRELIN_TIME) {  // the time AskServerTime asked for
                handBackDue_ = true;
                return;
            }
            if (e->window == root_) {
                if (e->atom == atoms_._NET_CLIENT_LIST || e->atom == atoms_._NET_CLIENT_LIST_STACKING)
                    rootListsDirty_ = true;
                else if (e->atom == atoms_._NET_ACTIVE_WINDOW)
                    activeDirty_ = true;
                else if (e->atom == atoms_._NET_SUPPORTED || e->atom == atoms_._NET_SUPPORTING_WM_CHECK)
                    supportedDirty_ = managerChanged_ = true;
                else if (e->atom == atoms_.RESOURCE_MANAGER)
                    resourcesDirty_ = true;
                return;
            }
            if (e->atom == atoms_.WM_STATE && e->state == XCB_PROPERTY_NEW_VALUE)
                TakeBackMinimise(e->window);
            if (e->atom == atoms_._NET_WM_STATE && e->state == XCB_PROPERTY_NEW_VALUE)
                WithdrawAttention(e->window);
            if (e->atom == atoms_._NET_FRAME_EXTENTS && e->state == XCB_PROPERTY_NEW_VALUE)
                FrameChanged(e->window);
            if (!clients_.count(e->window))
                return;
            if (const uint32_t bit = ClientPropertyBitOf(atoms_, e->atom))
                dirtyClients_[e->window] |= bit;
            return;
        }
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (clients_.count(e->window))
                dirtyClients_[e->window] |= kClientMapState;
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (clients_.count(e->window))
                dirtyClients_[e->window] |= kClientMapState;
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (clients_.count(e->window)) {
                std::lock_guard lock(mutex_);
                clients_.erase(e->window);
                TeamOrderChanged();
                dirtyClients_.erase(e->window);
                ++generation_;
                changed_.notify_all();
            }
            HandleSurfaceEvent(event);
            return;
        }
        default:
            HandleSurfaceEvent(event);
            return;
    }
}

}  // namespace platform::x11
