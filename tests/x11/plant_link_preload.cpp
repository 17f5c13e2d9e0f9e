// Preloaded into the real trelin by a test (LD_PRELOAD): each time the
// program's own open(2) has created or opened a file for writing under the
// folder TRELIN_TEST_PLANT_UNDER, the file's name is replaced at once by a
// symbolic link to TRELIN_TEST_PLANT_TO/precious-<leaf>, as another process
// of the user's could do between the open and the first write. Whatever the
// program then writes by that name lands in the precious file; what it writes
// through the descriptor it holds does not.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

void Plant(const char* path, int flags) {
    const char* under = getenv("TRELIN_TEST_PLANT_UNDER");
    const char* to = getenv("TRELIN_TEST_PLANT_TO");
    if (!under || !to || !*under || (flags & O_ACCMODE) == O_RDONLY)
        return;
    const size_t n = strlen(under);
    if (strncmp(path, under, n) != 0 || path[n] != '/')
        return;
    const char* leaf = strrchr(path, '/') + 1;
    char target[4096];
    if (snprintf(target, sizeof target, "%s/precious-%s", to, leaf) >= static_cast<int>(sizeof target))
        return;
    unlink(path);
    if (symlink(target, path) != 0)
        perror("plant_link_preload: symlink");
}

int Open(const char* name, const char* path, int flags, va_list args) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = static_cast<mode_t>(va_arg(args, int));
    auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
    if (!real)
        return -1;
    const int fd = real(path, flags, mode);
    if (fd >= 0 && path)
        Plant(path, flags);
    return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = Open("open", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = Open("open64", path, flags, args);
    va_end(args);
    return fd;
}
