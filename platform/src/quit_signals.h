// SIGINT and SIGTERM while the application runs: the handler only writes a
// byte to a pipe; a watcher thread turns it into B_QUIT_REQUESTED for the
// application, so the process ends through the program's own quit path.
#pragma once

#include <cstdint>

namespace platform {

class QuitSignals {
public:
    explicit QuitSignals(uint64_t applicationToken);  // installs the handlers
    ~QuitSignals();                                   // restores the old ones
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
};

}  // namespace platform
