// Team ids per process lifetime and per X connection, and what /proc says.
#include "teams.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::x11 {

// Turns a process or an X client connection into an integer team id and later tells which program
// stands behind it. A process is keyed by its pid and the start time parsed from /proc, a
// connection by its client bits; both go through Make, which returns the id stored for an equal
// key or hands out the next one. The executable link is read once, when the team is made, and a
// class name noted later stands in only where that read gave nothing. No method takes a lock, so
// callers must serialise access.
std::optional<uint64_t> StartTimeFromStat(const std::string& stat) {
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // For "7 (a) b) S 1 ..." the last ')' leaves " S 1 ...", so i = 3 reads S and i = 22 leaves
    // the start time in field.
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    // After the command (field 2) comes field 3; field 22 is the 20th after it.
    for (int i = 3; i <= 22; ++i) {
        if (!(rest >> field))
            return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long v = std::strtoull(field.c_str(), &end, 10);
    if (end == field.c_str() || *end != '\0')
        return std::nullopt;
    return v;
}

std::optional<uint64_t> ProcessStartTime(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in)
        return std::nullopt;
    std::string stat;
    std::getline(in, stat);
    return StartTimeFromStat(stat);
}

namespace {

std::optional<std::string> ReadExe(pid_t pid) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    // readlink writes no terminating NUL, so the length it returned bounds the string.
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

int32_t TeamRegistry::Make(std::tuple<int, uint64_t, uint64_t> key, pid_t pid) {
    auto found = byKey_.find(key);
    if (found != byKey_.end())
        return found->second;
    const int32_t id = next_++;
    byKey_.emplace(key, id);
    Team team;
    team.pid = pid;
    if (pid > 0)
        team.exe = ReadExe(pid);
    teams_.emplace(id, std::move(team));
    return id;
}

int32_t TeamRegistry::ForProcess(pid_t pid) {
    // A process that is already gone still gets a team of its own (start 0).
    const uint64_t start = ProcessStartTime(pid).value_or(0);
    // The leading 0 or 1 keeps the two kinds of key apart: pid 5 with start 0 is {0, 5, 0}, client
    // base 5 is {1, 5, 0}.
    return Make({0, static_cast<uint64_t>(pid), start}, pid);
}

int32_t TeamRegistry::ForConnection(uint32_t clientBase) {
    return Make({1, clientBase, 0}, 0);
}

void TeamRegistry::NoteClassName(int32_t team, const std::string& className) {
    auto found = teams_.find(team);
    if (found == teams_.end() || className.empty())
        return;
    // Only a leaf: a class name is a bare name, never a path.
    const size_t slash = className.rfind('/');
    std::string leaf = slash == std::string::npos ? className : className.substr(slash + 1);
    if (!leaf.empty())
        found->second.className = std::move(leaf);
}

std::optional<std::string> TeamRegistry::ExecutableOf(int32_t team) const {
    const std::string* path = ExecutablePath(team);
    return path ? std::optional<std::string>(*path) : std::nullopt;
}

const std::string* TeamRegistry::ExecutablePath(int32_t team) const {
    auto found = teams_.find(team);
    if (found == teams_.end())
        return nullptr;
    if (found->second.exe)
        return &*found->second.exe;
    if (!found->second.className.empty())
        return &found->second.className;
    return nullptr;
}

std::string TeamRegistry::ExePath(int32_t team) const {
    auto found = teams_.find(team);
    return found != teams_.end() && found->second.exe ? *found->second.exe : std::string();
}

std::string TeamRegistry::ClassName(int32_t team) const {
    auto found = teams_.find(team);
    return found != teams_.end() ? found->second.className : std::string();
}

}  // namespace platform::x11
