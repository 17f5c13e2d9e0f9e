// The mark every private session of the tests (X11, Wayland, GNOME Shell)
// puts in the environment of each process it starts, and what it is for: a
// session's teardown ends whatever still carries its mark, and each new
// session first ends what sessions of test processes that are gone left
// behind. A test process killed from outside (a time limit's SIGKILL, a
// Ctrl-C) runs no teardown, and its compositor, buses and clients would
// otherwise load the machine for the tests after it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace trelin_test {

inline constexpr const char* kSessionMarkName = "TRELIN_TEST_SESSION";

class SessionMark {
public:
    // A new mark owned by this process: its pid, its start (a pid taken again
    // is not the owner) and a count. Ends first, by EndOrphanedSessions, what
    // sessions of owners that are gone left running.
    SessionMark();

    // "NAME=value", as it stands in an environment.
    const std::string& Entry() const { return entry_; }
    // Puts the mark into a program's environment.
    void AddTo(std::map<std::string, std::string>& environment) const;
    // Ends every process that carries it; the ones still there after `seconds`.
    std::vector<pid_t> EndAll(double seconds = 10) const;

private:
    std::string value_;
    std::string entry_;
};

// Ends every process whose mark names an owner that is no longer running;
// the ones still there after `seconds`.
std::vector<pid_t> EndOrphanedSessions(double seconds = 10);

}  // namespace trelin_test
