// See alloc_counter.h. The plain build puts its own malloc family in front of
// the C library's (which it calls through the __libc_ names); a sanitizer
// build, whose runtime owns the allocator, is told through the sanitizer's
// allocation hook instead.
#include "alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOC_COUNTER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ALLOC_COUNTER_SANITIZER 1
#endif

#ifdef ALLOC_COUNTER_SANITIZER
// The sanitizer runtime's hook (declared in its allocator_interface.h, which
// not every compiler installs).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<bool> onlyIncluded{false};
std::atomic<uint64_t> counted{0};
thread_local int threadChoice = 0;  // -1 excluded, +1 the one counted thread

inline void Note() {
    if (!counting.load(std::memory_order_relaxed))
        return;
    if (onlyIncluded.load(std::memory_order_relaxed) ? threadChoice == 1 : threadChoice != -1)
        counted.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#ifdef ALLOC_COUNTER_SANITIZER

namespace {
void OnMalloc(const volatile void*, size_t) {
    Note();
}
void OnFree(const volatile void*) {}
[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    Note();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Note();
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr && size != 0)
        return ENOMEM;
    *out = block;
    return 0;
}
}

#endif

namespace alloc_counter {

void ExcludeThisThread() {
    threadChoice = -1;
}

void OnlyThisThread() {
    threadChoice = 1;
    onlyIncluded = true;
}

void Start() {
    counted = 0;
    counting = true;
}

uint64_t Stop() {
    counting = false;
    return counted.load();
}

}  // namespace alloc_counter
