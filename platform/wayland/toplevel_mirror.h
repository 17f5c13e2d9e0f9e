// What the Wayland desktop knows of other clients' toplevels: a mirror of the
// foreign-toplevel events, with no Wayland type in it, so that every rule
// (teams per app id, the token order, activation notices, titles made safe)
// is a plain function of the events and testable without a compositor.
//
// Events arrive per handle in groups that `done` ends; a group's changes take
// effect together at Done, and a handle is listed only after its first Done.
// Every string here came from another program: app ids and titles are made
// valid UTF-8 and capped before they are kept.
//
// Not thread-safe: the desktop serialises calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop.h"

namespace platform::wayland {

inline constexpr size_t kTitleMaxBytes = 4096;  // as on X11
inline constexpr size_t kAppIdMaxBytes = 255;
inline constexpr uint32_t kDialogType = 1026;
inline constexpr int32_t kOwnTeam = 1;

// The values of zwlr_foreign_toplevel_handle_v1.state that matter here.
inline constexpr uint32_t kStateMinimized = 1;
inline constexpr uint32_t kStateActivated = 2;

class ToplevelMirror {
public:
    // A new handle; its token, never handed out again in this run.
    int32_t Add();
    // Pending changes of one handle (unknown tokens are ignored).
    void SetTitle(int32_t token, std::string_view bytes);
    void SetAppId(int32_t token, std::string_view bytes);
    void SetStates(int32_t token, const uint32_t* values, size_t count);
    void SetParent(int32_t token, bool hasParent);
    // The pending app id of a handle (as it will be after Done), for the
    // desktop to look up its executable before calling Done.
    std::optional<std::string> PendingAppId(int32_t token) const;
    // Applies the handle's pending changes. `executable` is what the app id
    // stands for (its desktop entry's program, else the app id), used when
    // the app id starts a new team. The team to announce as newly active, if
    // this group made the handle the activated one of another team.
    std::optional<int32_t> Done(int32_t token, const std::string& executable);
    void Closed(int32_t token);

    std::optional<int32_t> ActiveTeam() const { return lastReported_; }
    // A team's executable: empty for a toplevel without an app id.
    std::optional<std::string> ExecutableOf(int32_t team) const;
    // A team's app id: empty for a toplevel without one; nothing for an
    // unknown team.
    std::optional<std::string> AppIdOf(int32_t team) const;
    // The most recently activated first, then the others in order of appearance.
    std::vector<int32_t> TokensOf(int32_t team) const;
    std::optional<WindowDescription> Describe(int32_t token) const;
    bool Minimized(int32_t token) const;
    bool Listed(int32_t token) const;

    // Every listed token, in order of appearance (for tests).
    std::vector<int32_t> AllTokens() const;
    size_t HandleCount() const { return toplevels_.size(); }
    size_t TeamCount() const { return teams_.size(); }

private:
    struct Fields {
        std::string title;
        std::string appId;
        bool minimized = false;
        bool activated = false;
        bool hasParent = false;
    };
    struct Toplevel {
        Fields current;
        Fields pending;
        bool listed = false;
        int32_t team = -1;
        uint64_t activatedSeq = 0;  // 0: never activated
    };
    struct Team {
        std::string appId;  // empty: the team of one toplevel without an app id
        std::string executable;
        size_t members = 0;
    };
    int32_t JoinTeam(const std::string& appId, const std::string& executable);
    void LeaveTeam(int32_t team);

    std::map<int32_t, Toplevel> toplevels_;
    std::map<int32_t, Team> teams_;
    std::map<std::string, int32_t> teamOfAppId_;
    int32_t nextToken_ = 1;
    int32_t nextTeam_ = 100;
    uint64_t nextSeq_ = 1;
    std::optional<int32_t> lastReported_;
};

}  // namespace platform::wayland
