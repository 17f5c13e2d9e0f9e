// A window-list source whose answers come from a WindowMirror that its own
// event thread feeds: the roster, the window lists and the teams' identities
// are read under one lock and never wait on the display server, so a pulse
// costs no request. A subclass turns its protocol's events into the mirror's
// calls (through Change) and supplies the actions and the icons.
//
// Threads: Change runs on the subclass's event thread; every read may come
// from any kit thread; TellRoster is called by the event thread with no lock of
// the subclass held, and tells the roster listener of the activations that
// changes queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "desktop.h"
#include "window_mirror.h"

namespace platform {

class MirroredSource : public WindowListSource {
public:
    int32_t OwnTeam() override { return kOwnTeam; }
    std::optional<int32_t> ActiveTeam() override;
    std::optional<std::string> ExecutableOf(int32_t team) override;
    bool ExecutableInto(int32_t team, std::string* name) override;
    void SetRosterListener(RosterListener* listener) override;

    std::vector<int32_t> TokensOf(int32_t team) override;
    void TokensInto(int32_t team, std::vector<int32_t>* tokens) override;
    std::optional<WindowDescription> Describe(int32_t token) override;
    bool DescribeInto(int32_t token, WindowDescription* described) override;

    std::optional<AppIdentity> IdentityOf(int32_t team) override;

    // For tests and benchmarks: a number that grows whenever the mirror
    // changes; WaitForMirror blocks until it passes `seen` or `timeout` runs
    // out, and returns the new value. The windows and teams the mirror holds.
    uint64_t MirrorGeneration();
    uint64_t WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout);
    size_t HandleCount();
    size_t TeamCount();
    std::vector<WindowDescription> AllWindows();

protected:
    // `change(mirror)` under the lock, returning a team to announce as newly
    // active (or nothing); the generation moves on and waiters wake.
    template <typename F>
    void Change(F&& change) {
        std::lock_guard lock(mutex_);
        if (std::optional<int32_t> team = change(mirror_))
            Queue(*team);
        ++generation_;
        changed_.notify_all();
    }
    // `read(mirror)` under the lock.
    template <typename F>
    auto Read(F&& read) {
        std::lock_guard lock(mutex_);
        return read(static_cast<const WindowMirror&>(mirror_));
    }
    void TellRoster();

private:
    void Queue(int32_t team);  // mutex_ held

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t generation_ = 0;
    WindowMirror mirror_;
    std::vector<Activation> toTell_;

    std::mutex listenerMutex_;
    RosterListener* rosterListener_ = nullptr;
};

}  // namespace platform
