// GNOME Shell's window list, as trelin's extension tells it, into the mirror.
#include "shell_source.h"

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <vector>

#include "app_identity.h"
#include "shell_bus.h"

namespace platform::wayland {

using namespace gnome;

namespace {

constexpr size_t kIdentitiesKept = 512;  // a storm of short-lived processes only makes the memory start over

// One window as the extension describes it; every field is the shell's or
// another program's, and bounded by the mirror when it is kept.
struct Listed {
    uint64_t id = 0;
    std::string title;
    uint32_t pid = 0;
    bool minimized = false;
    bool focused = false;
    bool dialog = false;
    std::string appId;
    std::string entry;
};

// The process's start time (field 22 of /proc/PID/stat), which tells a
// process from a later one that got its id; "" when it cannot be read.
std::string StartTimeOf(uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return {};
    // The command name, in parentheses, may hold anything: count from its end.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    // `at` is the space before field number `field`: the state (3) follows ')'.
    size_t field = 3, at = close + 1;
    while (field < 22) {
        at = stat.find(' ', at + 1);
        if (at == std::string::npos)
            return {};
        ++field;
    }
    const size_t end = stat.find(' ', at + 1);
    return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string ExecutableOfPid(uint32_t pid) {
    char path[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0)
        return {};
    return std::string(path, static_cast<size_t>(n));
}

bool ProcessGone(uint32_t pid) {
    return pid == 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

std::vector<Listed> Unpack(GVariant* state, uint64_t* focused) {
    std::vector<Listed> out;
    GVariantIter* iter = nullptr;
    g_variant_get(state, kWindowsType, focused, &iter);
    guint64 id;
    const char *title, *appId, *entry;
    guint32 pid;
    gboolean minimized, isFocused, dialog;
    while (g_variant_iter_next(iter, "(t&subbb&s&s)", &id, &title, &pid, &minimized, &isFocused, &dialog,
                               &appId, &entry)) {
        out.push_back(
            {id, title, pid, minimized != FALSE, isFocused != FALSE, dialog != FALSE, appId, entry});
    }
    g_variant_iter_free(iter);
    return out;
}

void OnWindowsChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, gpointer data) {
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE(kWindowsType)))
        static_cast<GnomeShellSource*>(data)->Take(parameters);
}

void OnVanished(GDBusConnection*, const char*, gpointer) {
    DesktopLost("trelin's GNOME Shell extension left the session bus (it was disabled, or the shell ended)");
}

void OnBusClosed(GDBusConnection*, gboolean, GError*, gpointer) {
    DesktopLost("the session bus went away");
}

}  // namespace

std::unique_ptr<GnomeShellSource> GnomeShellSource::Open(std::string* error) {
    GDBusConnection* bus = SessionBus();
    if (!bus) {
        if (error)
            *error = "there is no session bus";
        return nullptr;
    }
    std::unique_ptr<GnomeShellSource> source(new GnomeShellSource(bus));
    // Subscribed in the source's own context, before the first read, so that
    // no change falls between the two.
    g_main_context_push_thread_default(source->context_);
    source->signal_ =
        g_dbus_connection_signal_subscribe(bus, kBusName, kInterface, "WindowsChanged", kObjectPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnWindowsChanged, source.get(), nullptr);
    source->watch_ = g_bus_watch_name_on_connection(bus, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                    OnVanished, nullptr, nullptr);
    g_main_context_pop_thread_default(source->context_);
    source->closedHandler_ = g_signal_connect(bus, "closed", G_CALLBACK(OnBusClosed), nullptr);

    GError* failure = nullptr;
    GVariant* state = g_dbus_connection_call_sync(bus, kBusName, kObjectPath, kInterface, "GetWindows",
                                                  nullptr, G_VARIANT_TYPE(kWindowsType),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (!state) {
        if (error)
            *error = std::string("trelin's GNOME Shell extension did not answer: ") +
                     (failure ? failure->message : "no reply");
        g_clear_error(&failure);
        return nullptr;
    }
    source->Take(state);
    g_variant_unref(state);
    GnomeShellSource* raw = source.get();
    source->thread_ = std::thread([raw] {
        g_main_context_push_thread_default(raw->context_);
        g_main_loop_run(raw->loop_);
        g_main_context_pop_thread_default(raw->context_);
    });
    return source;
}

GnomeShellSource::GnomeShellSource(GDBusConnection* bus)
    : bus_(static_cast<GDBusConnection*>(g_object_ref(bus))),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {}

GnomeShellSource::~GnomeShellSource() {
    if (closedHandler_)
        g_signal_handler_disconnect(bus_, closedHandler_);
    if (signal_)
        g_dbus_connection_signal_unsubscribe(bus_, signal_);
    if (watch_)
        g_bus_unwatch_name(watch_);
    g_main_loop_quit(loop_);
    if (thread_.joinable())
        thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_object_unref(bus_);
}

const AppIdentity& GnomeShellSource::IdentityFor(const Key& key, const std::string& appId,
                                                 const std::string& entry) {
    if (auto found = identities_.find(key.team); found != identities_.end())
        return found->second;
    if (identities_.size() >= kIdentitiesKept)
        identities_.clear();
    // The entry the shell matched names the application best; its ".desktop"
    // off, it is a desktop id to look up like an app id.
    std::string id = entry;
    if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0)
        id.resize(id.size() - 8);
    AppIdentity identity = IdentityOfAppId(id.empty() ? appId : id);
    identity.appId = appId;
    identity.executable = key.pid ? ExecutableOfPid(key.pid) : std::string();
    if (!identity.executable.empty())
        identity.name = identity.executable.substr(identity.executable.rfind('/') + 1);
    return identities_.emplace(key.team, std::move(identity)).first->second;
}

void GnomeShellSource::Take(GVariant* state) {
    uint64_t focused = 0;
    const std::vector<Listed> windows = Unpack(state, &focused);

    std::set<int32_t> reported;
    std::set<std::string> reportedTeams;
    std::vector<std::pair<int32_t, const Listed*>> order;
    for (const Listed& w : windows) {
        if (w.id == 0)
            continue;
        int32_t token;
        {
            std::lock_guard lock(idsMutex_);
            auto found = tokenOf_.find(w.id);
            if (found == tokenOf_.end()) {
                Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
                    token = mirror.Add();
                    return std::nullopt;
                });
                tokenOf_[w.id] = token;
                windowOf_[token] = w.id;
            } else {
                token = found->second;
            }
        }
        if (!reported.insert(token).second)
            continue;  // the same window twice: the first counts
        const std::string start = w.pid ? StartTimeOf(w.pid) : std::string();
        Key key{start.empty() ? std::string() : std::to_string(w.pid) + ":" + start, w.pid};
        keyOf_[token] = key;
        if (!key.team.empty())
            reportedTeams.insert(key.team);
        order.emplace_back(token, &w);
    }
    // The focused window last, so that its group announces its team.
    std::stable_partition(order.begin(), order.end(),
                          [&](const auto& entry) { return !entry.second->focused; });
    for (const auto& [token, w] : order) {
        const AppIdentity& identity = IdentityFor(keyOf_[token], w->appId, w->entry);
        const std::string team = keyOf_[token].team;
        Change([&](WindowMirror& mirror) {
            mirror.SetTitle(token, w->title);
            mirror.SetTeamKey(token, team);
            mirror.SetFlags(token, {w->minimized, w->id == focused, w->dialog});
            return mirror.Done(token, identity);
        });
    }
    // Nothing in front (the last window of the front process closed, and the
    // shell focused none): the teams in front until now are the ones that
    // lost windows.
    if (order.empty())
        reportedTeams = lastTeams_;
    lastTeams_ = reportedTeams;
    // The others: gone from a team that was reported, or of a process that
    // ended, they close; the rest are no longer the focused window.
    std::vector<int32_t> others;
    for (const auto& [token, key] : keyOf_) {
        if (!reported.count(token))
            others.push_back(token);
    }
    for (int32_t token : others) {
        const Key key = keyOf_[token];
        if (key.team.empty() || reportedTeams.count(key.team) || ProcessGone(key.pid)) {
            CloseToken(token);
        } else {
            Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
                mirror.SetActivated(token, false);
                mirror.Done(token);
                return std::nullopt;
            });
        }
    }
    TellRoster();
}

void GnomeShellSource::CloseToken(int32_t token) {
    {
        std::lock_guard lock(idsMutex_);
        if (auto found = windowOf_.find(token); found != windowOf_.end()) {
            tokenOf_.erase(found->second);
            windowOf_.erase(found);
        }
    }
    keyOf_.erase(token);
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.Closed(token);
        return std::nullopt;
    });
}

uint64_t GnomeShellSource::WindowOf(int32_t token) {
    std::lock_guard lock(idsMutex_);
    auto found = windowOf_.find(token);
    return found == windowOf_.end() ? 0 : found->second;
}

void GnomeShellSource::Call(const char* method, GVariant* parameters) {
    g_dbus_connection_call(bus_, kBusName, kObjectPath, kInterface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// A Wayland press carries a serial, not the shell's time: the request goes
// with none, and the shell uses its own now.
void GnomeShellSource::BringToFront(int32_t token, const ActionCause&) {
    if (const uint64_t window = WindowOf(token))
        Call("Activate", g_variant_new("(tu)", static_cast<guint64>(window), 0u));
}

void GnomeShellSource::Minimize(int32_t token, const ActionCause&) {
    if (const uint64_t window = WindowOf(token))
        Call("Minimize", g_variant_new("(t)", static_cast<guint64>(window)));
}

std::optional<ArgbImage> GnomeShellSource::IconFor(int32_t team) {
    std::optional<AppIdentity> identity = IdentityOf(team);
    if (!identity)
        return std::nullopt;
    return IconOfIdentity(*identity);
}

}  // namespace platform::wayland
