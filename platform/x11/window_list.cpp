// The X11 desktop's window-list source, answered from the mirror: the
// roster, the window lists, the window actions and what tests read of it.
#include <algorithm>

#include "mirror.h"

namespace platform::x11 {

// Answers questions about teams and windows from state held in memory, and sends the requests that
// raise or minimise a window. Reads take mutex_, which the event thread also holds when it changes
// the mirror. TokensInto rebuilds a team's front-to-back order and its descriptions only when they
// are marked stale, then rewinds a cursor; DescribeInto follows that cursor as long as tokens are
// asked for in list order, and otherwise looks the client up. Tokens are X window ids cast to
// int32_t, so they convert back without a table.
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

// On false the caller's string is left as it was; on true assign can reuse its capacity, which
// ExecutableOf's fresh copy cannot.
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
    if (teamOrderStale_) {
        teamOrderStale_ = false;
        // The lists are emptied rather than erased, so their capacity serves the refill.
        for (auto& entry : teamOrder_)
            entry.second.clear();
        // The stacking list runs bottom to top; without one, the client list will do.
        const std::vector<xcb_window_t>& order = stacking_.empty() ? clientList_ : stacking_;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            // A listed window that has no client record is skipped, which is what lets the
            // clients_.at below succeed for each token.
            if (auto found = clients_.find(*it); found != clients_.end())
                teamOrder_[found->second->team].push_back(static_cast<int32_t>(*it));
        }
        // A team's last activated window comes first, wherever the window
        // manager's stacking list (which may lag behind) puts it.
        for (const auto& [owner, window] : lastActiveOfTeam_) {
            auto list = teamOrder_.find(owner);
            if (list == teamOrder_.end())
                continue;
            std::vector<int32_t>& windows = list->second;
            auto at = std::find(windows.begin(), windows.end(), static_cast<int32_t>(window));
            // Moves one window to the front and keeps the order of the rest: {9, 7, 5} with 7 last
            // activated becomes {7, 9, 5}.
            if (at != windows.end())
                std::rotate(windows.begin(), at, at + 1);
        }
        std::erase_if(teamOrder_, [](const auto& entry) { return entry.second.empty(); });
    }
    auto found = teamOrder_.find(team);
    if (found == teamOrder_.end()) {
        tokens->clear();
        return;
    }
    tokens->assign(found->second.begin(), found->second.end());
    // A destroyed client marks both order and briefs stale under mutex_, so tokens taken from the
    // list here still have their client.
    if (briefsStale_ || briefTeam_ != team) {
        briefs_.resize(found->second.size());
        for (size_t i = 0; i < briefs_.size(); ++i) {
            const int32_t token = found->second[i];
            BriefOf(*clients_.at(static_cast<xcb_window_t>(token)), token, &briefs_[i]);
        }
        briefTeam_ = team;
        briefsStale_ = false;
    }
    briefCursor_ = 0;
}

void X11Desktop::BriefOf(const Client& c, int32_t token, WindowDescription* described) const {
    described->team = c.team;
    described->token = token;
    described->type = c.values.type;
    described->showHideLevel = (c.Withdrawn() || c.values.netState.skipTaskbar) ? 1 : 0;
    described->minimized = c.Minimized();
    described->title.assign(c.title);
}

// Works on briefs_ without locking, so mutex_ must already be held. Stale briefs need no update,
// as the next listing makes them again.
void X11Desktop::ClientMerged(xcb_window_t window, const Client& c) {
    if (briefsStale_ || c.team != briefTeam_)
        return;
    for (WindowDescription& brief : briefs_) {
        if (brief.token == static_cast<int32_t>(window)) {
            BriefOf(c, brief.token, &brief);
            return;
        }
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
    // After a listing of {7, 9, 5}, asking for 7 and then 9 hits positions 0 and 1; asking for 7
    // again misses at position 2, leaves the cursor there and goes through clients_.
    if (!briefsStale_ && briefCursor_ < briefs_.size() && briefs_[briefCursor_].token == token) {
        const WindowDescription& brief = briefs_[briefCursor_++];
        described->team = brief.team;
        described->token = token;
        described->type = brief.type;
        described->showHideLevel = brief.showHideLevel;
        described->minimized = brief.minimized;
        described->title.assign(brief.title);
        return true;
    }
    auto found = clients_.find(static_cast<xcb_window_t>(token));
    if (found == clients_.end())
        return false;
    BriefOf(*found->second, token, described);
    return true;
}

void X11Desktop::SendToManager(xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    // The event carries five 32-bit values; extra data is dropped and missing ones stay zero from
    // the initialiser.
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
        // Asking twice for the same window must not make it its own predecessor: with target 5,
        // asking for 8 sets previous to 5, and a second request for 8 keeps 5.
        if (handBackTarget_ != window)
            frontPrevious_ = handBackTarget_;
        handBackTarget_ = frontAsked_ = window;
    }
    SendActivation(window, cause.time, SurfaceWindow(cause.surface));  // the press that asked for it
}

void X11Desktop::Minimize(int32_t token, const ActionCause&) {
    SendToManager(static_cast<xcb_window_t>(token), atoms_.WM_CHANGE_STATE, {kIconicState});
    // SendToManager only queues the event in XCB's buffer, so without this the request could sit
    // there unsent.
    Flush();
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
    // Returns at once if the generation already differs from seen; on a timeout the caller gets
    // seen back, which tells it nothing changed.
    changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
    return generation_;
}

}  // namespace platform::x11
