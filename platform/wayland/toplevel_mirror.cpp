// The mirror of other clients' toplevels.
#include "toplevel_mirror.h"

#include <algorithm>

#include "utf8.h"

namespace platform::wayland {

// Keeps a table of toplevels under integer tokens and groups them into teams by app id. The
// setters write only to a toplevel's pending fields; Done copies them to the current ones, moves
// the toplevel between teams through LeaveTeam and JoinTeam, and returns a team when the active
// one changed. Queries about toplevels pass over those that Done has not yet listed, except
// PendingAppId, which reads ahead. Closed ends a token's life, and calls with an unknown token
// change nothing.
int32_t ToplevelMirror::Add() {
    const int32_t token = nextToken_++;
    toplevels_.emplace(token, Toplevel{});
    return token;
}

void ToplevelMirror::SetTitle(int32_t token, std::string_view bytes) {
    if (auto found = toplevels_.find(token); found != toplevels_.end())
        found->second.pending.title = MakeValidUtf8(bytes, kTitleMaxBytes);
}

void ToplevelMirror::SetAppId(int32_t token, std::string_view bytes) {
    if (auto found = toplevels_.find(token); found != toplevels_.end())
        found->second.pending.appId = MakeValidUtf8(bytes, kAppIdMaxBytes);
}

void ToplevelMirror::SetStates(int32_t token, const uint32_t* values, size_t count) {
    auto found = toplevels_.find(token);
    if (found == toplevels_.end())
        return;
    Fields& f = found->second.pending;
    // The array is the whole set of states, so one that is missing from it is off: both flags are
    // cleared first. With a count of 0 both stay false and values is not read, so it may be null.
    f.minimized = f.activated = false;
    for (size_t i = 0; i < count; ++i) {
        f.minimized = f.minimized || values[i] == kStateMinimized;
        f.activated = f.activated || values[i] == kStateActivated;
    }
}

void ToplevelMirror::SetParent(int32_t token, bool hasParent) {
    if (auto found = toplevels_.find(token); found != toplevels_.end())
        found->second.pending.hasParent = hasParent;
}

std::optional<std::string> ToplevelMirror::PendingAppId(int32_t token) const {
    auto found = toplevels_.find(token);
    if (found == toplevels_.end())
        return std::nullopt;
    return found->second.pending.appId;
}

int32_t ToplevelMirror::JoinTeam(const std::string& appId, const std::string& executable) {
    // An empty app id is neither looked up nor entered in teamOfAppId_, so two toplevels without
    // one get two teams. In a new mirror, joins with "a", "a" and "" return 100, 100 and 101, and
    // team 100 has 2 members.
    if (!appId.empty()) {
        if (auto known = teamOfAppId_.find(appId); known != teamOfAppId_.end()) {
            // The executable passed in is ignored here: a team keeps the one it was started with.
            ++teams_[known->second].members;
            return known->second;
        }
    }
    const int32_t team = nextTeam_++;
    teams_[team] = Team{appId, appId.empty() ? std::string() : executable, 1};
    if (!appId.empty())
        teamOfAppId_[appId] = team;
    return team;
}

// A team whose last toplevel left is forgotten: its id is never handed out
// again, and the app id gets a new team when it shows up once more.
void ToplevelMirror::LeaveTeam(int32_t team) {
    auto found = teams_.find(team);
    if (found == teams_.end() || --found->second.members > 0)
        return;
    // The key is read from the team, so this entry must go before the team itself is erased.
    if (!found->second.appId.empty())
        teamOfAppId_.erase(found->second.appId);
    teams_.erase(found);
}

std::optional<int32_t> ToplevelMirror::Done(int32_t token, const std::string& executable) {
    auto found = toplevels_.find(token);
    if (found == toplevels_.end())
        return std::nullopt;
    Toplevel& t = found->second;
    // Taken before current is overwritten below, which would lose the old state.
    const bool wasActivated = t.listed && t.current.activated;
    // The first Done joins a team even when the app id is empty and so equals the empty current
    // one. Later only a changed app id moves the toplevel.
    if (!t.listed || t.pending.appId != t.current.appId) {
        if (t.listed)
            LeaveTeam(t.team);
        t.team = JoinTeam(t.pending.appId, executable);
    }
    // Copied, not moved: pending stays a full set, so a later group that brings only a title keeps
    // the app id, flags and parent of this one.
    t.current = t.pending;
    t.listed = true;
    if (!t.current.activated)
        return std::nullopt;
    // Only the step from inactive to active earns a new number; a further Done on a toplevel that
    // is still active leaves its place in TokensOf alone.
    if (!wasActivated)
        t.activatedSeq = nextSeq_++;
    // An empty lastReported_ equals no team, so the first activation is returned. A switch between
    // two toplevels of the same team changes their order but returns nothing.
    if (lastReported_ == t.team)
        return std::nullopt;
    lastReported_ = t.team;
    return t.team;
}

void ToplevelMirror::Closed(int32_t token) {
    auto found = toplevels_.find(token);
    if (found == toplevels_.end())
        return;
    if (found->second.listed)
        LeaveTeam(found->second.team);
    toplevels_.erase(found);
}

std::optional<std::string> ToplevelMirror::ExecutableOf(int32_t team) const {
    // Ids in teams_ start at 100, so the program's own id 1 has no entry there and is answered
    // first.
    if (team == kOwnTeam)
        return std::string("trelin");
    auto found = teams_.find(team);
    if (found == teams_.end())
        return std::nullopt;
    return found->second.executable;
}

std::optional<std::string> ToplevelMirror::AppIdOf(int32_t team) const {
    if (team == kOwnTeam)
        return std::string();
    auto found = teams_.find(team);
    if (found == teams_.end())
        return std::nullopt;
    return found->second.appId;
}

std::vector<int32_t> ToplevelMirror::TokensOf(int32_t team) const {
    std::vector<std::pair<int32_t, uint64_t>> members;
    // The map is walked in token order, which the stable sort keeps among equal numbers. Tokens 1
    // to 4 with the numbers 0, 5, 0 and 7 come out as 4, 2, 1, 3.
    for (const auto& [token, t] : toplevels_) {
        if (t.listed && t.team == team)
            members.emplace_back(token, t.activatedSeq);
    }
    // Activated ones by recency; the never activated keep the order they
    // appeared in (tokens grow with appearance).
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        if ((a.second == 0) != (b.second == 0))
            return a.second != 0;
        return a.second > b.second;
    });
    std::vector<int32_t> tokens;
    tokens.reserve(members.size());
    for (const auto& m : members)
        tokens.push_back(m.first);
    return tokens;
}

std::optional<WindowDescription> ToplevelMirror::Describe(int32_t token) const {
    auto found = toplevels_.find(token);
    if (found == toplevels_.end() || !found->second.listed)
        return std::nullopt;
    const Toplevel& t = found->second;
    WindowDescription d;
    d.team = t.team;
    d.token = token;
    d.type = t.current.hasParent ? kDialogType : 0;
    d.showHideLevel = 0;
    d.minimized = t.current.minimized;
    d.title = t.current.title;
    return d;
}

bool ToplevelMirror::Minimized(int32_t token) const {
    auto found = toplevels_.find(token);
    return found != toplevels_.end() && found->second.listed && found->second.current.minimized;
}

std::vector<int32_t> ToplevelMirror::AllTokens() const {
    std::vector<int32_t> tokens;
    for (const auto& [token, t] : toplevels_) {
        if (t.listed)
            tokens.push_back(token);
    }
    return tokens;
}

bool ToplevelMirror::Listed(int32_t token) const {
    auto found = toplevels_.find(token);
    return found != toplevels_.end() && found->second.listed;
}

}  // namespace platform::wayland
