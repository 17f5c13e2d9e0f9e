// The Wayland desktop's connection, event thread and mirror of the toplevels.
//
// At start: the registry's globals and one round trip for the outputs, the
// seat and the toplevels already open. From then on the event thread only
// reads events; requests go out when the kit asks for an action or paints.
#include "wayland_desktop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wayland-client.h>

#include "desktop_entries.h"
#include "layer_shell.h"
#include "surface_state.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform::wayland {

// The versions this desktop speaks, at most.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kShmVersion = 1;
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kOutputVersion = 2;
constexpr uint32_t kLayerShellVersion = 4;
constexpr uint32_t kToplevelManagerVersion = 3;

struct WaylandDesktop::Handle {
    WaylandDesktop* desktop = nullptr;
    int32_t token = -1;
    zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
};

namespace {

// ---- listeners: thin trampolines into the desktop

void RegistryGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    static_cast<WaylandDesktop*>(data)->OnGlobal(name, interface, version);
}
void RegistryGlobalRemove(void* data, wl_registry*, uint32_t name) {
    static_cast<WaylandDesktop*>(data)->OnGlobalRemove(name);
}
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

using Handle = WaylandDesktop::Handle;

void HandleTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    auto* h = static_cast<Handle*>(data);
    h->desktop->OnTitle(h->token, title);
}
void HandleAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    auto* h = static_cast<Handle*>(data);
    h->desktop->OnAppId(h->token, appId);
}
void HandleOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void HandleOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void HandleState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto* h = static_cast<Handle*>(data);
    const size_t count = state ? state->size / sizeof(uint32_t) : 0;
    h->desktop->OnStates(h->token, count ? static_cast<const uint32_t*>(state->data) : nullptr, count);
}
void HandleDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* h = static_cast<Handle*>(data);
    h->desktop->OnDone(h->token);
}
void HandleClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* h = static_cast<Handle*>(data);
    h->desktop->OnClosed(h->token);
}
void HandleParent(void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) {
    auto* h = static_cast<Handle*>(data);
    h->desktop->OnParent(h->token, parent != nullptr);
}
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    HandleTitle, HandleAppId, HandleOutputEnter, HandleOutputLeave,
    HandleState, HandleDone,  HandleClosed,      HandleParent,
};

void ManagerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<WaylandDesktop*>(data)->OnToplevel(handle);
}
void ManagerFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {ManagerToplevel, ManagerFinished};

}  // namespace

// ---- connection and start

std::unique_ptr<WaylandDesktop> WaylandDesktop::Connect(const char* display, std::string* error) {
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop());
    if (!desktop->Start(display, error))
        return nullptr;
    return desktop;
}

bool WaylandDesktop::Start(const char* display, std::string* error) {
    display_ = wl_display_connect(display);
    if (!display_) {
        if (error)
            *error = "cannot connect to the Wayland compositor";
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    ++requests_;
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    ++roundTrips_;
    if (wl_display_roundtrip(display_) < 0) {
        if (error)
            *error = "the Wayland compositor did not answer";
        return false;
    }
    std::string missing;
    auto need = [&](bool have, const char* what) {
        if (!have)
            missing += std::string(missing.empty() ? "" : " and ") + what;
    };
    need(compositor_ != nullptr, "wl_compositor");
    need(shm_ != nullptr, "wl_shm");
    need(toplevelManager_ != nullptr, "zwlr_foreign_toplevel_manager_v1");
    need(layerShell_ != nullptr, "zwlr_layer_shell_v1");
    if (!missing.empty()) {
        if (error)
            *error = "the Wayland compositor does not offer " + missing;
        return false;
    }
    // The outputs' scales, the seat's capabilities and the open toplevels.
    ++roundTrips_;
    if (wl_display_roundtrip(display_) < 0) {
        if (error)
            *error = "the Wayland compositor did not answer";
        return false;
    }
    for (const auto& entry : outputs_)
        scale_ = std::max(scale_, entry.second->scale);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error = "no event descriptor";
        return false;
    }
    events_ = std::thread([this] { EventLoop(); });
    return true;
}

WaylandDesktop::~WaylandDesktop() {
    stop_ = true;
    Wake();
    if (events_.joinable())
        events_.join();
    std::vector<SurfaceId> open;
    {
        std::lock_guard lock(wlMutex_);
        for (const auto& entry : surfaces_)
            open.push_back(entry.first);
    }
    for (SurfaceId id : open)
        CloseSurface(id);
    {
        std::lock_guard lock(wlMutex_);
        for (auto& entry : handles_)
            zwlr_foreign_toplevel_handle_v1_destroy(entry.second->proxy);
        handles_.clear();
        if (toplevelManager_) {
            // Its "finished" would come to an object that is gone: libwayland drops it.
            zwlr_foreign_toplevel_manager_v1_stop(toplevelManager_);
            zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager_);
        }
        if (pointer_)
            wl_pointer_destroy(pointer_);
        for (auto& entry : outputs_)
            wl_output_destroy(entry.second->proxy);
        outputs_.clear();
        if (seat_)
            wl_seat_destroy(seat_);
        if (layerShell_)
            zwlr_layer_shell_v1_destroy(layerShell_);
        if (shm_)
            wl_shm_destroy(shm_);
        if (compositor_)
            wl_compositor_destroy(compositor_);
        if (registry_)
            wl_registry_destroy(registry_);
    }
    if (wakeFd_ >= 0)
        close(wakeFd_);
    if (display_) {
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
}

void WaylandDesktop::OnGlobal(uint32_t name, const char* interface, uint32_t version) {
    auto bind = [&](const wl_interface* what, uint32_t most) {
        ++requests_;
        return wl_registry_bind(registry_, name, what, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !compositor_) {
        compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
        shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, kShmVersion));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
        seatName_ = name;
        AddSeatListener(seat_, this);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->desktop = this;
        output->proxy = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
        AddOutputListener(output.get());
        outputs_[name] = std::move(output);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !layerShell_) {
        layerShell_ =
            static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
               !toplevelManager_) {
        toplevelManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            bind(&zwlr_foreign_toplevel_manager_v1_interface, kToplevelManagerVersion));
        zwlr_foreign_toplevel_manager_v1_add_listener(toplevelManager_, &kManagerListener, this);
    }
}

void WaylandDesktop::OnGlobalRemove(uint32_t name) {
    if (auto found = outputs_.find(name); found != outputs_.end()) {
        ++requests_;
        wl_output_destroy(found->second->proxy);
        outputs_.erase(found);
    }
}

// ---- the event thread

void WaylandDesktop::Wake() {
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

// Sends what is buffered; when the socket is full the event thread finishes.
void WaylandDesktop::Flush() {
    if (wl_display_flush(display_) < 0 && errno == EAGAIN)
        Wake();
}

void WaylandDesktop::Lost(const char* why) {
    DesktopLost(why);
}

void WaylandDesktop::EventLoop() {
    const int fd = wl_display_get_fd(display_);
    while (!stop_) {
        {
            std::lock_guard lock(wlMutex_);
            while (wl_display_prepare_read(display_) != 0) {
                if (wl_display_dispatch_pending(display_) < 0)
                    Lost("the Wayland compositor closed the connection");
            }
        }
        bool wantWrite = false;
        if (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display_);
                Lost("the Wayland compositor closed the connection");
            }
            wantWrite = true;
        }
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                         {wakeFd_, POLLIN, 0}};
        // Every other thread wakes us when it must; the timeout is a safety net only.
        const int ready = poll(fds, 2, 10000);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(display_) < 0)
                Lost("the Wayland compositor closed the connection");
        } else {
            wl_display_cancel_read(display_);
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        {
            std::lock_guard lock(wlMutex_);
            if (wl_display_dispatch_pending(display_) < 0)
                Lost("the Wayland compositor closed the connection");
        }
        TellRoster();
    }
}

void WaylandDesktop::TellRoster() {
    std::vector<Activation> activations;
    {
        std::lock_guard lock(wlMutex_);
        activations.swap(toTell_);
    }
    if (activations.empty())
        return;
    std::lock_guard lock(listenerMutex_);
    for (const Activation& activation : activations) {
        if (rosterListener_)
            rosterListener_->OnActiveTeamChanged(activation);
    }
}

// ---- toplevels

void WaylandDesktop::OnToplevel(zwlr_foreign_toplevel_handle_v1* proxy) {
    auto handle = std::make_unique<Handle>();
    handle->desktop = this;
    handle->proxy = proxy;
    {
        std::lock_guard lock(mutex_);
        handle->token = mirror_.Add();
    }
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener, handle.get());
    handles_[handle->token] = std::move(handle);
}

void WaylandDesktop::OnTitle(int32_t token, const char* title) {
    std::lock_guard lock(mutex_);
    mirror_.SetTitle(token, title ? std::string_view(title) : std::string_view());
}

void WaylandDesktop::OnAppId(int32_t token, const char* appId) {
    std::lock_guard lock(mutex_);
    mirror_.SetAppId(token, appId ? std::string_view(appId) : std::string_view());
}

void WaylandDesktop::OnStates(int32_t token, const uint32_t* values, size_t count) {
    std::lock_guard lock(mutex_);
    mirror_.SetStates(token, values, count);
}

void WaylandDesktop::OnParent(int32_t token, bool hasParent) {
    std::lock_guard lock(mutex_);
    mirror_.SetParent(token, hasParent);
}

void WaylandDesktop::OnDone(int32_t token) {
    std::optional<std::string> appId;
    {
        std::lock_guard lock(mutex_);
        appId = mirror_.PendingAppId(token);
    }
    // The desktop entry is looked up outside the mirror's lock: readers never wait on files.
    const std::string executable = appId ? ExecutableForAppId(*appId) : std::string();
    std::lock_guard lock(mutex_);
    if (std::optional<int32_t> team = mirror_.Done(token, executable))
        toTell_.push_back(Activation{*team, mirror_.ExecutableOf(*team).value_or("")});
    ++generation_;
    changed_.notify_all();
}

// The handle goes first, the mirror after: whoever sees the toplevel gone
// sees a desktop that has finished with it.
void WaylandDesktop::OnClosed(int32_t token) {
    if (auto found = handles_.find(token); found != handles_.end()) {
        ++requests_;
        zwlr_foreign_toplevel_handle_v1_destroy(found->second->proxy);
        handles_.erase(found);
    }
    std::lock_guard lock(mutex_);
    mirror_.Closed(token);
    ++generation_;
    changed_.notify_all();
}

// What an app id stands for, remembered per app id (bounded: a client that
// invents app ids only makes the memory start over).
std::string WaylandDesktop::ExecutableForAppId(const std::string& appId) {
    if (appId.empty())
        return {};
    if (auto known = executableOfAppId_.find(appId); known != executableOfAppId_.end())
        return known->second;
    if (executableOfAppId_.size() >= 1024)
        executableOfAppId_.clear();
    std::string executable = ExecutableOfAppId(appId);
    executableOfAppId_[appId] = executable;
    return executable;
}

// ---- roster and window list, from the mirror

int32_t WaylandDesktop::OwnTeam() {
    return kOwnTeam;
}

std::optional<int32_t> WaylandDesktop::ActiveTeam() {
    std::lock_guard lock(mutex_);
    return mirror_.ActiveTeam();
}

std::optional<std::string> WaylandDesktop::ExecutableOf(int32_t team) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> executable = mirror_.ExecutableOf(team);
    if (executable && executable->empty())
        return std::nullopt;
    return executable;
}

void WaylandDesktop::SetRosterListener(RosterListener* listener) {
    std::lock_guard lock(listenerMutex_);
    rosterListener_ = listener;
}

std::vector<int32_t> WaylandDesktop::TokensOf(int32_t team) {
    std::lock_guard lock(mutex_);
    return mirror_.TokensOf(team);
}

std::optional<WindowDescription> WaylandDesktop::Describe(int32_t token) {
    std::lock_guard lock(mutex_);
    return mirror_.Describe(token);
}

void WaylandDesktop::BringToFront(int32_t token, const ActionCause&) {
    bool minimized;
    {
        std::lock_guard lock(mutex_);
        minimized = mirror_.Minimized(token);
    }
    std::lock_guard lock(wlMutex_);
    auto found = handles_.find(token);
    if (found == handles_.end())
        return;
    if (minimized) {
        ++requests_;
        zwlr_foreign_toplevel_handle_v1_unset_minimized(found->second->proxy);
    }
    if (seat_) {
        ++requests_;
        zwlr_foreign_toplevel_handle_v1_activate(found->second->proxy, seat_);
    }
    Flush();
}

void WaylandDesktop::Minimize(int32_t token, const ActionCause&) {
    std::lock_guard lock(wlMutex_);
    auto found = handles_.find(token);
    if (found == handles_.end())
        return;
    ++requests_;
    zwlr_foreign_toplevel_handle_v1_set_minimized(found->second->proxy);
    Flush();
}

std::optional<AppIdentity> WaylandDesktop::IdentityOf(int32_t team) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> appId = mirror_.AppIdOf(team);
    if (!appId)
        return std::nullopt;
    AppIdentity identity;
    identity.appId = *appId;
    identity.name = mirror_.ExecutableOf(team).value_or("");
    return identity;
}

std::optional<ArgbImage> WaylandDesktop::IconFor(int32_t team) {
    std::optional<std::string> appId;
    {
        std::lock_guard lock(mutex_);
        appId = mirror_.AppIdOf(team);
    }
    if (!appId)
        return std::nullopt;
    return IconOfApp(*appId);
}

FontSpec WaylandDesktop::DefaultFont() {
    FontSpec fontSpec;
    fontSpec.family = "sans-serif";
    fontSpec.sizePoints = 8.0;
    fontSpec.dpi = 96.0 * scale_;
    return fontSpec;
}

uint64_t WaylandDesktop::MirrorGeneration() {
    std::lock_guard lock(mutex_);
    return generation_;
}

uint64_t WaylandDesktop::WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
    return generation_;
}

size_t WaylandDesktop::HandleCount() {
    std::lock_guard lock(mutex_);
    return mirror_.HandleCount();
}

std::vector<WindowDescription> WaylandDesktop::AllToplevels() {
    std::lock_guard lock(mutex_);
    std::vector<WindowDescription> all;
    for (int32_t token : mirror_.AllTokens())
        all.push_back(*mirror_.Describe(token));
    return all;
}

size_t WaylandDesktop::TeamCount() {
    std::lock_guard lock(mutex_);
    return mirror_.TeamCount();
}

}  // namespace platform::wayland
