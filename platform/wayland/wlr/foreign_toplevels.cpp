// wlroots' foreign toplevels into the window mirror.
#include "foreign_toplevels.h"

#include <wayland-client.h>

#include "connection.h"
#include "seat.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform::wayland {

// Turns the compositor's foreign-toplevel events into changes of the window mirror, and window
// actions into requests on the same handles. A new handle gets a mirror token and a Handle record;
// the listener functions find that record through their data pointer and pass its token to the
// source's On methods. OnDone ends a group of events with the mirror's Done. Actions take the
// connection's lock and leave the mirror as it is: their outcome shows there only once the
// compositor sends new events.
constexpr uint32_t kToplevelManagerVersion = 3;

// The listener's data pointer, so a record must keep its address while its proxy can deliver
// events; handles_ owns it through a unique_ptr, which allows that. The proxy is a raw pointer and
// has to be destroyed explicitly before the record is dropped.
struct WlrToplevelSource::Handle {
    WlrToplevelSource* source = nullptr;
    int32_t token = -1;
    zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
    // Kept here as well as in the mirror because OnStates needs it to work out the flags.
    bool hasParent = false;
};

namespace {

using Handle = WlrToplevelSource::Handle;

void HandleTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    auto* h = static_cast<Handle*>(data);
    h->source->OnTitle(h->token, title);
}
void HandleAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    auto* h = static_cast<Handle*>(data);
    h->source->OnAppId(h->token, appId);
}
// Outputs are not tracked, but libwayland aborts on an event whose listener slot is null, so the
// slot needs a function.
void HandleOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void HandleOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void HandleState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto* h = static_cast<Handle*>(data);
    // The array's size is in bytes: 8 bytes are 2 states. A missing or empty array becomes a count
    // of 0 with a null pointer.
    const size_t count = state ? state->size / sizeof(uint32_t) : 0;
    h->source->OnStates(h->token, count ? static_cast<const uint32_t*>(state->data) : nullptr, count);
}
void HandleDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* h = static_cast<Handle*>(data);
    h->source->OnDone(h->token);
}
void HandleClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* h = static_cast<Handle*>(data);
    h->source->OnClosed(h->token);
}
void HandleParent(void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) {
    auto* h = static_cast<Handle*>(data);
    h->source->OnParent(h->token, parent != nullptr);
}
// The entries match the protocol's events by position, so their order must stay. The last one,
// parent, exists from protocol version 3, the version bound here.
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    HandleTitle, HandleAppId, HandleOutputEnter, HandleOutputLeave,
    HandleState, HandleDone,  HandleClosed,      HandleParent,
};

void ManagerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<WlrToplevelSource*>(data)->OnToplevel(handle);
}
void ManagerFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {ManagerToplevel, ManagerFinished};

}  // namespace

std::unique_ptr<WlrToplevelSource> WlrToplevelSource::Bind(Connection& connection) {
    auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        connection.Bind(&zwlr_foreign_toplevel_manager_v1_interface, kToplevelManagerVersion));
    if (!manager)
        return nullptr;
    std::unique_ptr<WlrToplevelSource> source(new WlrToplevelSource(connection, manager));
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManagerListener, source.get());
    WlrToplevelSource* raw = source.get();
    // The listener and this callback hold the source without owning it. Returning the unique_ptr
    // does not move the object, so the pointer stays good, but the source must outlive the
    // dispatch of events.
    connection.AfterEvents([raw] { raw->TellRoster(); });
    return source;
}

WlrToplevelSource::WlrToplevelSource(Connection& connection, zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(connection), manager_(manager) {}

// The event thread has ended before this runs (the desktop stops it first).
WlrToplevelSource::~WlrToplevelSource() {
    std::lock_guard lock(connection_.Lock());
    // The records do not destroy their proxies themselves, so this must happen before the map is
    // cleared.
    for (auto& entry : handles_)
        zwlr_foreign_toplevel_handle_v1_destroy(entry.second->proxy);
    handles_.clear();
    // Its "finished" would come to an object that is gone: libwayland drops it.
    zwlr_foreign_toplevel_manager_v1_stop(manager_);
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
}

// ---- events

void WlrToplevelSource::OnToplevel(zwlr_foreign_toplevel_handle_v1* proxy) {
    auto handle = std::make_unique<Handle>();
    handle->source = this;
    handle->proxy = proxy;
    // The token has to be known before the listener is attached, because the listener functions
    // pass it on with their events.
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        handle->token = mirror.Add();
        return std::nullopt;
    });
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener, handle.get());
    // std::move is only a cast, and the pointer is taken over inside the assignment, so
    // handle->token can still be read for the key. The record's address, already given to the
    // listener, does not change.
    handles_[handle->token] = std::move(handle);
}

void WlrToplevelSource::OnTitle(int32_t token, const char* title) {
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        // A string_view must not be built from a null char pointer, so null becomes an empty
        // title.
        mirror.SetTitle(token, title ? std::string_view(title) : std::string_view());
        return std::nullopt;
    });
}

void WlrToplevelSource::OnAppId(int32_t token, const char* appId) {
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.SetTeamKey(token, appId ? std::string_view(appId) : std::string_view());
        return std::nullopt;
    });
}

void WlrToplevelSource::OnStates(int32_t token, const uint32_t* values, size_t count) {
    auto found = handles_.find(token);
    if (found == handles_.end())
        return;
    // Uses the parent known at this moment. A parent event that follows in the same group does not
    // recompute these flags; it reaches the mirror through SetHasParent.
    const WindowFlags flags = FlagsOfWlrStates(values, count, found->second->hasParent);
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.SetFlags(token, flags);
        return std::nullopt;
    });
}

void WlrToplevelSource::OnParent(int32_t token, bool hasParent) {
    if (auto found = handles_.find(token); found != handles_.end())
        found->second->hasParent = hasParent;
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.SetHasParent(token, hasParent);
        return std::nullopt;
    });
}

void WlrToplevelSource::OnDone(int32_t token) {
    std::optional<std::string> appId;
    // Only a toplevel that starts a team needs an identity. For others appId stays unset, the
    // lookup is skipped and Done gets a default AppIdentity. The 0 is just a result for Read to
    // return.
    Read([&](const WindowMirror& mirror) {
        if (mirror.StartsTeam(token))
            appId = mirror.PendingKey(token);
        return 0;
    });
    // The desktop entry is looked up outside the mirror's lock: readers never wait on files.
    const AppIdentity identity = appId ? identities_.Of(*appId) : AppIdentity{};
    Change([&](WindowMirror& mirror) { return mirror.Done(token, identity); });
}

// The handle goes first, the mirror after: whoever sees the toplevel gone
// sees a source that has finished with it.
void WlrToplevelSource::OnClosed(int32_t token) {
    if (auto found = handles_.find(token); found != handles_.end()) {
        connection_.Sent();
        zwlr_foreign_toplevel_handle_v1_destroy(found->second->proxy);
        // This frees the record HandleClosed was called with. The token was passed by value, so it
        // is still good below, and HandleClosed does not touch the record afterwards.
        handles_.erase(found);
    }
    Change([&](WindowMirror& mirror) -> std::optional<int32_t> {
        mirror.Closed(token);
        return std::nullopt;
    });
}

// ---- actions

void WlrToplevelSource::BringToFront(int32_t token, const ActionCause&) {
    // Read before the connection's lock is taken, so this method does not hold that lock while it
    // asks the mirror.
    const bool minimized = Read([&](const WindowMirror& mirror) { return mirror.Minimized(token); });
    std::lock_guard lock(connection_.Lock());
    // Looked up under the lock because the toplevel may have closed since the caller got its
    // token; the action is then dropped.
    auto found = handles_.find(token);
    if (found == handles_.end())
        return;
    if (minimized) {
        connection_.Sent();
        zwlr_foreign_toplevel_handle_v1_unset_minimized(found->second->proxy);
    }
    // The activate request must name a seat, so without one the window is at most restored from
    // minimized.
    if (wl_seat* seat = connection_.TheSeat().Proxy()) {
        connection_.Sent();
        zwlr_foreign_toplevel_handle_v1_activate(found->second->proxy, seat);
    }
    // libwayland buffers requests, so without a flush they could wait until something else sends
    // them.
    connection_.Flush();
}

void WlrToplevelSource::Minimize(int32_t token, const ActionCause&) {
    std::lock_guard lock(connection_.Lock());
    auto found = handles_.find(token);
    if (found == handles_.end())
        return;
    connection_.Sent();
    zwlr_foreign_toplevel_handle_v1_set_minimized(found->second->proxy);
    connection_.Flush();
}

std::optional<ArgbImage> WlrToplevelSource::IconFor(int32_t team) {
    std::optional<AppIdentity> identity = IdentityOf(team);
    // No identity for the team means no icon, which the caller sees as an empty optional.
    if (!identity)
        return std::nullopt;
    return IconOfIdentity(*identity);
}

}  // namespace platform::wayland
