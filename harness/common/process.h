// Programs the tests start, and waiting for a condition: what every
// desktop's session (X11, Wayland, and any other) shares. Waiting is by
// polling a condition with a deadline in seconds, never by sleeping a fixed
// time.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelin_test {

// Calls `check` until it is true or `seconds` have passed; `pause` waits
// for something to happen between checks (at most a fraction of a second).
bool WaitUntil(const std::function<bool()>& check, double seconds, const std::function<void()>& pause);

// A started program: its pid (also its process group) and pipes to it.
struct Process {
    pid_t pid = -1;
    int stdinFd = -1;   // write end, or -1
    int stdoutFd = -1;  // read end, or -1
    int stderrFd = -1;  // read end, or -1
};

struct SpawnOptions {
    bool pipeStdin = false;
    bool pipeStdout = false;
    bool pipeStderr = false;
    std::map<std::string, std::string> env = {};  // added to (or, with "", removed from) the environment
};

// Starts argv[0] (searched in PATH) in a process group of its own.
Process Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});
// Ends the process group (TERM, then KILL after a deadline) and reaps it.
void Stop(Process& process);
// Waits for the process to end within `seconds`; its wait status, or nothing.
std::optional<int> WaitExit(Process& process, double seconds);
// One line from `fd` (without the newline), or nothing by the deadline or at EOF.
std::optional<std::string> ReadLine(int fd, double seconds);
// Everything left in `fd` until EOF or the deadline.
std::string ReadAll(int fd, double seconds);

// Reaps `pid` (not a Process of ours: the caller keeps it) within `seconds`; true when reaped.
bool Reap(pid_t pid, double seconds, int* status);

// What /proc/PID/stat tells of a running process; nothing when it is gone
// or a zombie.
struct ProcessStatus {
    pid_t parent = 0;
    // In clock ticks since boot: with the pid it names the process even
    // after the pid is taken again.
    unsigned long long start = 0;
    bool kernelThread = false;
};
std::optional<ProcessStatus> StatusOf(pid_t pid);

// The running processes but this one, of this user (and as root of nobody
// too, as whom the sessions run compositors and their clients), one of whose
// environment's variables `matches` wants: what the programs a session started
// started in turn, also those that left its process groups (daemons, D-Bus
// activations).
std::vector<pid_t> ProcessesWithEnvironment(const std::function<bool(const std::string&)>& matches);
// Those whose environment holds exactly `entry` ("NAME=value").
std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry);
// Ends what `find` finds (TERM, then KILL to what is still there and to what
// it finds then, started meanwhile) and returns once all are gone or the
// deadline of `seconds` passed; the ones still there.
std::vector<pid_t> EndProcesses(const std::function<std::vector<pid_t>()>& find, double seconds = 10);
std::vector<pid_t> EndProcessesWithEnvironment(const std::string& entry, double seconds = 10);

}  // namespace trelin_test
