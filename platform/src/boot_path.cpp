// Boot-volume paths mapped onto a per-user state folder, and opening files
// there. Uses only the C library and locals, so static initialisers of any
// translation unit may call it.
#include "kit/boot_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kBootPrefix = "/boot/";

// Constant-initialised, so a static initialiser elsewhere may open a boot
// file before this translation unit's own initialisers ran.
void (*openedHook)(const std::string& path) = nullptr;

bool Absolute(const char* path) {
    return path && path[0] == '/';
}

// The folder that stands for "/boot": under $XDG_STATE_HOME, else under
// ~/.local/state, else a folder of our own in /tmp, named by uid, which we
// only use when it is a real folder that we own.
std::string BootFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (Absolute(state))
        return std::string(state) + "/trelin/boot";
    const char* home = std::getenv("HOME");
    if (Absolute(home))
        return std::string(home) + "/.local/state/trelin/boot";
    const std::string own = "/tmp/trelin-" + std::to_string(getuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info;
    if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return {};
    return own + "/boot";
}

// Creates every folder along `path`, up to and including it, as mkdir -p.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        mkdir(prefix.c_str(), 0700);  // failures show when the file is opened
        if (slash == std::string::npos)
            return;
    }
}

}  // namespace

std::string BootPath(const char* bootPath) {
    if (!bootPath)
        return {};
    std::string_view rest(bootPath);
    if (rest.substr(0, kBootPrefix.size()) != kBootPrefix)
        return {};
    rest.remove_prefix(kBootPrefix.size());
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return {};
        parts.push_back(part);
    }
    if (parts.empty())
        return {};
    std::string local = BootFolder();
    if (local.empty())
        return {};
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        (local += '/') += parts[i];
    MakeFolders(local);
    (local += '/') += parts.back();
    return local;
}

// A descriptor of -1 leaves the buffer closed (fdopen refuses it).
BootFile::BootFile(int fd) : std::ostream(nullptr), buffer_(fd, std::ios::out) {
    rdbuf(&buffer_);
    if (!buffer_.is_open())
        setstate(std::ios::badbit);
}

BootFile OpenBootFile(const char* bootPath, mode_t mode) {
    const std::string path = BootPath(bootPath);
    if (path.empty())
        return BootFile();
    // open(2) creates the file with the mode asked for (less the umask) and
    // refuses a symbolic link in the last place; the stream keeps writing
    // through this descriptor and never opens the name again.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 && openedHook)
        openedHook(path);
    return BootFile(fd);
}

// Declared for tests alone (kit_testing.h reaches it); the program never sees it.
void SetBootFileOpenedHook(void (*hook)(const std::string& path)) {
    openedHook = hook;
}

}  // namespace platform
