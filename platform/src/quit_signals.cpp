// See quit_signals.h. The pipe's write end is non-blocking, so a flood of
// signals can never block the handler.
#include "quit_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "kit/message.h"
#include "looper_core.h"

namespace platform {
namespace {

// File-level because a signal handler receives no context of its own. Both ends are -1 while there
// is no pipe, which the destructor takes as nothing to undo.
int pipeFds[2] = {-1, -1};
struct sigaction oldInt, oldTerm;
std::thread watcher;

constexpr char kSignalled = 's';
constexpr char kStop = 'q';

// Restores errno, since the handler may interrupt code that is about to read it.
void OnSignal(int) {
    int saved = errno;
    char byte = kSignalled;
    // A full pipe drops the byte, but the unread ones before it already lead to quit messages.
    [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
    errno = saved;
}

void Watch(uint64_t token) {
    pthread_setname_np(pthread_self(), "quit signals");
    for (;;) {
        char byte = 0;
        ssize_t n = read(pipeFds[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kStop)
            return;
        LooperCore::Post(token, BMessage(B_QUIT_REQUESTED));
    }
}

}  // namespace

QuitSignals::QuitSignals(uint64_t applicationToken) {
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    // The read end stays blocking, so the watcher sleeps between signals.
    fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
    // Started before the handlers go in, so the first signal already has a pipe and a reader.
    watcher = std::thread(Watch, applicationToken);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
}

QuitSignals::~QuitSignals() {
    if (pipeFds[0] < 0)
        return;
    // The old actions return first, so later signals no longer write to a pipe about to close.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    char byte = kStop;
    while (write(pipeFds[1], &byte, 1) < 0 && errno == EINTR) {
    }
    // Joined before the close, because the watcher reads from the pipe until it returns.
    watcher.join();
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace platform
