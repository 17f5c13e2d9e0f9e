// The X11 desktop's mirror of the clients.
//
// The mirror holds, per client of _NET_CLIENT_LIST / _NET_CLIENT_LIST_STACKING,
// what the window list needs (team, type, state, title, icon): the client
// properties of the table in client_properties.h, the map state and the
// owner's pid. Property and structure events mark what changed; the event
// thread then reads exactly that, all requests first and all replies after,
// and publishes the result under mutex_. TokensOf and Describe
// (window_list.cpp) only read the mirror.
#include <algorithm>
#include <climits>

#include "mirror.h"

namespace platform::x11 {
namespace {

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
        TeamOrderChanged();
        listed_.assign(clientList_.begin(), clientList_.end());
        listed_.insert(listed_.end(), stacking_.begin(), stacking_.end());
        std::sort(listed_.begin(), listed_.end());
        listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (!Listed(it->first)) {
                dirtyClients_.erase(it->first);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
        for (xcb_window_t w : listed_) {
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
    for (ClientRead& r : reads) {
        auto found = clients_.find(r.window);
        if (r.gone || !Listed(r.window)) {
            if (found != clients_.end()) {
                clients_.erase(found);
                TeamOrderChanged();
            }
        } else if (found != clients_.end()) {
            const int32_t team = found->second->team;
            MergeClient(r, *found->second);
            if (found->second->team != team)
                TeamOrderChanged();
            else
                ClientMerged(r.window, *found->second);
        } else if (r.what & kClientSelect) {  // else dropped meanwhile; a full read will come
            MergeClient(r, *clients_.emplace(r.window, std::make_unique<Client>()).first->second);
            TeamOrderChanged();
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
        if (ownWindows_.count(rootActive_)) {
            handBackDue_ = true;
        } else if (rootActive_ && !(frontAsked_ && rootActive_ == frontPrevious_)) {
            // The window a bring-to-front left stays behind it: naming that
            // one again before the manager has answered is a reading from
            // before the request, or the answer to a hand-back sent before
            // it, and a hand-back must not take the click's window away.
            handBackTarget_ = rootActive_;
            frontAsked_ = 0;
        }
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
    if (xcb_window_t& last = lastActiveOfTeam_[team]; last != rootActive_) {
        last = rootActive_;
        TeamOrderChanged();
    }
    if (lastActiveTeam_ != team) {
        lastActiveTeam_ = team;
        *notify = team;
    }
}

}  // namespace platform::x11
