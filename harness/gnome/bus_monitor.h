// What one connection sends on the shell's session bus, for the tests and
// benchmarks that show a steady trelin making no call: its unique name, found
// by its process, and a monitor of the bus that counts its messages.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>

#include "gnome_session.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GError GError;
typedef struct _GDBusMessage GDBusMessage;

namespace trelin_test {

// The unique name of the process's connection to the shell's bus, or "".
std::string BusNameOf(GnomeSession& shell, pid_t pid);

// Every message one connection sends, counted by a monitor of the bus.
class SentCounter {
public:
    SentCounter(const std::string& address, const std::string& sender);
    ~SentCounter();
    SentCounter(const SentCounter&) = delete;
    SentCounter& operator=(const SentCounter&) = delete;
    bool Ok() const { return ok_; }
    std::string Error() const;
    int Count() const { return count_.load(); }
    // What each message was (its type, interface and member), for a failure to show.
    std::string Seen() const;

private:
    static GDBusMessage* Filter(GDBusConnection*, GDBusMessage* message, int incoming, void* self);

    const std::string sender_;
    GDBusConnection* monitor_ = nullptr;
    bool ok_ = false;
    GError* error_ = nullptr;
    std::atomic<int> count_{0};
    mutable std::mutex seenMutex_;
    std::string seen_;
};

}  // namespace trelin_test
