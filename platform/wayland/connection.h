// What every Wayland desktop shares: the connection, the registry's globals,
// the outputs and their scale, the seat, and the event thread. The parts
// built on it (the surface host with its role, a window-list source) bind the
// globals they need from what the registry offered, add their listeners, and
// take the lock before any request.
//
// At start: one round trip for the registry (the connection binds the core
// globals as they come: wl_compositor, wl_shm, wl_seat, each wl_output), then
// the parts bind theirs, then Start makes a second round trip (the outputs'
// scales, the seat's capabilities, whatever the parts' globals send at once)
// and starts the event thread. From then on the event thread only reads
// events; requests go out when the kit asks for an action or paints.
//
// Threads: the event thread dispatches with Lock() held; every other thread
// that sends a request or touches a Wayland object holds it too, so no object
// is destroyed under a request. The lock is recursive: a listener of ours may
// present from inside a dispatch.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_output;
struct wl_interface;

namespace platform::wayland {

class Seat;

class Connection {
public:
    // Connects to `display` (null: $WAYLAND_DISPLAY, else the default socket)
    // and reads the registry. Null when there is no compositor, or it lacks
    // wl_compositor or wl_shm; `error` then says so in a few words.
    static std::unique_ptr<Connection> Open(const char* display, std::string* error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Whether the registry offered a global of that interface at start.
    bool Offers(const std::string& interface) const;
    // Binds the first global of `interface`, at most `mostVersion`; null when
    // none was offered. Before Start only.
    void* Bind(const wl_interface* interface, uint32_t mostVersion);

    // The second round trip, then the event thread. False (with `error`) when
    // the compositor did not answer.
    bool Start(std::string* error);
    // Ends the event thread; the objects stay until the connection goes.
    void StopEvents();
    // Run on the event thread after every batch of events, with no lock held.
    void AfterEvents(std::function<void()> hook);

    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    wl_shm* Shm() const { return shm_; }
    Seat& TheSeat() { return *seat_; }
    // The buffer scale surfaces get: the highest integer scale of the outputs
    // at start (a later change applies at the next start).
    int Scale() const { return scale_; }

    std::recursive_mutex& Lock() { return lock_; }
    // Sends what is buffered (Lock() held); when the socket is full the event
    // thread finishes.
    void Flush();
    // Every request sent and every round trip waited for, for tests and the soak.
    void Sent(uint64_t requests = 1) { requests_ += requests; }
    uint64_t RequestCount() const { return requests_.load(); }
    uint64_t RoundTripCount() const { return roundTrips_.load(); }

    // Called from the registry's listeners (event thread, lock held).
    struct Output;
    void OnGlobal(uint32_t name, const char* interface, uint32_t version);
    void OnGlobalRemove(uint32_t name);
    void OnOutputScale(Output* output, int32_t scale);

private:
    Connection();
    bool Connect(const char* display, std::string* error);
    void EventLoop();
    void Wake();

    struct Global {
        uint32_t name = 0;
        uint32_t version = 0;
    };
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    std::unique_ptr<Seat> seat_;
    std::multimap<std::string, Global> globals_;           // as offered at start
    std::map<uint32_t, std::unique_ptr<Output>> outputs_;  // by global name
    int scale_ = 1;

    std::atomic<uint64_t> requests_{0};
    std::atomic<uint64_t> roundTrips_{0};
    std::recursive_mutex lock_;
    std::vector<std::function<void()>> afterEvents_;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread events_;
};

}  // namespace platform::wayland
