// Files on the boot volume of the program's home platform ("/boot/home/...",
// "/boot/apps/...") live in a per-user folder here:
// $XDG_STATE_HOME/trelin/boot/... (default ~/.local/state/trelin/boot/...).
// Safe to use during static initialisation.
#pragma once

#include <ext/stdio_filebuf.h>

#include <ostream>
#include <string>

#include <sys/types.h>

namespace platform {

// The local path for a boot-volume path; parent folders are created. A path
// outside /boot, or one that climbs with "..", maps to nothing ("").
std::string BootPath(const char* bootPath);

// An output stream over a file descriptor it owns and closes; not open
// without one.
class BootFile : public std::ostream {
public:
    explicit BootFile(int fd = -1);
    BootFile(const BootFile&) = delete;
    BootFile& operator=(const BootFile&) = delete;
    bool is_open() const { return buffer_.is_open(); }

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

// An output stream on a boot-volume file, created or emptied, with `mode`
// for a newly created file. It writes through the descriptor that opened
// the file, which refused a symbolic link in the last place, so a link
// planted there afterwards leads nowhere. Not open when that failed.
BootFile OpenBootFile(const char* bootPath, mode_t mode);

}  // namespace platform
