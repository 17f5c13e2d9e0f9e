// KWin's window list into the window mirror.
#include "plasma_windows.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include <wayland-client.h>

#include "connection.h"
#include "plasma-window-management-client-protocol.h"
#include "plasma_listeners.h"

namespace platform::wayland {

namespace {

// Follows KWin's windows by uuid and keeps the mirror in step with them. Each announced uuid
// becomes a Window with a proxy of its own, whose events store one property and mostly go on to
// Sync; Sync decides whether the window is listed, adds or closes its token and writes its state
// to the mirror. The stacking order comes apart from the windows, as a list of uuids, and is kept
// so that it can be applied again when a window is listed later. Actions go the other way, from
// token through byToken_ to the proxy, under the connection's lock.
constexpr uint32_t kFirstVersion = 13;  // windows named by uuid, and the stacking order by uuid
constexpr uint32_t kManagementVersion = 16;
constexpr size_t kUuidMaxBytes = 64;
constexpr size_t kStackingMaxBytes = 1u << 20;
constexpr const char* kPlaceholderIcon = "wayland";  // KWin's name when it found no entry

constexpr uint32_t kActive = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
constexpr uint32_t kMinimized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
constexpr uint32_t kSkipTaskbar = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;

// /proc/PID/exe, or "" when it cannot be read (another user's process, one
// that is gone).
std::string ExecutableOfProcess(uint32_t pid) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives -1 and so the empty string.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Field 22 of /proc/PID/stat (the start time), so that a pid used again is
// another team; "" when unknown. The command field may hold spaces and
// parentheses: fields are counted from the last ')'.
std::string StartTimeOfProcess(uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat(4096, '\0');
    in.read(stat.data(), static_cast<std::streamsize>(stat.size()));
    // A file that could not be opened yields zero bytes, so the text becomes empty, no ')' is
    // found and the result is "".
    stat.resize(static_cast<size_t>(in.gcount()));
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    size_t at = close + 1;  // the space before field 3
    // In "42 (a b) S 1 ..." the last ')' is at 7, so `at` starts at 8, the space before field 3.
    // Each of the 19 passes moves it to the next space, which leaves it before field 22; a line
    // that ends too early gives "".
    for (int field = 3; field < 22 && at < stat.size(); ++field) {
        at = stat.find(' ', at + 1);
        if (at == std::string::npos)
            return {};
    }
    const size_t end = stat.find(' ', at + 1);
    return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A theme icon's name KWin gave: nothing that is or could be a path.
bool UsableIconName(const std::string& name) {
    return !name.empty() && name != kPlaceholderIcon && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.size() <= 255;
}

}  // namespace

// What KWin has said so far about one window. Its address is the listener's data and is also held
// in byToken_, so the object stays on the heap, owned by windows_, and must not be copied or moved
// elsewhere while its proxy lives.
struct PlasmaWindowSource::Window {
    PlasmaWindowSource* source = nullptr;
    org_kde_plasma_window* proxy = nullptr;
    std::string uuid;
    int32_t token = -1;  // in the mirror, or -1
    std::string title;
    std::string appId;
    std::string iconName;
    uint32_t pid = 0;
    std::string key;  // the process's team key, made once its pid is known
    uint32_t state = 0;
    bool hasParent = false;
    bool told = false;  // its initial state came
};

namespace {

using Window = PlasmaWindowSource::Window;

// The data is the Window that OnWindow registered with the proxy. Its source pointer leads the
// callbacks below back to the PlasmaWindowSource.
Window& Of(void* data) {
    return *static_cast<Window*>(data);
}
void WindowTitle(void* data, org_kde_plasma_window*, const char* title) {
    Of(data).source->OnTitle(Of(data), title);
}
void WindowAppId(void* data, org_kde_plasma_window*, const char* appId) {
    Of(data).source->OnAppId(Of(data), appId);
}
void WindowState(void* data, org_kde_plasma_window*, uint32_t flags) {
    Of(data).source->OnState(Of(data), flags);
}
void WindowIconName(void* data, org_kde_plasma_window*, const char* name) {
    Of(data).source->OnIconName(Of(data), name);
}
void WindowUnmapped(void* data, org_kde_plasma_window*) {
    Of(data).source->OnUnmapped(Of(data));
}
void WindowInitialState(void* data, org_kde_plasma_window*) {
    Of(data).source->OnInitialState(Of(data));
}
void WindowParent(void* data, org_kde_plasma_window*, org_kde_plasma_window* parent) {
    Of(data).source->OnParent(Of(data), parent != nullptr);
}
void WindowPid(void* data, org_kde_plasma_window*, uint32_t pid) {
    Of(data).source->OnPid(Of(data), pid);
}

// Starts from a listener with every handler set and replaces the ones that are read: libwayland
// aborts when an event arrives whose handler is null.
org_kde_plasma_window_listener MakeWindowListener() {
    org_kde_plasma_window_listener l = IgnoringPlasmaWindowListener();
    l.title_changed = WindowTitle;
    l.app_id_changed = WindowAppId;
    l.state_changed = WindowState;
    l.themed_icon_name_changed = WindowIconName;
    l.unmapped = WindowUnmapped;
    l.initial_state = WindowInitialState;
    l.parent_window = WindowParent;
    l.pid_changed = WindowPid;
    return l;
}
const org_kde_plasma_window_listener kWindowListener = MakeWindowListener();

void ManagementStacking(void* data, org_kde_plasma_window_management*, const char* uuids) {
    static_cast<PlasmaWindowSource*>(data)->OnStacking(uuids);
}
// The numeric id is left aside. The uuid is the key of windows_, and it is also what the stacking
// order is written in.
void ManagementWindow(void* data, org_kde_plasma_window_management*, uint32_t, const char* uuid) {
    static_cast<PlasmaWindowSource*>(data)->OnWindow(uuid);
}
org_kde_plasma_window_management_listener MakeManagementListener() {
    org_kde_plasma_window_management_listener l = IgnoringPlasmaManagementListener();
    l.stacking_order_uuid_changed = ManagementStacking;
    l.window_with_uuid = ManagementWindow;
    return l;
}
const org_kde_plasma_window_management_listener kManagementListener = MakeManagementListener();

}  // namespace

std::unique_ptr<PlasmaWindowSource> PlasmaWindowSource::Bind(Connection& connection) {
    auto* manager = static_cast<org_kde_plasma_window_management*>(
        connection.Bind(&org_kde_plasma_window_management_interface, kManagementVersion));
    if (!manager)
        return nullptr;
    // Checks the version actually bound, not the one asked for. Below 13 there is neither the
    // event that brings a uuid nor the request that takes one, so the manager is released and the
    // caller gets null.
    if (org_kde_plasma_window_management_get_version(manager) < kFirstVersion) {
        org_kde_plasma_window_management_destroy(manager);
        return nullptr;
    }
    std::unique_ptr<PlasmaWindowSource> source(new PlasmaWindowSource(connection, manager));
    org_kde_plasma_window_management_add_listener(manager, &kManagementListener, source.get());
    PlasmaWindowSource* raw = source.get();
    // This callback and the listener above hold a bare pointer, so neither may run once the source
    // is destroyed.
    connection.AfterEvents([raw] { raw->TellRoster(); });
    return source;
}

std::string PlasmaWindowSource::WithheldWhy() {
    // KWin compares the entry's Exec= with /proc/PID/exe: this very path.
    std::string self = ExecutableOfProcess(static_cast<uint32_t>(getpid()));
    if (self.empty())
        self = "the full path of trelin";
    return std::string(
               "KWin lists windows only to a program whose desktop entry allows it: "
               "install trelin's entry, ") +
           TRELIN_MENU_ENTRY +
           ", or one in an applications folder on KWin's XDG_DATA_DIRS, with Exec=" + self +
           " and X-KDE-Wayland-Interfaces=" + kGlobal + ", then start trelin again";
}

PlasmaWindowSource::PlasmaWindowSource(Connection& connection, org_kde_plasma_window_management* manager)
    : connection_(connection), manager_(manager) {}

// The event thread has ended before this runs (the desktop stops it first).
PlasmaWindowSource::~PlasmaWindowSource() {
    // Proxies are destroyed before windows_ frees the objects that are their listener data. The
    // lock keeps out BringToFront and Minimize, which look up byToken_ under it.
    std::lock_guard lock(connection_.Lock());
    for (auto& entry : windows_)
        org_kde_plasma_window_destroy(entry.second->proxy);
    windows_.clear();
    byToken_.clear();
    org_kde_plasma_window_management_destroy(manager_);
}

// ---- events

void PlasmaWindowSource::OnWindow(const char* uuid) {
    const std::string_view id = uuid ? std::string_view(uuid) : std::string_view();
    // A uuid is KWin's own short text; anything else names no window we could ask for.
    if (id.empty() || id.size() > kUuidMaxBytes || windows_.count(std::string(id)))
        return;
    auto window = std::make_unique<Window>();
    window->source = this;
    window->uuid = std::string(id);
    connection_.Sent();
    window->proxy = org_kde_plasma_window_management_get_window_by_uuid(manager_, window->uuid.c_str());
    // Moving the unique_ptr into the map leaves the object where it is, so the address given here
    // stays valid.
    org_kde_plasma_window_add_listener(window->proxy, &kWindowListener, window.get());
    // std::move is only a cast, and the pointer is emptied by the assignment itself, so
    // window->uuid can still be read for the key.
    windows_[window->uuid] = std::move(window);
}

void PlasmaWindowSource::OnTitle(Window& window, const char* title) {
    window.title = title ? title : "";
    Sync(window);
}

void PlasmaWindowSource::OnAppId(Window& window, const char* appId) {
    window.appId = appId ? appId : "";
    Sync(window);
}

// The flags are the whole state and not a change to it, so they replace the old value. Sync reads
// the skip-taskbar bit from them, which can list or unlist the window at any time.
void PlasmaWindowSource::OnState(Window& window, uint32_t flags) {
    window.state = flags;
    Sync(window);
}

// No Sync here: the name is read only by IdentityOfWindow, which runs when a window starts a team.
// A name that comes later is kept but changes nothing in the mirror by itself.
void PlasmaWindowSource::OnIconName(Window& window, const char* name) {
    window.iconName = name ? name : "";
}

void PlasmaWindowSource::OnPid(Window& window, uint32_t pid) {
    window.pid = pid;
    // Pid 4242 started at 98765 gives "4242 98765". With the start time unknown the key is "4242 "
    // and rests on the pid alone; pid 0 gives an empty key.
    window.key = pid > 0 ? std::to_string(pid) + " " + StartTimeOfProcess(pid) : std::string();
    Sync(window);
}

void PlasmaWindowSource::OnParent(Window& window, bool hasParent) {
    window.hasParent = hasParent;
    Sync(window);
}

void PlasmaWindowSource::OnInitialState(Window& window) {
    window.told = true;
    Sync(window);
}

// The window goes first, the mirror after: whoever sees it gone sees a
// source that has finished with it.
void PlasmaWindowSource::OnUnmapped(Window& window) {
    // Copied first, because the token is still needed after the window has been freed. It is -1
    // for a window that was not listed, and then the mirror has nothing to close.
    const int32_t token = window.token;
    connection_.Sent();
    org_kde_plasma_window_destroy(window.proxy);
    byToken_.erase(token);
    windows_.erase(window.uuid);  // `window` is gone from here on
    if (token >= 0) {
        Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
            mirror.Closed(token);
            return std::nullopt;
        });
    }
}

// Turns the uuids into tokens, in the order given, and hands them to the mirror. Null means the
// stored order again, which is how Sync places a window it has just added. An order that is too
// long is dropped whole, and the earlier one stays in force.
void PlasmaWindowSource::OnStacking(const char* uuids) {
    if (uuids) {
        const std::string_view order(uuids);
        if (order.size() > kStackingMaxBytes)
            return;
        stacking_.assign(order);
    }
    std::vector<int32_t> tokens;
    size_t at = 0;
    // For "a;b;" the pieces are "a", "b" and a last empty one, since `at` may equal the size. The
    // empty piece matches nothing because OnWindow admits no empty uuid; uuids that are unknown or
    // not listed are passed over.
    while (at <= stacking_.size()) {
        size_t end = stacking_.find(';', at);
        if (end == std::string::npos)
            end = stacking_.size();
        if (auto found = windows_.find(stacking_.substr(at, end - at));
            found != windows_.end() && found->second->token >= 0)
            tokens.push_back(found->second->token);
        at = end + 1;
    }
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.SetStacking(tokens);
        return std::nullopt;
    });
}

AppIdentity PlasmaWindowSource::IdentityOfWindow(const Window& window) {
    // A copy, so the icon and executable filled in below belong to this window's identity alone.
    // The executable's leaf replaces the name, /usr/bin/kate giving "kate"; when the link cannot
    // be read, the name from the lookup stays.
    AppIdentity identity = identities_.Of(window.appId);
    // KWin looked for the app id's entry too: its theme name stands in for an
    // entry's Icon= where ours found none.
    if (identity.entryIcon.empty() && UsableIconName(window.iconName))
        identity.entryIcon = window.iconName;
    if (window.pid > 0) {
        identity.executable = ExecutableOfProcess(window.pid);
        if (!identity.executable.empty())
            identity.name = Leaf(identity.executable);
    }
    return identity;
}

// Brings the mirror in line with one window's stored properties, and may be called after any event
// in any order. Until the initial state has come the window is not listed, so the early events
// only fill the fields. Later calls send title, key and flags again whether they changed or not.
void PlasmaWindowSource::Sync(Window& window) {
    // Windows of this very process are left out. A pid that is still 0 does not match, so such a
    // window is listed and is taken out again if its pid turns out to be this one.
    const bool listed =
        window.told && !(window.state & kSkipTaskbar) && window.pid != static_cast<uint32_t>(getpid());
    if (!listed) {
        if (window.token >= 0) {
            const int32_t token = window.token;
            byToken_.erase(token);
            // Back to -1, so that a window listed again later, when its skip-taskbar bit is
            // cleared for example, goes through Add and gets a token afresh.
            window.token = -1;
            Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
                mirror.Closed(token);
                return std::nullopt;
            });
        }
        return;
    }
    const std::string& key = window.key;
    const bool added = window.token < 0;
    if (added) {
        Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
            window.token = mirror.Add();
            return std::nullopt;
        });
        byToken_[window.token] = &window;
    }
    const int32_t token = window.token;
    const WindowFlags flags{(window.state & kMinimized) != 0, (window.state & kActive) != 0,
                            window.hasParent};
    bool startsTeam = false;
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.SetTitle(token, window.title);
        mirror.SetTeamKey(token, key);
        mirror.SetFlags(token, flags);
        // Asked after the key is set and within the same change, so the answer is about the window
        // as just written.
        startsTeam = mirror.StartsTeam(token);
        return std::nullopt;
    });
    // The desktop entry is looked up outside the mirror's lock: readers never wait on files.
    const AppIdentity identity = startsTeam ? IdentityOfWindow(window) : AppIdentity{};
    Change([&](WindowMirror& mirror) { return mirror.Done(token, identity); });
    // The stacking order named it before it was in the mirror.
    if (added && !stacking_.empty())
        OnStacking(nullptr);
}

// ---- actions

void PlasmaWindowSource::BringToFront(int32_t token, const ActionCause&) {
    std::lock_guard lock(connection_.Lock());
    auto found = byToken_.find(token);
    if (found == byToken_.end())
        return;
    // Active, and not minimised: KWin restores a minimised window it activates.
    connection_.Sent();
    // The first argument says which bits to change, the second what they become. Active is in both
    // and gets set; minimised is only in the first and gets cleared.
    org_kde_plasma_window_set_state(found->second->proxy, kActive | kMinimized, kActive);
    // Requests wait in libwayland's buffer until a flush. An action may come while no event is
    // being handled, so it sends its own request at once.
    connection_.Flush();
}

void PlasmaWindowSource::Minimize(int32_t token, const ActionCause&) {
    std::lock_guard lock(connection_.Lock());
    auto found = byToken_.find(token);
    if (found == byToken_.end())
        return;
    connection_.Sent();
    // Only the minimised bit is in the mask, so the active bit is left for KWin to settle.
    org_kde_plasma_window_set_state(found->second->proxy, kMinimized, kMinimized);
    connection_.Flush();
}

// Works from the identity the mirror holds for the team and asks KWin nothing. An unknown team
// gives no icon.
std::optional<ArgbImage> PlasmaWindowSource::IconFor(int32_t team) {
    std::optional<AppIdentity> identity = IdentityOf(team);
    if (!identity)
        return std::nullopt;
    return IconOfIdentity(*identity);
}

}  // namespace platform::wayland
