// The Wayland connection, its registry and outputs, and the event thread.
#include "connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wayland-client.h>

#include "desktop.h"
#include "seat.h"

namespace platform::wayland {

// The versions this desktop speaks, at most.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kShmVersion = 1;
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kOutputVersion = 2;

// Each Output is the user data of its own listener, so a scale event leads back to both the output
// and the connection. It is held through a unique_ptr, which keeps its address fixed while
// outputs_ changes.
struct Connection::Output {
    Connection* connection = nullptr;
    wl_output* proxy = nullptr;
    int scale = 1;
};

namespace {

constexpr const char* kLost = "the Wayland compositor closed the connection";

// The line for a lost connection: a protocol error names the interface and
// code the compositor gave (what we did wrong, or what it thinks we did).
[[noreturn]] void Lost(wl_display* display) {
    if (wl_display_get_error(display) == EPROTO) {
        // libwayland may leave the interface null when it cannot tell which object the error
        // concerns, hence the "?" in the message.
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        const std::string why = std::string(kLost) + " over a protocol error (" +
                                (interface && interface->name ? interface->name : "?") + " error " +
                                std::to_string(code) + ")";
        DesktopLost(why.c_str());
    }
    DesktopLost(kLost);
}

void RegistryGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    static_cast<Connection*>(data)->OnGlobal(name, interface, version);
}
void RegistryGlobalRemove(void* data, wl_registry*, uint32_t name) {
    static_cast<Connection*>(data)->OnGlobalRemove(name);
}
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void* data, wl_output*, int32_t scale) {
    auto* o = static_cast<Connection::Output*>(data);
    o->connection->OnOutputScale(o, scale);
}
// Filling the struct by member leaves any events that newer libwayland headers add as null, and
// the code still builds against those headers.
wl_output_listener OutputListener() {
    // Only the events of the version bound (2) are ever sent.
    wl_output_listener listener{};
    listener.geometry = OutputGeometry;
    listener.mode = OutputMode;
    listener.done = OutputDone;
    listener.scale = OutputScale;
    return listener;
}
const wl_output_listener kOutputListener = OutputListener();

}  // namespace

Connection::Connection() = default;

std::unique_ptr<Connection> Connection::Open(const char* display, std::string* error) {
    std::unique_ptr<Connection> connection(new Connection());
    if (!connection->Connect(display, error))
        return nullptr;
    return connection;
}

bool Connection::Connect(const char* display, std::string* error) {
    display_ = wl_display_connect(display);
    if (!display_) {
        if (error)
            *error = "cannot connect to the Wayland compositor";
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    Sent();
    // The listener has to be in place before the round trip, because events dispatched to a proxy
    // without one are dropped. Nothing is dispatched between the two calls above and this one.
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    ++roundTrips_;
    // The compositor answers the round trip only after announcing its globals, so OnGlobal has run
    // for each of them by the time this returns. A compositor_ or shm_ that is still null was
    // therefore not offered.
    if (wl_display_roundtrip(display_) < 0) {
        if (error)
            *error = "the Wayland compositor did not answer";
        return false;
    }
    std::string missing;
    if (!compositor_)
        missing = "wl_compositor";
    if (!shm_)
        missing += std::string(missing.empty() ? "" : " and ") + "wl_shm";
    if (!missing.empty()) {
        if (error)
            *error = "the Wayland compositor does not offer " + missing;
        return false;
    }
    // TheSeat() dereferences seat_ unconditionally, so a seat without a proxy fills the place
    // until OnGlobal attaches a real one.
    if (!seat_)
        seat_ = std::make_unique<Seat>(*this, nullptr);
    return true;
}

bool Connection::Start(std::string* error) {
    ++roundTrips_;
    if (wl_display_roundtrip(display_) < 0) {
        if (error)
            *error = "the Wayland compositor did not answer";
        return false;
    }
    // The outputs were bound during the first round trip, so their scale events have arrived by
    // now. Outputs at 1 and 2 give 2; with no outputs the initial 1 stays.
    for (const auto& entry : outputs_)
        scale_ = std::max(scale_, entry.second->scale);
    // Created before the thread because EventLoop polls it. Being non-blocking, neither the write
    // in Wake nor the read in the loop can stall.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error = "no event descriptor";
        return false;
    }
    events_ = std::thread([this] { EventLoop(); });
    return true;
}

// Sets the flag before waking, so that the loop sees it as soon as poll returns. The joinable test
// lets the destructor call this again. Do not call it from the event thread, which cannot join
// itself, or with Lock() held, since the loop needs that lock to reach its exit.
void Connection::StopEvents() {
    stop_ = true;
    Wake();
    if (events_.joinable())
        events_.join();
}

// The event thread ends first, so no listener runs while objects go away. The proxies are
// destroyed before the display they belong to, and the flush sends requests still buffered, which
// disconnecting alone would not do. The null checks matter because a failed Connect leaves some
// members unset.
Connection::~Connection() {
    StopEvents();
    {
        std::lock_guard lock(lock_);
        seat_.reset();
        for (auto& entry : outputs_)
            wl_output_destroy(entry.second->proxy);
        outputs_.clear();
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

bool Connection::Offers(const std::string& interface) const {
    return globals_.count(interface) > 0;
}

void* Connection::Bind(const wl_interface* interface, uint32_t mostVersion) {
    auto found = globals_.find(interface->name);
    if (found == globals_.end())
        return nullptr;
    Sent();
    // Asking for more than the offered version is a protocol error, so the lower one wins: offered
    // 3 with a limit of 5 binds 3. Each call creates a new object.
    return wl_registry_bind(registry_, found->second.name, interface,
                            std::min(found->second.version, mostVersion));
}

void Connection::OnGlobal(uint32_t name, const char* interface, uint32_t version) {
    if (!interface)
        return;
    // events_ becomes joinable in Start, so a global announced later is not recorded and Offers
    // keeps describing the start. The branches below may still bind it.
    if (!events_.joinable())
        globals_.emplace(interface, Global{name, version});
    auto bind = [&](const wl_interface* what, uint32_t most) {
        Sent();
        return wl_registry_bind(registry_, name, what, std::min(version, most));
    };
    // The first compositor and the first shm win, and later ones are ignored. For seats, the test
    // for a null seat_ must come before the branch that calls seat_->Proxy(). Every output is
    // bound.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !compositor_) {
        compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
        shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, kShmVersion));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        seat_ = std::make_unique<Seat>(*this, static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion)));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_->Proxy()) {
        // A compositor may make its seat after its socket (phoc does, under
        // load): the seat that stood in for none takes it.
        seat_->Attach(static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion)));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->connection = this;
        output->proxy = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
        wl_output_add_listener(output->proxy, &kOutputListener, output.get());
        outputs_[name] = std::move(output);
    }
}

// Only outputs are tracked by global name, so the removal of anything else is ignored. The proxy
// goes before its Output, which the listener still points to.
void Connection::OnGlobalRemove(uint32_t name) {
    if (auto found = outputs_.find(name); found != outputs_.end()) {
        Sent();
        wl_output_destroy(found->second->proxy);
        outputs_.erase(found);
    }
}

void Connection::OnOutputScale(Output* output, int32_t scale) {
    // Surfaces keep the scale the font was chosen at; a later change applies to the next start.
    output->scale = std::clamp(scale, 1, 8);
}

void Connection::AfterEvents(std::function<void()> hook) {
    // EventLoop walks this list without a lock, so hooks have to be added before Start.
    afterEvents_.push_back(std::move(hook));
}

// ---- the event thread

void Connection::Wake() {
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void Connection::Flush() {
    // A full socket leaves requests in the buffer. Waking the loop makes it flush again and, if
    // the socket is still full, poll for room to write.
    if (wl_display_flush(display_) < 0 && errno == EAGAIN)
        Wake();
}

void Connection::EventLoop() {
    const int fd = wl_display_get_fd(display_);
    while (!stop_) {
        {
            std::lock_guard lock(lock_);
            // A non-zero result means events are still queued, and they must be dispatched before
            // reading can be announced. Once it returns 0, this pass owes exactly one
            // wl_display_read_events or wl_display_cancel_read.
            while (wl_display_prepare_read(display_) != 0) {
                if (wl_display_dispatch_pending(display_) < 0)
                    Lost(display_);
            }
        }
        bool wantWrite = false;
        if (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display_);
                Lost(display_);
            }
            wantWrite = true;
        }
        // POLLOUT is asked for only after an incomplete flush. A socket is writable most of the
        // time, so asking always would make poll return at once and the loop spin.
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                         {wakeFd_, POLLIN, 0}};
        // Every other thread wakes us when it must; the timeout is a safety net only.
        const int ready = poll(fds, 2, 10000);
        // A hangup or error also goes to the read, whose failure then ends in Lost. A wake, a
        // timeout or mere room to write cancels the read instead.
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(display_) < 0)
                Lost(display_);
        } else {
            wl_display_cancel_read(display_);
        }
        // Reading resets the eventfd counter to zero, so several wakes collapse into one pass.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        {
            std::lock_guard lock(lock_);
            // wl_display_read_events only queues what arrived; the listeners run here, under the
            // lock.
            if (wl_display_dispatch_pending(display_) < 0)
                Lost(display_);
        }
        // The hooks run on every pass, including one caused by a wake, a timeout or StopEvents, so
        // they must cope with there being no new events.
        for (const auto& hook : afterEvents_)
            hook();
    }
}

}  // namespace platform::wayland
