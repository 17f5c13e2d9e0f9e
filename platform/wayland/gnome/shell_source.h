// The window list of GNOME Shell, through trelin's extension of it
// (data/gnome-shell/) on the session bus: the focused application's windows,
// most recently used first, with their process ids, fed into the window
// mirror (platform/shared) as the extension's change signal brings them. A
// team is a process (its id and start time, as on X11), its identity the
// executable /proc/PID/exe names (the name shown is its leaf) and the desktop
// entry the shell matched to the application (else the window's app id).
//
// What it does: titles, minimised, the focused window as the activated one,
// dialogs (a window with a parent); bring to front (which also restores) and
// minimise through the extension, with no stamp (the shell's own time is the
// request's); the extension going off the bus ends the program with one line.
// What it does not: the windows of applications other than the focused one
// (a team that is not in front keeps what was last seen of it, until its
// application is in front again or its process has ended), icons from the
// client (the entry's icon, else the app id's theme icon), workspaces.
//
// Threads: a thread of its own runs a GLib main context in which the signal
// and the bus name's watch are delivered; it alone changes the mirror. Actions
// are calls that wait for no answer, from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "mirrored_source.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace platform::wayland {

class GnomeShellSource final : public MirroredSource {
public:
    // Reads the extension's list once and starts watching it; null (with
    // `error`) when the extension does not answer.
    static std::unique_ptr<GnomeShellSource> Open(std::string* error);
    ~GnomeShellSource() override;

    void BringToFront(int32_t token, const ActionCause& cause) override;
    void Minimize(int32_t token, const ActionCause& cause) override;
    std::optional<ArgbImage> IconFor(int32_t team) override;

    // Called on the source's thread.
    void Take(GVariant* state);

private:
    explicit GnomeShellSource(GDBusConnection* bus);
    struct Key {
        std::string team;  // "PID:START", "" when the process is unknown
        uint32_t pid = 0;
    };
    const AppIdentity& IdentityFor(const Key& key, const std::string& appId, const std::string& entry);
    void CloseToken(int32_t token);
    // The shell's window id of a token, 0 when it has none.
    uint64_t WindowOf(int32_t token);
    void Call(const char* method, GVariant* parameters);

    GDBusConnection* bus_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    unsigned long closedHandler_ = 0;
    unsigned signal_ = 0;
    unsigned watch_ = 0;
    std::thread thread_;

    std::mutex idsMutex_;  // the two maps, read by actions
    std::map<uint64_t, int32_t> tokenOf_;
    std::map<int32_t, uint64_t> windowOf_;
    // The source's thread only.
    std::map<int32_t, Key> keyOf_;
    std::map<std::string, AppIdentity> identities_;
    std::set<std::string> lastTeams_;  // the teams of the last report that had any
};

}  // namespace platform::wayland
