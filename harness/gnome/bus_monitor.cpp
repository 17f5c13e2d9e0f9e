/*
 * Finds which connection on the shell's bus belongs to a process, and counts what a connection
 * sends. BusNameOf asks the bus for its names and for the pid behind each unique one until a pid
 * fits. SentCounter opens a second connection and turns it into a monitor; from then on its
 * filter, run on GDBus's own thread, adds to a count and a text that the test's thread reads.
 */
#include "bus_monitor.h"

#include <gio/gio.h>

namespace trelin_test {

// trelin's unique name on the shell's session bus, or "".
std::string BusNameOf(GnomeSession& shell, pid_t pid) {
    GVariant* names = shell.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "ListNames", nullptr, "(as)");
    if (!names)
        return {};
    std::string found;
    GVariantIter* iter = nullptr;
    const char* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // The "&s" format lends a pointer into `names`, so the match is copied and `names` is released
    // after the loop.
    while (found.empty() && g_variant_iter_next(iter, "&s", &name)) {
        if (name[0] != ':')
            continue;
        GVariant* owner = shell.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)", 5);
        // Stays 0, which no started process has as its pid, when the connection closed after
        // ListNames and the bus gives no owner.
        uint32_t owned = 0;
        if (owner) {
            g_variant_get(owner, "(u)", &owned);
            g_variant_unref(owner);
        }
        if (owned == static_cast<uint32_t>(pid))
            found = name;
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return found;
}

SentCounter::SentCounter(const std::string& address, const std::string& sender) : sender_(sender) {
    // A connection of its own: one that has become a monitor may not send calls any more, and the
    // shell's Call must go on working.
    monitor_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error_);
    if (!monitor_)
        return;
    g_dbus_connection_set_exit_on_close(monitor_, FALSE);
    const std::string rule = "sender='" + sender + "'";
    const char* rules[] = {rule.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(monitor_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                  g_variant_new("(^asu)", rules, 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error_);
    ok_ = reply != nullptr;
    if (reply)
        g_variant_unref(reply);
    if (ok_)
        g_dbus_connection_add_filter(monitor_, &SentCounter::Filter, this, nullptr);
}

SentCounter::~SentCounter() {
    g_clear_error(&error_);
    if (monitor_) {
        g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
        g_object_unref(monitor_);
    }
}

// The monitor gets what the sender sends, and also the bus's own word that
// the monitor lost its name, which comes when it comes: only the sender's count.
GDBusMessage* SentCounter::Filter(GDBusConnection*, GDBusMessage* message, int incoming, void* self) {
    auto* counter = static_cast<SentCounter*>(self);
    const char* from = g_dbus_message_get_sender(message);
    if (incoming && from && counter->sender_ == from) {
        const char* interface = g_dbus_message_get_interface(message);
        const char* member = g_dbus_message_get_member(message);
        {
            // Runs on GDBus's worker thread while the test reads. The text grows before the count,
            // so whoever sees a count of 3 finds at least three entries in Seen().
            std::lock_guard lock(counter->seenMutex_);
            counter->seen_ += std::to_string(g_dbus_message_get_message_type(message)) + " " +
                              (interface ? interface : "-") + "." + (member ? member : "-") + "; ";
        }
        ++counter->count_;
    }
    // The filter owns the message it is handed. Returning null drops it here, so GDBus does not go
    // on to answer a method call meant for another connection.
    g_object_unref(message);
    return nullptr;
}

std::string SentCounter::Seen() const {
    std::lock_guard lock(seenMutex_);
    return seen_;
}

// The reason from whichever of the constructor's two steps failed, connecting or becoming a
// monitor; empty when both worked.
std::string SentCounter::Error() const {
    return error_ ? error_->message : "";
}

}  // namespace trelin_test
