// The mirror of other programs' windows.
#include "window_mirror.h"

#include <algorithm>

#include "utf8.h"

namespace platform {

int32_t WindowMirror::Add() {
    // Tokens only grow and windows_ is sorted by token, so walking the map gives the order of
    // appearance. AllTokens and OrderOf rely on that.
    const int32_t token = nextToken_++;
    windows_.emplace(token, Window{});
    freed_.Count(windows_.size());
    return token;
}

WindowMirror::Window* WindowMirror::Find(int32_t token) {
    // The pointer stays good while other windows come and go, since a std::map does not move its
    // entries. It ends when this window is erased.
    auto found = windows_.find(token);
    return found == windows_.end() ? nullptr : &found->second;
}

void WindowMirror::SetTitle(int32_t token, std::string_view bytes) {
    if (Window* w = Find(token))
        w->pending.title = MakeValidUtf8(bytes, kTitleMaxBytes);
}

void WindowMirror::SetTeamKey(int32_t token, std::string_view bytes) {
    if (Window* w = Find(token))
        w->pending.key = MakeValidUtf8(bytes, kAppIdMaxBytes);
}

void WindowMirror::SetFlags(int32_t token, const WindowFlags& flags) {
    if (Window* w = Find(token))
        w->pending.flags = flags;
}

void WindowMirror::SetMinimized(int32_t token, bool minimized) {
    if (Window* w = Find(token))
        w->pending.flags.minimized = minimized;
}

void WindowMirror::SetActivated(int32_t token, bool activated) {
    if (Window* w = Find(token))
        w->pending.flags.activated = activated;
}

void WindowMirror::SetHasParent(int32_t token, bool hasParent) {
    if (Window* w = Find(token))
        w->pending.flags.hasParent = hasParent;
}

std::optional<std::string> WindowMirror::PendingKey(int32_t token) const {
    auto found = windows_.find(token);
    if (found == windows_.end())
        return std::nullopt;
    return found->second.pending.key;
}

bool WindowMirror::StartsTeam(int32_t token) const {
    auto found = windows_.find(token);
    if (found == windows_.end())
        return false;
    const Window& w = found->second;
    // A listed window whose key did not change stays where it is, even without a key. This must
    // agree with the condition in Done that calls JoinTeam.
    if (w.listed && w.pending.key == w.current.key)
        return false;
    return w.pending.key.empty() || teamOfKey_.count(w.pending.key) == 0;
}

int32_t WindowMirror::JoinTeam(const std::string& key, const AppIdentity& identity) {
    if (!key.empty()) {
        if (auto known = teamOfKey_.find(key); known != teamOfKey_.end()) {
            ++teams_[known->second].members;
            return known->second;
        }
    }
    const int32_t team = nextTeam_++;
    // The 1 counts the joining window itself. A team without a key is not entered in teamOfKey_,
    // so no second window can ever join it.
    teams_[team] = Team{key, key.empty() ? AppIdentity{} : identity, 1};
    if (!key.empty())
        teamOfKey_[key] = team;
    return team;
}

// A team whose last window left is forgotten: its id is never handed out
// again, and the key gets a new team when it shows up once more.
void WindowMirror::LeaveTeam(int32_t team) {
    auto found = teams_.find(team);
    // The count drops inside the condition: with two members the first to leave makes it 1 and
    // returns, the second makes it 0 and the team is erased.
    if (found == teams_.end() || --found->second.members > 0)
        return;
    if (!found->second.key.empty())
        teamOfKey_.erase(found->second.key);
    teams_.erase(found);
}

std::optional<int32_t> WindowMirror::Done(int32_t token, const AppIdentity& identity) {
    Window* w = Find(token);
    if (!w)
        return std::nullopt;
    // Read before current is overwritten below. A window not yet listed counts as not activated,
    // so one that appears active still gets its sequence number.
    const bool wasActivated = w->listed && w->current.flags.activated;
    // The first Done and a changed key both need a team. Only a listed window has an old one to
    // leave.
    if (!w->listed || w->pending.key != w->current.key) {
        if (w->listed)
            LeaveTeam(w->team);
        w->team = JoinTeam(w->pending.key, identity);
        OrderChanged();
    }
    // Copied, not moved: pending stays the full state, so a later SetMinimized and Done alone keep
    // the title and the key.
    w->current = w->pending;
    w->listed = true;
    if (!w->current.flags.activated)
        return std::nullopt;
    if (!wasActivated) {
        // Numbered only on the change to activated, so repeated Dones of the active window, such
        // as for a new title, leave the order alone.
        w->activatedSeq = nextSeq_++;
        OrderChanged();
    }
    // Losing activation does not clear lastReported_. Going from team 100 to no active window and
    // back to team 100 announces nothing the second time, and neither does moving between two
    // windows of one team.
    if (lastReported_ == w->team)
        return std::nullopt;
    lastReported_ = w->team;
    return w->team;
}

void WindowMirror::Closed(int32_t token) {
    auto found = windows_.find(token);
    if (found == windows_.end())
        return;
    if (found->second.listed)
        LeaveTeam(found->second.team);
    OrderChanged();  // before its window goes: an order may point at it
    windows_.erase(found);
    freed_.Count(windows_.size());
}

void WindowMirror::SetStacking(const std::vector<int32_t>& bottomFirst) {
    stacked_ = true;
    OrderChanged();
    // Ranks are made afresh, so a window missing from the new list falls back to 0. For {5, 9}, 5
    // gets 1 and 9 gets 2, which puts 9 in front; unknown tokens use up no rank.
    for (auto& entry : windows_)
        entry.second.stackRank = 0;
    uint64_t rank = 1;
    for (int32_t token : bottomFirst) {
        if (Window* w = Find(token))
            w->stackRank = rank++;
    }
}

std::optional<AppIdentity> WindowMirror::IdentityOf(int32_t team) const {
    if (team == kOwnTeam) {
        AppIdentity own;
        own.appId = own.name = "trelin";
        return own;
    }
    auto found = teams_.find(team);
    if (found == teams_.end())
        return std::nullopt;
    return found->second.identity;
}

std::optional<std::string> WindowMirror::NameOf(int32_t team) const {
    std::string name;
    if (!NameInto(team, &name))
        return std::nullopt;
    return name;
}

bool WindowMirror::NameInto(int32_t team, std::string* name) const {
    if (team == kOwnTeam) {
        name->assign("trelin");
        return true;
    }
    auto found = teams_.find(team);
    if (found == teams_.end())
        return false;
    name->assign(found->second.identity.name);
    return true;
}

std::vector<int32_t> WindowMirror::TokensOf(int32_t team) const {
    std::vector<int32_t> tokens;
    TokensInto(team, &tokens);
    return tokens;
}

void WindowMirror::TokensInto(int32_t team, std::vector<int32_t>* tokens) const {
    const Order& order = OrderOf(team);
    tokens->assign(order.tokens.begin(), order.tokens.end());
    // Starts the cursor at the front of this order, ready for DescribeInto calls that follow the
    // same sequence.
    cursorOrder_ = &order;
    cursor_ = 0;
}

const WindowMirror::Order& WindowMirror::OrderOf(int32_t team) const {
    // An order is kept until OrderChanged, so whatever alters membership, activation numbers or
    // ranks must call it. Title and flag changes need not, as windows are read through pointers.
    if (auto kept = orders_.find(team); kept != orders_.end())
        return kept->second;
    // At the limit all kept orders go, and the cursor with them, since it may point at one of
    // them.
    if (orders_.size() >= 16)
        OrderChanged();  // teams asked about without a change between: keep a few
    Order& order = orders_[team];
    std::vector<std::pair<int32_t, uint64_t>>& members = sortScratch_;
    members.clear();
    for (const auto& [token, w] : windows_) {
        if (w.listed && w.team == team)
            members.emplace_back(token, stacked_ ? w.stackRank : w.activatedSeq);
    }
    // Activated ones by recency (stacked ones front first); the others keep
    // the order they appeared in (tokens grow with appearance).
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        // Zero means never activated or not stacked and sorts last. With values 3:0, 4:7, 5:0, 6:9
        // the tokens come out as 6, 4, 3, 5; the stable sort keeps 3 before 5.
        if ((a.second == 0) != (b.second == 0))
            return a.second != 0;
        return a.second > b.second;
    });
    for (const auto& m : members) {
        order.tokens.push_back(m.first);
        order.windows.push_back(&windows_.at(m.first));
    }
    return order;
}

std::optional<WindowDescription> WindowMirror::Describe(int32_t token) const {
    WindowDescription d;
    if (!DescribeInto(token, &d))
        return std::nullopt;
    return d;
}

bool WindowMirror::DescribeInto(int32_t token, WindowDescription* d) const {
    const Window* next = nullptr;
    // A hit saves the map lookup and moves the cursor on; any other token is looked up and leaves
    // the cursor alone. Orders hold listed windows only, and Closed drops them before erasing, so
    // a hit needs no further check.
    if (cursorOrder_ != nullptr && cursor_ < cursorOrder_->tokens.size() &&
        cursorOrder_->tokens[cursor_] == token) {
        next = cursorOrder_->windows[cursor_++];
    } else {
        auto found = windows_.find(token);
        if (found == windows_.end() || !found->second.listed)
            return false;
        next = &found->second;
    }
    const Window& w = *next;
    d->team = w.team;
    d->token = token;
    d->type = w.current.flags.hasParent ? kDialogType : 0;
    d->showHideLevel = 0;
    d->minimized = w.current.flags.minimized;
    d->title.assign(w.current.title);
    return true;
}

bool WindowMirror::Minimized(int32_t token) const {
    auto found = windows_.find(token);
    return found != windows_.end() && found->second.listed && found->second.current.flags.minimized;
}

std::vector<int32_t> WindowMirror::AllTokens() const {
    std::vector<int32_t> tokens;
    for (const auto& [token, w] : windows_) {
        if (w.listed)
            tokens.push_back(token);
    }
    return tokens;
}

bool WindowMirror::Listed(int32_t token) const {
    auto found = windows_.find(token);
    return found != windows_.end() && found->second.listed;
}

}  // namespace platform
