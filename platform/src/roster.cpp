// BRoster over the desktop: the active team and executables come from the
// desktop; signatures and watchers are kept here. Activation notices from the
// desktop become B_SOME_APP_ACTIVATED messages to every watcher; watchers
// whose looper is gone are dropped.
#include "kit/roster.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "desktop.h"
#include "kit/message.h"
#include "roster_state.h"

namespace platform {
namespace {

struct Watcher {
    BMessenger target;
    uint32 events;
};

struct RosterState {
    std::mutex mutex;
    std::map<std::string, int32_t> teams;  // signature -> team
    std::vector<Watcher> watchers;
};

RosterState& State() {
    static RosterState* state = new RosterState;  // outlives every loop thread
    return *state;
}

entry_ref RefOf(int32_t team) {
    std::optional<std::string> path = TheDesktop().ExecutableOf(team);
    return entry_ref(path ? path->c_str() : "");
}

std::string SignatureOf(int32_t team) {
    std::lock_guard lock(State().mutex);
    for (auto& [signature, registered] : State().teams) {
        if (registered == team)
            return signature;
    }
    return {};
}

// Told by the desktop, on its own thread; asks the desktop nothing back.
class ActivationRelay : public RosterListener {
public:
    void OnActiveTeamChanged(const Activation& activation) override {
        std::vector<Watcher> watchers;
        {
            std::lock_guard lock(State().mutex);
            watchers = State().watchers;
        }
        BMessage notice(B_SOME_APP_ACTIVATED);
        notice.AddInt32("be:team", activation.team);
        entry_ref ref(activation.executable.c_str());
        notice.AddRef("be:ref", &ref);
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
    std::call_once(once, [] { TheDesktop().SetRosterListener(new ActivationRelay); });
}

}  // namespace platform

namespace {
const BRoster theRoster;
}
const BRoster* be_roster = &theRoster;

status_t BRoster::GetActiveAppInfo(app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::optional<int32_t> team = platform::TheDesktop().ActiveTeam();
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
    auto it = platform::State().teams.find(signature);
    return it != platform::State().teams.end() ? it->second : B_ERROR;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::optional<std::string> path = platform::TheDesktop().ExecutableOf(team);
    if (!path)
        return B_BAD_TEAM_ID;
    info->team = team;
    info->ref = entry_ref(path->c_str());
    info->signature = platform::SignatureOf(team);
    return B_OK;
}

status_t BRoster::StartWatching(BMessenger target, uint32 events) const {
    if (target.Token() == 0)
        return B_BAD_VALUE;
    platform::ListenToDesktop();
    std::lock_guard lock(platform::State().mutex);
    auto& watchers = platform::State().watchers;
    auto it = std::find_if(watchers.begin(), watchers.end(),
                           [&](const platform::Watcher& w) { return w.target == target; });
    if (it != watchers.end()) {
        it->events |= events;
    } else {
        watchers.push_back({target, events});
    }
    return B_OK;
}

status_t BRoster::StopWatching(BMessenger target) const {
    std::lock_guard lock(platform::State().mutex);
    size_t removed = std::erase_if(platform::State().watchers,
                                   [&](const platform::Watcher& w) { return w.target == target; });
    return removed > 0 ? B_OK : B_BAD_VALUE;
}
