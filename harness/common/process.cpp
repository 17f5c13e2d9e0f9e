// Programs the tests start: in process groups of their own, with pipes, ended
// by a deadline; and the one way a test waits for a condition.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace trelin_test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsLeft(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

Clock::time_point DeadlineIn(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

// Waits until the process ends or the deadline passes; true when reaped.
bool ReapBy(pid_t pid, Clock::time_point deadline, int* status) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (pidfd >= 0)
                close(pidfd);
            return r == pid;
        }
        const double left = SecondsLeft(deadline);
        if (left <= 0)
            break;
        pollfd fd{pidfd, POLLIN, 0};
        // Without a pidfd, poll() on nothing still bounds each wait.
        (void)poll(pidfd >= 0 ? &fd : nullptr, pidfd >= 0 ? 1 : 0,
                   std::min(100, static_cast<int>(left * 1000) + 1));
    }
    if (pidfd >= 0)
        close(pidfd);
    return false;
}

}  // namespace

bool Reap(pid_t pid, double seconds, int* status) {
    return ReapBy(pid, DeadlineIn(seconds), status);
}

std::optional<ProcessStatus> StatusOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The name in parentheses may hold anything; after it come the state
    // (the third field), the parent (4th), the flags (9th), the start (22nd).
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    ProcessStatus status;
    for (int index = 3; fields >> field; ++index) {
        const unsigned long long number = std::strtoull(field.c_str(), nullptr, 10);
        if (index == 3 && field == "Z")
            return std::nullopt;
        if (index == 4)
            status.parent = static_cast<pid_t>(number);
        if (index == 9)
            status.kernelThread = (number & 0x00200000) != 0;  // PF_KTHREAD
        if (index == 22) {
            status.start = number;
            return status;
        }
    }
    return std::nullopt;
}

namespace {

bool Running(pid_t pid) {
    return StatusOf(pid).has_value();
}

// Whose processes a session may have started: this user's, and as root
// nobody's (the sessions' compositors and clients run as nobody then).
bool SessionsUser(uid_t uid) {
    if (uid == getuid())
        return true;
    if (geteuid() != 0)
        return false;
    static const std::optional<uid_t> nobody = []() -> std::optional<uid_t> {
        const passwd* entry = getpwnam("nobody");
        return entry ? std::optional<uid_t>(entry->pw_uid) : std::nullopt;
    }();
    return nobody && uid == *nobody;
}

// Whether the process's pids are ours: a process of another pid namespace
// (a container's) names other processes by pids of its own.
bool OurPidNamespace(const std::filesystem::path& proc) {
    static const std::string ours = [] {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/ns/pid", error).string();
    }();
    std::error_code error;
    return std::filesystem::read_symlink(proc / "ns/pid", error).string() == ours;
}

// Whether a variable of the process's environment is one `matches` wants.
// A read that overlaps the process's exec finds the old program's memory
// gone, or the new one's not yet set up, and reads nothing: an empty
// environment is read again a few times (a kernel thread has none at all).
bool EnvironmentHas(pid_t pid, const std::function<bool(const std::string&)>& matches) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::string variable;
        bool empty = true;
        while (std::getline(environment, variable, '\0')) {
            empty = false;
            if (matches(variable))
                return true;
        }
        const std::optional<ProcessStatus> status = StatusOf(pid);
        if (!empty || !status || status->kernelThread)
            return false;
        (void)poll(nullptr, 0, 1);
    }
    return false;
}

}  // namespace

std::vector<pid_t> ProcessesWithEnvironment(const std::function<bool(const std::string&)>& matches) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = item.path().filename();
        if (name.empty() || name.size() > 9 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        struct stat info {};
        if (pid == getpid() || stat(item.path().c_str(), &info) != 0 || !SessionsUser(info.st_uid) ||
            !OurPidNamespace(item.path()))
            continue;
        if (EnvironmentHas(pid, matches))
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry) {
    return ProcessesWithEnvironment([&](const std::string& variable) { return variable == entry; });
}

std::vector<pid_t> EndProcesses(const std::function<std::vector<pid_t>()>& find, double seconds) {
    const auto deadline = DeadlineIn(seconds);
    std::vector<pid_t> left = find();
    auto waitGone = [&](Clock::time_point until) {
        for (;;) {
            std::erase_if(left, [](pid_t pid) { return !Running(pid); });
            if (left.empty() || Clock::now() >= until)
                return;
            (void)poll(nullptr, 0, 20);
        }
    };
    for (pid_t pid : left)
        kill(pid, SIGTERM);
    waitGone(std::min(deadline, DeadlineIn(2)));
    // What did not end, and what an ending one started meanwhile.
    for (pid_t pid : find())
        if (std::find(left.begin(), left.end(), pid) == left.end())
            left.push_back(pid);
    for (pid_t pid : left)
        kill(pid, SIGKILL);
    waitGone(deadline);
    return left;
}

std::vector<pid_t> EndProcessesWithEnvironment(const std::string& entry, double seconds) {
    return EndProcesses([&] { return ProcessesWithEnvironment(entry); }, seconds);
}

bool WaitUntil(const std::function<bool()>& check, double seconds, const std::function<void()>& pause) {
    const auto deadline = DeadlineIn(seconds);
    for (;;) {
        if (check())
            return true;
        if (Clock::now() >= deadline)
            return false;
        pause();
    }
}

Process Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    Process p;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (options.pipeStdin && pipe2(in, O_CLOEXEC) != 0)
        return p;
    if (options.pipeStdout && pipe2(out, O_CLOEXEC) != 0)
        return p;
    if (options.pipeStderr && pipe2(err, O_CLOEXEC) != 0)
        return p;
    // Everything the child needs is prepared before fork.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : options.env) {
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy)
        args.push_back(s.data());
    args.push_back(nullptr);
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(options.pipeStdin ? in[0] : devnull, 0);
        dup2(options.pipeStdout ? out[1] : devnull, 1);
        dup2(options.pipeStderr ? err[1] : devnull, 2);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(devnull);
    if (pid < 0)
        return p;
    setpgid(pid, pid);  // also here, so that a kill right after start reaches the group
    p.pid = pid;
    if (options.pipeStdin)
        close(in[0]), p.stdinFd = in[1];
    if (options.pipeStdout)
        close(out[1]), p.stdoutFd = out[0];
    if (options.pipeStderr)
        close(err[1]), p.stderrFd = err[0];
    return p;
}

void Stop(Process& p) {
    if (p.pid > 0) {
        int status;
        kill(-p.pid, SIGTERM);
        if (!ReapBy(p.pid, DeadlineIn(5), &status)) {
            kill(-p.pid, SIGKILL);
            ReapBy(p.pid, DeadlineIn(5), &status);
        }
        kill(-p.pid, SIGKILL);  // anything the program left in its group
    }
    for (int* fd : {&p.stdinFd, &p.stdoutFd, &p.stderrFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    p.pid = -1;
}

std::optional<int> WaitExit(Process& p, double seconds) {
    int status = 0;
    if (p.pid <= 0 || !ReapBy(p.pid, DeadlineIn(seconds), &status))
        return std::nullopt;
    kill(-p.pid, SIGKILL);
    p.pid = -1;
    return status;
}

std::optional<std::string> ReadLine(int fd, double seconds) {
    const auto deadline = DeadlineIn(seconds);
    std::string line;
    for (;;) {
        const double left = SecondsLeft(deadline);
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

std::string ReadAll(int fd, double seconds) {
    const auto deadline = DeadlineIn(seconds);
    std::string all;
    for (;;) {
        const double left = SecondsLeft(deadline);
        if (left <= 0)
            return all;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace trelin_test
