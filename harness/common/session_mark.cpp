// Session marks: "<owner's pid>-<owner's start>-<count>", and the ends of
// what carries them.
#include "session_mark.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <optional>

#include "process.h"

namespace trelin_test {
namespace {

// The "=" is part of the prefix, so a variable whose name merely begins with the mark's name does
// not match.
const std::string kPrefix = std::string(kSessionMarkName) + "=";

// Whether a mark's owner is gone; a value not of our form is left alone.
bool OwnerGone(const std::string& value) {
    const char* at = value.data();
    const char* end = value.data() + value.size();
    pid_t owner = 0;
    unsigned long long start = 0;
    auto [afterPid, pidError] = std::from_chars(at, end, owner);
    // For "812-40961-2" this reads owner 812 and stops at the first "-". The end is tested before
    // the character there, as a bare "812" leaves nothing to read.
    if (pidError != std::errc() || owner <= 0 || afterPid == end || *afterPid != '-')
        return false;
    auto [afterStart, startError] = std::from_chars(afterPid + 1, end, start);
    if (startError != std::errc() || afterStart == end || *afterStart != '-')
        return false;
    const std::optional<ProcessStatus> status = StatusOf(owner);
    // StatusOf gives nothing for a zombie too, so an unreaped owner counts as gone. A differing
    // start means that the pid now belongs to another process.
    return !status || status->start != start;
}

}  // namespace

SessionMark::SessionMark() {
    EndOrphanedSessions();
    // Counts from 1 across the process, so two sessions of one test program carry different marks
    // and EndAll of one spares the other.
    static std::atomic<int> sessions{0};
    value_ = std::to_string(getpid()) + "-" +
             std::to_string(StatusOf(getpid()).value_or(ProcessStatus{}).start) + "-" +
             std::to_string(++sessions);
    entry_ = kPrefix + value_;
}

void SessionMark::AddTo(std::map<std::string, std::string>& environment) const {
    environment[kSessionMarkName] = value_;
}

std::vector<pid_t> SessionMark::EndAll(double seconds) const {
    return EndProcessesWithEnvironment(entry_, seconds);
}

std::vector<pid_t> EndOrphanedSessions(double seconds) {
    return EndProcesses(
        [] {
            return ProcessesWithEnvironment([](const std::string& variable) {
                return variable.starts_with(kPrefix) && OwnerGone(variable.substr(kPrefix.size()));
            });
        },
        seconds);
}

}  // namespace trelin_test
