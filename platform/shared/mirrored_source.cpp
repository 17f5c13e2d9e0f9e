// A window-list source answered from its mirror.
#include "mirrored_source.h"

namespace platform {

std::optional<int32_t> MirroredSource::ActiveTeam() {
    std::lock_guard lock(mutex_);
    return mirror_.ActiveTeam();
}

// A window without a key (no app id) names no program.
std::optional<std::string> MirroredSource::ExecutableOf(int32_t team) {
    std::string name;
    if (!ExecutableInto(team, &name))
        return std::nullopt;
    return name;
}

bool MirroredSource::ExecutableInto(int32_t team, std::string* name) {
    std::lock_guard lock(mutex_);
    // NameInto writes the name before the emptiness check, so a known team without a name gives
    // false and still leaves *name overwritten with "". An unknown team leaves it untouched.
    return mirror_.NameInto(team, name) && !name->empty();
}

void MirroredSource::SetRosterListener(RosterListener* listener) {
    std::lock_guard lock(listenerMutex_);
    rosterListener_ = listener;
}

std::vector<int32_t> MirroredSource::TokensOf(int32_t team) {
    std::lock_guard lock(mutex_);
    return mirror_.TokensOf(team);
}

void MirroredSource::TokensInto(int32_t team, std::vector<int32_t>* tokens) {
    std::lock_guard lock(mutex_);
    mirror_.TokensInto(team, tokens);
}

std::optional<WindowDescription> MirroredSource::Describe(int32_t token) {
    std::lock_guard lock(mutex_);
    return mirror_.Describe(token);
}

bool MirroredSource::DescribeInto(int32_t token, WindowDescription* described) {
    std::lock_guard lock(mutex_);
    return mirror_.DescribeInto(token, described);
}

std::optional<AppIdentity> MirroredSource::IdentityOf(int32_t team) {
    std::lock_guard lock(mutex_);
    return mirror_.IdentityOf(team);
}

void MirroredSource::Queue(int32_t team) {
    // Asks the mirror directly because Change already holds mutex_, which ExecutableInto would
    // lock again. The name is taken now, so the notice keeps it even if the team is gone by the
    // time TellRoster runs.
    toTell_.push_back(Activation{team, mirror_.NameOf(team).value_or("")});
}

void MirroredSource::TellRoster() {
    std::vector<Activation> activations;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue in one step, so no notice is told twice and the listener runs
        // without mutex_, free to read this source.
        activations.swap(toTell_);
    }
    if (activations.empty())
        return;
    // Held through the calls, so once SetRosterListener returns, the former listener gets no
    // further call. A listener must not call SetRosterListener from its callback.
    std::lock_guard lock(listenerMutex_);
    for (const Activation& activation : activations) {
        if (rosterListener_)
            rosterListener_->OnActiveTeamChanged(activation);
    }
}

uint64_t MirroredSource::MirrorGeneration() {
    std::lock_guard lock(mutex_);
    return generation_;
}

uint64_t MirroredSource::WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns at once if the generation already differs from `seen`. On a timeout the caller gets
    // `seen` back unchanged.
    changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
    return generation_;
}

size_t MirroredSource::HandleCount() {
    std::lock_guard lock(mutex_);
    return mirror_.HandleCount();
}

size_t MirroredSource::TeamCount() {
    std::lock_guard lock(mutex_);
    return mirror_.TeamCount();
}

std::vector<WindowDescription> MirroredSource::AllWindows() {
    std::lock_guard lock(mutex_);
    std::vector<WindowDescription> all;
    // AllTokens gives listed tokens only and the lock is still held, so Describe has a value to
    // dereference.
    for (int32_t token : mirror_.AllTokens())
        all.push_back(*mirror_.Describe(token));
    return all;
}

}  // namespace platform
