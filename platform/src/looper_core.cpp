// The queues, threads and registry behind BLooper; see looper_core.h.
//
// Idle accounting: `work` counts what loops still have to do (queued
// messages, also on a loop that has yet to start, the message in hand, a
// thread that is tearing its looper down).
// WaitUntilIdle waits on `idle` until it is zero and no pulse is due.
#include "looper_core.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "desktop.h"
#include "kit/looper.h"

namespace platform {
namespace {

struct Kit {
    std::mutex mutex;
    std::map<uint64_t, LooperCore*> registry;  // live loopers; entries stay valid under `mutex`
    uint64_t nextToken = 1;                    // tokens are never reused
    int64_t work = 0;
    int liveThreads = 0;
    std::condition_variable idle;       // work fell to zero, or a pulse ran
    std::condition_variable changed;    // a thread ended, a window answered
    std::vector<std::thread> finished;  // ended threads, still to be joined
};

// Never destroyed: a loop thread may still touch it while statics go away.
Kit& K() {
    static Kit* kit = new Kit;
    return *kit;
}

void WorkDoneLocked(int64_t amount = 1) {
    Kit& k = K();
    k.work -= amount;
    if (k.work <= 0)
        k.idle.notify_all();
}

void JoinAll(std::vector<std::thread>& threads) {
    for (std::thread& t : threads) {
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
    }
    threads.clear();
}

int64_t Now() {
    return TheDesktop().NowMicros();
}

// "w>" and the looper's name, as far as the system keeps it (15 bytes), so
// per-thread figures (top -H, /proc/PID/task) say which loop is which.
void NameThisThread(const BLooper* owner) {
    std::string name = "w>";
    if (owner != nullptr)
        name += owner->Name();
    name.resize(std::min<size_t>(name.size(), 15));
    pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace

LooperCore::LooperCore(BLooper* owner) : owner_(owner), token_(K().nextToken++) {}

std::shared_ptr<LooperCore> LooperCore::Create(BLooper* owner) {
    std::lock_guard lock(K().mutex);
    std::shared_ptr<LooperCore> core(new LooperCore(owner));
    K().registry[core->token_] = core.get();
    return core;
}

LooperCore::~LooperCore() {
    // The thread object was handed to Kit::finished by the thread itself;
    // a looper that never ran has none.
    if (thread_.joinable())
        thread_.detach();
}

status_t LooperCore::Post(uint64_t token, const BMessage& message) {
    Kit& k = K();
    std::shared_ptr<LooperCore> sleeper;  // keeps the core alive until it is woken
    {
        std::lock_guard lock(k.mutex);
        auto it = k.registry.find(token);
        if (it == k.registry.end())
            return B_BAD_PORT_ID;
        LooperCore& core = *it->second;
        if (core.quitting_ || core.ended_)
            return B_BAD_PORT_ID;
        core.queue_.push_back(message);
        ++k.work;
        if (core.sleeping_) {
            core.sleeping_ = false;
            sleeper = core.shared_from_this();
        }
    }
    // Woken with the mutex free, so the loop takes it at once; a loop that
    // is busy finds the message when it next looks.
    if (sleeper)
        sleeper->wake_.notify_one();
    return B_OK;
}

bool LooperCore::IsAlive(uint64_t token) {
    std::lock_guard lock(K().mutex);
    auto it = K().registry.find(token);
    return it != K().registry.end() && !it->second->ended_;
}

bool LooperCore::StartThread() {
    std::vector<std::thread> done;
    {
        Kit& k = K();
        std::lock_guard lock(k.mutex);
        if (started_ || !registered_)
            return false;
        started_ = true;
        running_ = true;
        hasThread_ = true;
        ++k.liveThreads;
        // The thread's first step takes the mutex, so it sees thread_ assigned.
        thread_ = std::thread(&LooperCore::ThreadMain, shared_from_this());
        done.swap(k.finished);
    }
    JoinAll(done);
    return true;
}

void LooperCore::ThreadMain(std::shared_ptr<LooperCore> self) {
    Kit& k = K();
    std::unique_lock lock(k.mutex);
    NameThisThread(self->owner_);
    self->Loop(lock);
    // The loop has left the registry; tearing the object down is still work.
    ++k.work;
    BLooper* owner = self->owner_;
    self->owner_ = nullptr;
    lock.unlock();
    delete owner;  // the looper is destroyed on its own thread
    lock.lock();
    self->finished_ = true;
    --k.liveThreads;
    k.finished.push_back(std::move(self->thread_));
    k.changed.notify_all();
    WorkDoneLocked();
}

void LooperCore::RunHere() {
    Kit& k = K();
    std::unique_lock lock(k.mutex);
    if (started_ || !registered_)
        return;
    started_ = true;
    running_ = true;
    Loop(lock);
    finished_ = true;
    k.changed.notify_all();
}

void LooperCore::Loop(std::unique_lock<std::mutex>& lock) {
    Kit& k = K();
    loopThread_ = std::this_thread::get_id();
    while (!quitting_ && owner_ != nullptr) {
        if (held_) {
            wake_.wait(lock);
            continue;
        }
        int64_t now = pulseRate_ > 0 ? Now() : 0;
        if (PulseDueLocked(now)) {
            // Once per period boundary passed: a late loop catches up in order
            // on a manual clock; on the wall clock it skips what it missed.
            nextPulse_ += pulseRate_;
            if (!TheDesktop().ManualClock() && nextPulse_ <= now)
                nextPulse_ = now + pulseRate_;
            ++k.work;
            lock.unlock();
            BMessage pulse(B_PULSE);
            owner_->DispatchMessage(&pulse, owner_);
            lock.lock();
            WorkDoneLocked();
            continue;
        }
        if (!queue_.empty()) {
            BMessage message = queue_.pop_front();
            lock.unlock();
            Handle(message);
            lock.lock();
            WorkDoneLocked();
            continue;
        }
        sleeping_ = true;
        if (pulseRate_ > 0 && !TheDesktop().ManualClock()) {
            wake_.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(nextPulse_ - now, 1)));
        } else {
            wake_.wait(lock);
        }
        sleeping_ = false;
    }
    // Leave the registry before anything is destroyed; drop what is queued.
    if (registered_) {
        k.registry.erase(token_);
        registered_ = false;
    }
    ended_ = true;
    running_ = false;
    WorkDoneLocked(static_cast<int64_t>(queue_.size()));
    queue_.clear();
    if (answer_ == Answer::Pending)
        answer_ = Answer::Agreed;
    k.changed.notify_all();
}

void LooperCore::Handle(BMessage& message) {
    BLooper* owner = owner_;
    switch (message.what) {
        case kNoOp:
            return;
        case kQuitFromOutside:
        case kForcedQuit:
            owner->Quit();
            return;
        case kAppAsksQuit: {
            bool agreed = owner->QuitRequested();
            {
                std::lock_guard lock(K().mutex);
                answer_ = agreed ? Answer::Agreed : Answer::Refused;
                K().changed.notify_all();
            }
            if (agreed)
                owner->Quit();
            return;
        }
        default:
            owner->DispatchMessage(&message, owner);
    }
}

bool LooperCore::PulseDueLocked(int64_t now) const {
    return running_ && pulseRate_ > 0 && now >= nextPulse_;
}

bool LooperCore::IsRunning() const {
    std::lock_guard lock(K().mutex);
    return running_;
}

bool LooperCore::OnLoopThread() const {
    std::lock_guard lock(K().mutex);
    return running_ && loopThread_ == std::this_thread::get_id();
}

bool LooperCore::HasThread() const {
    std::lock_guard lock(K().mutex);
    return hasThread_;
}

void LooperCore::EndLoop() {
    std::lock_guard lock(K().mutex);
    quitting_ = true;
    wake_.notify_all();
}

void LooperCore::QuitFromOutside() {
    std::shared_ptr<LooperCore> self = shared_from_this();
    Post(token_, BMessage(kQuitFromOutside));
    std::unique_lock lock(K().mutex);
    K().changed.wait(lock, [&] { return self->finished_ || !self->started_; });
}

void LooperCore::Forget() {
    Kit& k = K();
    std::lock_guard lock(k.mutex);
    if (registered_) {
        k.registry.erase(token_);
        registered_ = false;
    }
    WorkDoneLocked(static_cast<int64_t>(queue_.size()));
    queue_.clear();
    owner_ = nullptr;
    ended_ = true;
    running_ = false;
    k.changed.notify_all();
}

void LooperCore::SetPulseRate(int64_t micros) {
    int64_t now = Now();
    std::lock_guard lock(K().mutex);
    pulseRate_ = std::max<int64_t>(micros, 0);
    nextPulse_ = now + pulseRate_;
    wake_.notify_all();
}

int64_t LooperCore::PulseRate() const {
    std::lock_guard lock(K().mutex);
    return pulseRate_;
}

bool LooperCore::AskWindowsToQuit() {
    Kit& k = K();
    std::unique_lock lock(k.mutex);
    std::vector<std::shared_ptr<LooperCore>> asked;
    for (auto& [token, core] : k.registry) {
        if (!core->isWindow_ || !core->hasThread_ || core->quitting_ || core->ended_)
            continue;
        core->answer_ = Answer::Pending;
        core->queue_.push_back(BMessage(kAppAsksQuit));
        ++k.work;
        core->wake_.notify_one();
        asked.push_back(core->shared_from_this());
    }
    k.changed.wait(lock, [&] {
        for (auto& core : asked) {
            if (core->answer_ == Answer::Pending && !core->ended_)
                return false;
        }
        return true;
    });
    bool all = true;
    for (auto& core : asked) {
        if (core->answer_ == Answer::Refused)
            all = false;
        core->answer_ = Answer::None;
    }
    return all;
}

void LooperCore::EndAllLoopsAndWait() {
    Kit& k = K();
    std::vector<std::thread> done;
    {
        std::unique_lock lock(k.mutex);
        for (auto& [token, core] : k.registry) {
            if (!core->hasThread_ || core->quitting_ || core->ended_)
                continue;
            core->queue_.push_back(BMessage(kForcedQuit));
            ++k.work;
            core->wake_.notify_one();
        }
        k.changed.wait(lock, [&] { return k.liveThreads == 0; });
        done.swap(k.finished);
    }
    JoinAll(done);
}

bool LooperCore::WaitUntilIdle(double timeoutSeconds) {
    Kit& k = K();
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<int64_t>(std::max(timeoutSeconds, 0.0) * 1e6));
    std::unique_lock lock(k.mutex);
    auto idle = [&] {
        if (k.work > 0)
            return false;
        int64_t now = -1;
        for (auto& [token, core] : k.registry) {
            if (!core->running_ || core->pulseRate_ <= 0)
                continue;
            if (now < 0)
                now = Now();
            if (core->PulseDueLocked(now))
                return false;
        }
        return true;
    };
    bool ok = k.idle.wait_until(lock, deadline, idle);
    if (ok) {
        std::vector<std::thread> done;
        done.swap(k.finished);
        lock.unlock();
        JoinAll(done);
    }
    return ok;
}

void LooperCore::WakeAll() {
    Kit& k = K();
    std::lock_guard lock(k.mutex);
    for (auto& [token, core] : k.registry)
        core->wake_.notify_all();
    k.idle.notify_all();
}

bool LooperCore::Hold(uint64_t token) {
    std::lock_guard lock(K().mutex);
    auto it = K().registry.find(token);
    if (it == K().registry.end())
        return false;
    it->second->held_ = true;
    return true;
}

void LooperCore::Release(uint64_t token) {
    std::lock_guard lock(K().mutex);
    auto it = K().registry.find(token);
    if (it == K().registry.end())
        return;
    it->second->held_ = false;
    it->second->wake_.notify_all();
}

}  // namespace platform
