// The X11 desktop's connection, event thread and mirror of the clients.
//
// The mirror holds, per client of _NET_CLIENT_LIST / _NET_CLIENT_LIST_STACKING,
// what the window list needs (team, type, state, title, icon): the client
// properties of the table in client_properties.h, the map state and the
// owner's pid. Property and structure events mark what changed; the event
// thread then reads exactly that, all requests first and all replies after,
// and publishes the result under mutex_. TokensOf and Describe only read the
// mirror.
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

#include <xcb/res.h>

#include "icons.h"
#include "xdg.h"

namespace platform::x11 {

namespace {

constexpr uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

RawProperty RawOf(const xcb_get_property_reply_t* reply) {
    if (!reply)
        return {};
    return {xcb_get_property_value(reply), static_cast<size_t>(xcb_get_property_value_length(reply)),
            reply->type, reply->format};
}

// The pid X-Resource gives for the client owning a window, when it knows one.
std::optional<uint32_t> LocalPid(const xcb_res_query_client_ids_reply_t* ids) {
    if (!ids)
        return std::nullopt;
    std::optional<uint32_t> pid;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it)) {
        const auto& [clientId, valueLength] = *it.data;
        if ((clientId.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            const uint32_t value = *xcb_res_client_id_value_value(it.data);
            if (value > 0 && value < static_cast<uint32_t>(INT_MAX))
                pid = value;
        }
    }
    return pid;
}

}  // namespace

struct X11Desktop::Client {
    int32_t team = -1;
    std::optional<uint32_t> resPid;  // X-Resource's pid of the owning client
    bool viewable = true;
    ClientValues values;
    std::string title;  // values.Title(), kept for Describe

    bool Withdrawn() const { return values.wmState ? *values.wmState == kWithdrawnState : !viewable; }
    bool Minimized() const {
        return values.netState.hidden || (values.wmState && *values.wmState == kIconicState);
    }
};

// One batch read of one client: cookies while in flight, decoded values after.
struct X11Desktop::ClientRead {
    xcb_window_t window = 0;
    uint32_t what = 0;
    bool gone = false;

    xcb_get_window_attributes_cookie_t attributes{};
    xcb_res_query_client_ids_cookie_t res{};
    std::vector<xcb_get_property_cookie_t> properties;  // one per table entry, when asked

    std::optional<uint32_t> resPid;
    bool viewable = false;
    ClientValues values;
};

// ---- connection and start

std::unique_ptr<X11Desktop> X11Desktop::Connect(const char* display, std::string* error) {
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(display, &screen);
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        if (error)
            *error = "cannot open display";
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
    std::lock_guard lock(mutex_);
    return (focus && ownWindows_.count(focus->focus)) || (active && ownWindows_.count(*active));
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

void X11Desktop::Refresh() {
    if (rootListsDirty_ || activeDirty_ || supportedDirty_ || resourcesDirty_) {
        ReadRoot(rootListsDirty_, activeDirty_, supportedDirty_, resourcesDirty_);
        rootListsDirty_ = activeDirty_ = supportedDirty_ = resourcesDirty_ = false;
    }
    if (!dirtyClients_.empty()) {
        std::map<xcb_window_t, uint32_t> what;
        what.swap(dirtyClients_);
        ReadClients(what);
    }
    std::optional<int32_t> notify;
    Activation activation;
    {
        std::lock_guard lock(mutex_);
        EvaluateActivation(&notify);
        if (notify) {
            activation.team = *notify;
            activation.executable = teams_.ExecutableOf(*notify).value_or("");
        }
    }
    if (notify) {
        std::lock_guard lock(listenerMutex_);
        if (rosterListener_)
            rosterListener_->OnActiveTeamChanged(activation);
    }
    if (handBackDue_) {
        const bool focusToo = handBackFocus_;
        handBackDue_ = handBackFocus_ = false;
        HandBackActivation(focusToo);
    }
}

void X11Desktop::ReadRoot(bool lists, bool active, bool supported, bool resources) {
    xcb_get_property_cookie_t clientList{}, stacking{}, activeCookie{}, supportedCookie{}, resourceCookie{};
    if (lists) {
        clientList = AskProperty(root_, atoms_._NET_CLIENT_LIST, kListUnits);
        stacking = AskProperty(root_, atoms_._NET_CLIENT_LIST_STACKING, kListUnits);
    }
    if (active)
        activeCookie = AskProperty(root_, atoms_._NET_ACTIVE_WINDOW, 1);
    if (supported)
        supportedCookie = AskProperty(root_, atoms_._NET_SUPPORTED, kSupportedUnits);
    if (resources)
        resourceCookie = AskProperty(root_, atoms_.RESOURCE_MANAGER, kResourceUnits);

    auto take = [this](xcb_get_property_cookie_t cookie) { return Answer(xcb_get_property_reply, cookie); };
    std::vector<xcb_window_t> newList, newStacking;
    if (lists) {
        auto a = take(clientList);
        auto b = take(stacking);
        newList = DecodeWindowList(RawOf(a.get()));
        newStacking = DecodeWindowList(RawOf(b.get()));
    }
    std::optional<uint32_t> activeWindow;
    if (active)
        activeWindow = DecodeWindow(RawOf(take(activeCookie).get()));
    std::vector<uint32_t> supportedAtoms;
    bool supportedRead = false;
    if (supported) {
        supportedAtoms = DecodeAtomList(RawOf(take(supportedCookie).get()), kSupportedUnits);
        supportedRead = true;
    }
    std::optional<double> dpi;
    if (resources)
        dpi = DecodeXftDpi(RawOf(take(resourceCookie).get()));

    std::lock_guard lock(mutex_);
    if (lists) {
        clientList_ = std::move(newList);
        stacking_ = std::move(newStacking);
        std::set<xcb_window_t> listed(clientList_.begin(), clientList_.end());
        listed.insert(stacking_.begin(), stacking_.end());
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (!listed.count(it->first)) {
                dirtyClients_.erase(it->first);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
        for (xcb_window_t w : listed) {
            if (!clients_.count(w))
                dirtyClients_[w] = kClientAll;
        }
    }
    if (active)
        rootActive_ = activeWindow.value_or(0);
    if (supportedRead) {
        supportsActivate_ = std::find(supportedAtoms.begin(), supportedAtoms.end(),
                                      atoms_._NET_ACTIVE_WINDOW) != supportedAtoms.end();
    }
    if (resources)
        dpi_ = dpi.value_or(96.0);
    ++generation_;
    changed_.notify_all();
}

void X11Desktop::ReadClients(const std::map<xcb_window_t, uint32_t>& what) {
    std::vector<ClientRead> reads;
    reads.reserve(what.size());
    for (const auto& [window, fields] : what) {  // all requests first...
        ClientRead& r = reads.emplace_back();
        r.window = window;
        r.what = fields;
        AskClient(r);
    }
    for (ClientRead& r : reads)  // ...then every reply
        AnswerClient(r);

    std::lock_guard lock(mutex_);
    std::set<xcb_window_t> listed(clientList_.begin(), clientList_.end());
    listed.insert(stacking_.begin(), stacking_.end());
    for (ClientRead& r : reads) {
        auto found = clients_.find(r.window);
        if (r.gone || !listed.count(r.window)) {
            if (found != clients_.end())
                clients_.erase(found);
        } else if (found != clients_.end()) {
            MergeClient(r, *found->second);
        } else if (r.what & kClientSelect) {  // else dropped meanwhile; a full read will come
            MergeClient(r, *clients_.emplace(r.window, std::make_unique<Client>()).first->second);
        }
    }
    ++generation_;
    changed_.notify_all();
}

void X11Desktop::AskClient(ClientRead& r) {
    if (r.what & kClientSelect) {
        bool ours = false;
        {
            std::lock_guard lock(surfaceMutex_);
            for (const auto& entry : surfaces_)
                ours = ours || entry.second->window == r.window;
        }
        ++requests_;
        xcb_change_window_attributes(conn_, r.window, XCB_CW_EVENT_MASK,
                                     ours ? &kSurfaceEvents : &kClientEvents);
        if (hasRes_) {
            xcb_res_client_id_spec_t clientId{r.window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            ++requests_;
            r.res = xcb_res_query_client_ids(conn_, 1, &clientId);
        }
    }
    if (r.what & (kClientSelect | kClientMapState)) {
        ++requests_;
        r.attributes = xcb_get_window_attributes(conn_, r.window);
    }
    const std::span<const ClientProperty> table = ClientProperties();
    r.properties.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        if (r.what & ClientPropertyBit(i))
            r.properties[i] = AskProperty(r.window, table[i].Atom(atoms_), table[i].units);
    }
}

// An error on the attributes or on a property means the window is gone.
void X11Desktop::AnswerClient(ClientRead& r) {
    if ((r.what & kClientSelect) && hasRes_)
        r.resPid = LocalPid(Answer(xcb_res_query_client_ids_reply, r.res).get());
    if (r.what & (kClientSelect | kClientMapState)) {
        auto attributes = Answer(xcb_get_window_attributes_reply, r.attributes, &r.gone);
        r.gone = r.gone || !attributes;
        r.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    const std::span<const ClientProperty> table = ClientProperties();
    const DecodeContext context{atoms_, typeAtoms_};
    for (size_t i = 0; i < table.size(); ++i) {
        if (r.what & ClientPropertyBit(i))
            table[i].decode(context, RawOf(Answer(xcb_get_property_reply, r.properties[i], &r.gone).get()),
                            r.values);
    }
}

void X11Desktop::MergeClient(ClientRead& r, Client& c) {
    bool identity = false;
    if (r.what & kClientSelect) {
        c.resPid = r.resPid;
        identity = true;
    }
    if (r.what & (kClientSelect | kClientMapState))
        c.viewable = r.viewable;
    const std::span<const ClientProperty> table = ClientProperties();
    for (size_t i = 0; i < table.size(); ++i) {
        if (r.what & ClientPropertyBit(i)) {
            table[i].take(r.values, c.values);
            identity = identity || table[i].identity;
        }
    }
    c.title = c.values.Title();
    if (identity) {
        c.team = TeamForClient(r.window, c);
        teams_.NoteClassName(c.team, c.values.className);
    }
}

int32_t X11Desktop::TeamForClient(xcb_window_t window, const Client& c) {
    if (c.resPid)
        return teams_.ForProcess(static_cast<pid_t>(*c.resPid));
    // _NET_WM_PID is only a claim: believed only for a client on this host.
    const std::optional<uint32_t>& netPid = c.values.netPid;
    if (netPid && *netPid > 0 && *netPid < static_cast<uint32_t>(INT_MAX) && c.values.machine &&
        *c.values.machine == hostName_)
        return teams_.ForProcess(static_cast<pid_t>(*netPid));
    const uint32_t mask = xcb_get_setup(conn_)->resource_id_mask;
    return teams_.ForConnection(window & ~mask);
}

void X11Desktop::EvaluateActivation(std::optional<int32_t>* notify) {
    if (rootActive_ != activeEvaluated_) {
        activeEvaluated_ = rootActive_;
        // One of our own windows made active (a window manager whose focus
        // follows the mouse, or that activates what is clicked): no
        // application changed, and the activation goes back where it was.
        if (ownWindows_.count(rootActive_))
            handBackDue_ = true;
        else if (rootActive_)
            handBackTarget_ = rootActive_;
    }
    // A _NET_ACTIVE_WINDOW naming a window that is not a client is ignored.
    auto found = clients_.find(rootActive_);
    if (found == clients_.end())
        return;
    const int32_t team = found->second->team;
    // Nor is this program ever the application being worked in.
    if (team == ownTeam_)
        return;
    activeClient_ = rootActive_;
    lastActiveOfTeam_[team] = rootActive_;
    if (lastActiveTeam_ != team) {
        lastActiveTeam_ = team;
        *notify = team;
    }
}

// ---- roster and window list, from the mirror

int32_t X11Desktop::OwnTeam() {
    std::lock_guard lock(mutex_);
    return ownTeam_;
}

std::optional<int32_t> X11Desktop::ActiveTeam() {
    std::lock_guard lock(mutex_);
    return lastActiveTeam_;
}

std::optional<std::string> X11Desktop::ExecutableOf(int32_t team) {
    std::lock_guard lock(mutex_);
    return teams_.ExecutableOf(team);
}

bool X11Desktop::ExecutableInto(int32_t team, std::string* path) {
    std::lock_guard lock(mutex_);
    const std::string* found = teams_.ExecutablePath(team);
    if (found)
        path->assign(*found);
    return found != nullptr;
}

void X11Desktop::SetRosterListener(RosterListener* listener) {
    std::lock_guard lock(listenerMutex_);
    rosterListener_ = listener;
}

std::vector<int32_t> X11Desktop::TokensOf(int32_t team) {
    std::vector<int32_t> tokens;
    TokensInto(team, &tokens);
    return tokens;
}

void X11Desktop::TokensInto(int32_t team, std::vector<int32_t>* tokens) {
    std::lock_guard lock(mutex_);
    tokens->clear();
    // The stacking list runs bottom to top; without one, the client list will do.
    const std::vector<xcb_window_t>& order = stacking_.empty() ? clientList_ : stacking_;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = clients_.find(*it);
        if (found != clients_.end() && found->second->team == team)
            tokens->push_back(static_cast<int32_t>(*it));
    }
    // The team's last activated window comes first, wherever the window
    // manager's stacking list (which may lag behind) puts it.
    if (auto last = lastActiveOfTeam_.find(team); last != lastActiveOfTeam_.end()) {
        auto at = std::find(tokens->begin(), tokens->end(), static_cast<int32_t>(last->second));
        if (at != tokens->end())
            std::rotate(tokens->begin(), at, at + 1);
    }
}

std::optional<WindowDescription> X11Desktop::Describe(int32_t token) {
    WindowDescription described;
    if (!DescribeInto(token, &described))
        return std::nullopt;
    return described;
}

bool X11Desktop::DescribeInto(int32_t token, WindowDescription* described) {
    std::lock_guard lock(mutex_);
    auto found = clients_.find(static_cast<xcb_window_t>(token));
    if (found == clients_.end())
        return false;
    const Client& c = *found->second;
    described->team = c.team;
    described->token = token;
    described->type = c.values.type;
    described->showHideLevel = (c.Withdrawn() || c.values.netState.skipTaskbar) ? 1 : 0;
    described->minimized = c.Minimized();
    described->title.assign(c.title);
    return true;
}

void X11Desktop::SendToManager(xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), message.data.data32);
    ++requests_;
    xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

void X11Desktop::BringToFront(int32_t token, const ActionCause& cause) {
    const auto window = static_cast<xcb_window_t>(token);
    std::lock_guard activation(activationMutex_);
    {
        std::lock_guard lock(mutex_);
        handBackTarget_ = window;
    }
    SendActivation(window, cause.time, SurfaceWindow(cause.surface));  // the press that asked for it
}

void X11Desktop::Minimize(int32_t token, const ActionCause&) {
    SendToManager(static_cast<xcb_window_t>(token), atoms_.WM_CHANGE_STATE, {kIconicState});
    Flush();
}

std::vector<xcb_window_t> X11Desktop::IconWindowsOf(const std::string& executable) {
    // The teams running `executable`, the one activated last first.
    std::vector<int32_t> teams;
    if (lastActiveTeam_ && teams_.ExecutableOf(*lastActiveTeam_) == executable)
        teams.push_back(*lastActiveTeam_);
    const std::vector<xcb_window_t>& order = stacking_.empty() ? clientList_ : stacking_;
    std::vector<xcb_window_t> windows;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = clients_.find(*it);
        if (found == clients_.end())
            continue;
        const int32_t team = found->second->team;
        if (std::find(teams.begin(), teams.end(), team) == teams.end()) {
            if (teams_.ExecutableOf(team) != executable)
                continue;
            teams.push_back(team);
        }
        windows.push_back(*it);
    }
    // Each team's activated window before its others, the first team first.
    std::stable_sort(windows.begin(), windows.end(), [&](xcb_window_t a, xcb_window_t b) {
        auto rank = [&](xcb_window_t w) {
            const int32_t team = clients_.at(w)->team;
            const size_t index =
                static_cast<size_t>(std::find(teams.begin(), teams.end(), team) - teams.begin());
            auto last = lastActiveOfTeam_.find(team);
            return 2 * index + (last != lastActiveOfTeam_.end() && last->second == w ? 0 : 1);
        };
        return rank(a) < rank(b);
    });
    return windows;
}

std::optional<ArgbImage> X11Desktop::IconFor(const std::string& executable) {
    // The window that was activated: its _NET_WM_ICON, else its WM_HINTS
    // pixmap; else another window's _NET_WM_ICON; else the theme.
    xcb_window_t activated = 0;
    std::string className;
    std::optional<ArgbImage> other;
    {
        std::lock_guard lock(mutex_);
        for (xcb_window_t window : IconWindowsOf(executable)) {
            const Client& c = *clients_.at(window);
            if (!activated) {
                activated = window;
                className = c.values.className;
            }
            if (!c.values.icon || other)
                continue;
            ArgbImage image;
            image.width = static_cast<int>(c.values.icon->width);
            image.height = static_cast<int>(c.values.icon->height);
            image.pixels = c.values.icon->pixels;
            if (window == activated)
                return image;
            other = std::move(image);
        }
    }
    if (activated) {
        auto hints = Answer(xcb_get_property_reply, AskProperty(activated, XCB_ATOM_WM_HINTS, kSmallUnits));
        if (auto pixmaps = PixmapIconFromHints(hints.get()))
            if (auto drawn = ReadPixmapIcon(conn_, screen_, *pixmaps, {&requests_, &errorsAbsorbed_}))
                return drawn;
    }
    if (other)
        return other;
    if (auto themed = xdg::AppIcon({className, className, executable}))
        return themed;
    return xdg::GenericIcon();
}

FontSpec X11Desktop::DefaultFont() {
    FontSpec fontSpec;
    fontSpec.family = "sans-serif";
    fontSpec.sizePoints = 8.0;
    std::lock_guard lock(mutex_);
    fontSpec.dpi = dpi_;
    return fontSpec;
}

std::optional<ClientValues> X11Desktop::MirroredValues(uint32_t window) {
    std::lock_guard lock(mutex_);
    auto found = clients_.find(window);
    if (found == clients_.end())
        return std::nullopt;
    return found->second->values;
}

uint64_t X11Desktop::MirrorGeneration() {
    std::lock_guard lock(mutex_);
    return generation_;
}

uint64_t X11Desktop::WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
    return generation_;
}

}  // namespace platform::x11
