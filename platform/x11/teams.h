// Teams of the X11 desktop: one id per process lifetime (pid and the start
// time from /proc/PID/stat), or one per X client connection when no process
// is known. Ids are handed out in order and never reused in a run, so a
// recycled pid never inherits another program's identity or cached icon.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace platform::x11 {

// Field 22 of /proc/PID/stat (start time in clock ticks), or nothing. The
// command field may hold spaces and parentheses, so fields are counted from
// the last ')'.
std::optional<uint64_t> ProcessStartTime(pid_t pid);
// Field 22 of a /proc/PID/stat text (exposed for tests).
std::optional<uint64_t> StartTimeFromStat(const std::string& stat);

class TeamRegistry {
public:
    // The team of a running process (pid > 0).
    int32_t ForProcess(pid_t pid);
    // The team of an X client connection, by the client bits of its XIDs.
    int32_t ForConnection(uint32_t clientBase);
    // Remembers a WM_CLASS class name for teams whose executable is unknown.
    void NoteClassName(int32_t team, const std::string& className);
    // /proc/PID/exe read when the team was made, else the class name.
    std::optional<std::string> ExecutableOf(int32_t team) const;
    // The same without a copy; valid until the registry next changes.
    const std::string* ExecutablePath(int32_t team) const;
    // Whether the team is known; its /proc/PID/exe ("" when unknown) and the
    // WM_CLASS class last noted for it ("" when none).
    bool Known(int32_t team) const { return teams_.count(team) != 0; }
    std::string ExePath(int32_t team) const;
    std::string ClassName(int32_t team) const;

private:
    struct Team {
        pid_t pid = 0;
        std::optional<std::string> exe;
        std::string className;
    };
    int32_t Make(std::tuple<int, uint64_t, uint64_t> key, pid_t pid);

    std::map<std::tuple<int, uint64_t, uint64_t>, int32_t> byKey_;
    std::map<int32_t, Team> teams_;
    int32_t next_ = 100;
};

}  // namespace platform::x11
