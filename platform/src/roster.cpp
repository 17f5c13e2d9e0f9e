// BRoster over the desktop: the active team and executables come from the
// desktop's window-list source, and every reference it hands out carries its
// team; signatures and watchers are kept here. Activation notices from the
// desktop become B_SOME_APP_ACTIVATED messages to every watcher; a new watcher
// first gets one for the application already active. Watchers whose looper is
// gone are dropped.
#include "kit/roster.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop.h"
#include "kit/message.h"
#include "roster_state.h"
#include "team_refs.h"

namespace platform {
namespace {

struct Watcher {
    BMessenger target;
    uint32 events;
};

struct RosterState {
    // Held while notices go out, so that the one a new watcher gets for the
    // application already active and the notices of later changes reach it
    // in the order of the changes. Nothing is asked of the desktop under it.
    std::mutex delivery;
    std::mutex mutex;
    std::map<std::string, int32_t, std::less<>> teams;  // signature -> team, found by any string
    std::vector<Watcher> watchers;
    // The last activation relayed, and how many were relayed so far; under
    // `delivery`.
    Activation lastRelayed;
    uint64_t relayed = 0;
};

RosterState& State() {
    static RosterState* state = new RosterState;  // outlives every loop thread
    return *state;
}

// The reference to a team's executable, carrying the team. The last one made
// on this thread is kept, so asking again for the same team and path (every pulse) is a copy
// of a shared reference: no allocation.
entry_ref RefOf(int32_t team) {
    struct Last {
        int32_t team = -1;
        std::string path;
        entry_ref ref;
    };
    thread_local Last last;
    thread_local std::string path;
    if (!TheDesktop().Windows().ExecutableInto(team, &path))
        path.clear();
    if (last.team != team || last.path != path) {
        last.team = team;
        last.path = path;
        last.ref = TeamRefs::Make(path, team);
    }
    return last.ref;
}

std::string SignatureOf(int32_t team) {
    std::lock_guard lock(State().mutex);
    for (auto& [signature, registered] : State().teams) {
        if (registered == team)
            return signature;
    }
    return {};
}

BMessage ActivationNotice(const Activation& activation) {
    BMessage notice(B_SOME_APP_ACTIVATED);
    notice.AddInt32("be:team", activation.team);
    entry_ref ref = TeamRefs::Make(activation.executable, activation.team);
    notice.AddRef("be:ref", &ref);
    return notice;
}

// Told by the desktop, on its own thread; asks the desktop nothing back.
class ActivationRelay : public RosterListener {
public:
    void OnActiveTeamChanged(const Activation& activation) override {
        std::lock_guard delivering(State().delivery);
        State().lastRelayed = activation;
        ++State().relayed;
        std::vector<Watcher> watchers;
        {
            std::lock_guard lock(State().mutex);
            watchers = State().watchers;
        }
        BMessage notice = ActivationNotice(activation);
        std::vector<BMessenger> gone;
        for (const Watcher& watcher : watchers) {
            if ((watcher.events & B_REQUEST_ACTIVATED) == 0)
                continue;
            if (watcher.target.SendMessage(&notice) == B_BAD_PORT_ID)
                gone.push_back(watcher.target);
        }
        if (gone.empty())
            return;
        std::lock_guard lock(State().mutex);
        std::erase_if(State().watchers, [&](const Watcher& w) {
            return std::find(gone.begin(), gone.end(), w.target) != gone.end();
        });
    }
};

}  // namespace

void RegisterApplication(const std::string& signature, int32_t team) {
    std::lock_guard lock(State().mutex);
    State().teams[signature] = team;
}

void UnregisterApplication(const std::string& signature) {
    std::lock_guard lock(State().mutex);
    State().teams.erase(signature);
}

void ListenToDesktop() {
    static std::once_flag once;
    std::call_once(once, [] { TheDesktop().Windows().SetRosterListener(new ActivationRelay); });
}

}  // namespace platform

namespace {
const BRoster theRoster;
}
const BRoster* be_roster = &theRoster;

status_t BRoster::GetActiveAppInfo(app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::optional<int32_t> team = platform::TheDesktop().Windows().ActiveTeam();
    if (!team)
        return B_ERROR;
    info->team = *team;
    info->ref = platform::RefOf(*team);
    info->signature = platform::SignatureOf(*team);
    return B_OK;
}

team_id BRoster::TeamFor(const char* signature) const {
    if (signature == nullptr)
        return B_BAD_VALUE;
    std::lock_guard lock(platform::State().mutex);
    auto it = platform::State().teams.find(std::string_view(signature));
    return it != platform::State().teams.end() ? it->second : B_ERROR;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::optional<std::string> path = platform::TheDesktop().Windows().ExecutableOf(team);
    if (!path)
        return B_BAD_TEAM_ID;
    info->team = team;
    info->ref = platform::TeamRefs::Make(*path, team);
    info->signature = platform::SignatureOf(team);
    return B_OK;
}

status_t BRoster::StartWatching(BMessenger target, uint32 events) const {
    if (target.Token() == 0)
        return B_BAD_VALUE;
    platform::ListenToDesktop();
    platform::RosterState& state = platform::State();
    // The application active now, asked before the delivery lock is taken
    // (the desktop may hold its own lock while it relays a change). A change
    // relayed meanwhile is newer and is told instead.
    uint64_t relayedBefore;
    {
        std::lock_guard delivering(state.delivery);
        relayedBefore = state.relayed;
    }
    platform::WindowListSource& desktop = platform::TheDesktop().Windows();
    std::optional<platform::Activation> active;
    if (std::optional<int32_t> team = desktop.ActiveTeam())
        active = platform::Activation{*team, desktop.ExecutableOf(*team).value_or("")};
    const int32_t own = desktop.OwnTeam();

    std::lock_guard delivering(state.delivery);
    bool newlyActivations = false;
    {
        std::lock_guard lock(state.mutex);
        auto& watchers = state.watchers;
        auto it = std::find_if(watchers.begin(), watchers.end(),
                               [&](const platform::Watcher& w) { return w.target == target; });
        if (it != watchers.end()) {
            newlyActivations = (it->events & B_REQUEST_ACTIVATED) == 0 && (events & B_REQUEST_ACTIVATED) != 0;
            it->events |= events;
        } else {
            newlyActivations = (events & B_REQUEST_ACTIVATED) != 0;
            watchers.push_back({target, events});
        }
    }
    // A new watcher of activations hears of the application already active,
    // in one notice, unless there is none or it is this process; the notices
    // of later changes follow it.
    if (newlyActivations) {
        if (state.relayed != relayedBefore)
            active = state.lastRelayed;
        if (active && active->team != own) {
            BMessage notice = platform::ActivationNotice(*active);
            target.SendMessage(&notice);
        }
    }
    return B_OK;
}

status_t BRoster::StopWatching(BMessenger target) const {
    std::lock_guard lock(platform::State().mutex);
    size_t removed = std::erase_if(platform::State().watchers,
                                   [&](const platform::Watcher& w) { return w.target == target; });
    return removed > 0 ? B_OK : B_BAD_VALUE;
}
