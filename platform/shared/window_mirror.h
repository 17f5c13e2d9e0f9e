// What a window-list source knows of other programs' windows, in plain terms
// that no protocol owns: a title, the key that puts a window in a team, and
// three flags. A source (wlroots' foreign toplevels, a compositor's own
// window list over D-Bus, ...) turns its events into these calls; every rule
// (teams by key, the token order, activation notices, titles made safe) is a
// plain function of them and testable without a display.
//
// A window's changes are pending until Done, and take effect together then; a
// window is listed only after its first Done. A team is every listed window
// with one key (an app id, a process: whatever the source groups by); a window
// without a key is a team of its own. A team carries the identity the source
// gave when it was made. Every string here came from another program: titles
// and keys are made valid UTF-8 and capped before they are kept.
//
// Not thread-safe: its owner serialises calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caps.h"
#include "desktop.h"
#include "memory_return.h"

namespace platform {

inline constexpr uint32_t kDialogType = 1026;
inline constexpr int32_t kOwnTeam = 1;  // this process; it lists none of its own windows

struct WindowFlags {
    bool minimized = false;
    bool activated = false;  // the compositor's one active window
    bool hasParent = false;  // a dialog, or another transient window
};

class WindowMirror {
public:
    // A new window; its token, never handed out again in this run.
    int32_t Add();
    // Pending changes of one window (unknown tokens are ignored).
    void SetTitle(int32_t token, std::string_view bytes);
    void SetTeamKey(int32_t token, std::string_view bytes);
    void SetFlags(int32_t token, const WindowFlags& flags);
    void SetMinimized(int32_t token, bool minimized);
    void SetActivated(int32_t token, bool activated);
    void SetHasParent(int32_t token, bool hasParent);
    // The pending key of a window, as it will be after Done.
    std::optional<std::string> PendingKey(int32_t token) const;
    // Whether Done will put the window in a team that does not exist yet (so
    // the source must find its identity first, outside its owner's lock).
    bool StartsTeam(int32_t token) const;
    // Applies the window's pending changes. `identity` is the application's
    // when the window starts a team, and is ignored otherwise. The team to
    // announce as newly active, if this made the window the activated one of
    // another team.
    std::optional<int32_t> Done(int32_t token, const AppIdentity& identity = {});
    void Closed(int32_t token);
    // The desktop's stacking order, bottom first (tokens it does not name are
    // behind them all). Once told, a team's windows come in this order,
    // front first, instead of by activation; it takes effect at once.
    void SetStacking(const std::vector<int32_t>& bottomFirst);

    std::optional<int32_t> ActiveTeam() const { return lastReported_; }
    // A team's application; a window without a key has an empty one.
    std::optional<AppIdentity> IdentityOf(int32_t team) const;
    // The name to show for a team: its identity's name ("" when it has none).
    std::optional<std::string> NameOf(int32_t team) const;
    bool NameInto(int32_t team, std::string* name) const;
    // The most recently activated first (the front-most first once the
    // stacking order is told), then the others in order of appearance.
    std::vector<int32_t> TokensOf(int32_t team) const;
    void TokensInto(int32_t team, std::vector<int32_t>* tokens) const;
    std::optional<WindowDescription> Describe(int32_t token) const;
    bool DescribeInto(int32_t token, WindowDescription* described) const;
    bool Minimized(int32_t token) const;
    bool Listed(int32_t token) const;

    // Every listed token, in order of appearance (for tests).
    std::vector<int32_t> AllTokens() const;
    size_t HandleCount() const { return windows_.size(); }
    size_t TeamCount() const { return teams_.size(); }

private:
    struct Fields {
        std::string title;
        std::string key;
        WindowFlags flags;
    };
    struct Window {
        Fields current;
        Fields pending;
        bool listed = false;
        int32_t team = -1;
        uint64_t activatedSeq = 0;  // 0: never activated
        uint64_t stackRank = 0;     // 1 the bottom one; 0 not in the stacking order
    };
    struct Team {
        std::string key;  // empty: the team of one window without a key
        AppIdentity identity;
        size_t members = 0;
    };
    Window* Find(int32_t token);
    int32_t JoinTeam(const std::string& key, const AppIdentity& identity);
    void LeaveTeam(int32_t team);

    // A team's tokens front first, and their windows beside them, made at
    // the first question after anything that moves them; a pulse's
    // descriptions, asked in that order, are answered at a cursor.
    struct Order {
        std::vector<int32_t> tokens;
        std::vector<const Window*> windows;
    };
    const Order& OrderOf(int32_t team) const;
    void OrderChanged() const {
        orders_.clear();
        cursorOrder_ = nullptr;
    }

    std::map<int32_t, Window> windows_;
    FreedMemoryReturn freed_;  // after a burst of windows closed
    std::map<int32_t, Team> teams_;
    std::map<std::string, int32_t> teamOfKey_;
    int32_t nextToken_ = 1;
    int32_t nextTeam_ = 100;
    uint64_t nextSeq_ = 1;
    bool stacked_ = false;  // a stacking order was told
    std::optional<int32_t> lastReported_;
    mutable std::vector<std::pair<int32_t, uint64_t>> sortScratch_;
    mutable std::map<int32_t, Order> orders_;
    mutable const Order* cursorOrder_ = nullptr;
    mutable size_t cursor_ = 0;
};

}  // namespace platform
