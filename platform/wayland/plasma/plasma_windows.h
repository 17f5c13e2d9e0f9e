// The window list of KWin (KDE Plasma): org_kde_plasma_window_management,
// version 13 to 16, which KWin offers only to a program whose desktop entry
// allows it (see README). Each window's events go into the window mirror
// (platform/shared), keyed by process: a team is a process (its pid and start
// time), as on X11, and its name is the leaf of /proc/PID/exe; a window
// without a process is a team of its own. A team's identity is what its
// first window's app id finds (app_identity.h), with the executable.
//
// What it does: titles, minimised and active from the state bits, a parent
// as a dialog, the stacking order (front window first), activation notices;
// windows that skip the taskbar and our own process's windows are never in
// the mirror. Bring to front is set_state with the active bit (KWin also
// un-minimises), minimise the minimised bit; neither takes a stamp. Icons:
// the entry's, else the theme name KWin gives (it looks up the entry too; its
// placeholder "wayland" is no name), else the app id as a theme name, else
// the generic icon. What it does not: virtual desktops and activities (every
// window is listed), outputs, pixel icons from get_icon (KWin sends only the
// theme name for Wayland clients).
//
// Threads: the windows' events come on the connection's event thread with its
// lock held; actions take that lock; the mirror is read under its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app_identity.h"
#include "mirrored_source.h"

struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace platform::wayland {

class Connection;

class PlasmaWindowSource final : public MirroredSource {
public:
    static constexpr const char* kGlobal = "org_kde_plasma_window_management";
    // Binds the manager (before the connection starts); null when it is not
    // offered, or older than the version that names windows by uuid.
    static std::unique_ptr<PlasmaWindowSource> Bind(Connection& connection);
    // Why KWin withholds its window list, in a few words: the desktop entry it
    // wants for this executable, and where.
    static std::string WithheldWhy();
    ~PlasmaWindowSource() override;

    void BringToFront(int32_t token, const ActionCause& cause) override;
    void Minimize(int32_t token, const ActionCause& cause) override;
    std::optional<ArgbImage> IconFor(int32_t team) override;

    // Called from the protocol's listeners.
    struct Window;
    void OnWindow(const char* uuid);
    void OnStacking(const char* uuids);
    void OnTitle(Window& window, const char* title);
    void OnAppId(Window& window, const char* appId);
    void OnState(Window& window, uint32_t flags);
    void OnIconName(Window& window, const char* name);
    void OnPid(Window& window, uint32_t pid);
    void OnParent(Window& window, bool hasParent);
    void OnInitialState(Window& window);
    void OnUnmapped(Window& window);

private:
    PlasmaWindowSource(Connection& connection, org_kde_plasma_window_management* manager);
    // Puts the window into the mirror, updates it there or takes it out, as
    // what is known of it now says.
    void Sync(Window& window);
    AppIdentity IdentityOfWindow(const Window& window);

    Connection& connection_;
    org_kde_plasma_window_management* manager_;
    std::map<std::string, std::unique_ptr<Window>> windows_;  // by uuid, under the connection's lock
    std::map<int32_t, Window*> byToken_;                      // the ones in the mirror
    std::string stacking_;                                    // the last order, uuids bottom first
    IdentityCache identities_;                                // event thread only
};

}  // namespace platform::wayland
