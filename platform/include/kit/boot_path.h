// Files on the boot volume of the program's home platform ("/boot/home/...",
// "/boot/apps/...") live in a per-user folder here:
// $XDG_STATE_HOME/trelin/boot/... (default ~/.local/state/trelin/boot/...).
// Safe to use during static initialisation.
#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>

namespace platform {

// The local path for a boot-volume path; parent folders are created. A path
// outside /boot, or one that climbs with "..", maps to nothing ("").
std::string BootPath(const char* bootPath);

// An output stream on a boot-volume file, created or emptied, with `mode`
// for a newly created file. The stream is not open when that failed.
std::ofstream OpenBootFile(const char* bootPath, mode_t mode);

}  // namespace platform
