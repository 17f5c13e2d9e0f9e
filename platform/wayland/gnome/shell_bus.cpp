// The session bus and the extension's presence on it.
#include "shell_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace platform::wayland::gnome {

namespace {

constexpr int kProbeMillis = 3000;  // a shell that does not answer within this is not usable

// Prefers the environment's address, then the socket in the runtime directory: /run/user/1000
// gives "unix:path=/run/user/1000/bus". A plain file at that path does not count. An empty result
// makes SessionBus return null.
std::string BusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            // Some characters have a meaning in D-Bus addresses, so they are percent-encoded; a
            // space becomes %20. The escaped string is ours to free.
            gchar* escaped = g_dbus_address_escape_value(path.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return {};
}

// Asks the bus daemon itself, which does not start the service. An error or timeout gives no reply
// and counts as no owner.
bool HasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kProbeMillis, nullptr, nullptr);
    // GVariant writes a "b" as a gboolean, which is an int, so a C++ bool would be too small here.
    gboolean has = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
    }
    return has;
}

}  // namespace

// The mutex is held while connecting, so callers arriving together share one connection. The
// pointer is borrowed: a later call may release it, so whoever keeps it takes a reference, as
// GnomeShellSource does.
GDBusConnection* SessionBus() {
    // One connection for the process; made again only when it has closed
    // or the session's address is another (a test process that runs one
    // shell after another).
    static std::mutex mutex;
    static GDBusConnection* bus = nullptr;
    static std::string madeFor;
    std::lock_guard lock(mutex);
    const std::string address = BusAddress();
    if (bus && !g_dbus_connection_is_closed(bus) && address == madeFor)
        return bus;
    if (bus)
        g_object_unref(bus);
    bus = nullptr;
    // Remembered even if connecting fails; bus is then null, so the next call tries again.
    madeFor = address;
    if (address.empty())
        return nullptr;
    // The first flag makes us the client in the authentication; the second sends the Hello that a
    // message bus requires before other calls.
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // Its loss is the source's to report, as one line.
    if (bus)
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

bool ExtensionOnBus() {
    GDBusConnection* bus = SessionBus();
    return bus && HasOwner(bus, kBusName);
}

// Gives a line only if the shell is on the bus and the extension is not.
std::string ExtensionRefusal() {
    GDBusConnection* bus = SessionBus();
    if (!bus || !HasOwner(bus, "org.gnome.Shell") || HasOwner(bus, kBusName))
        return {};
    // Whether it is installed at all: the shell knows its state.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
        g_variant_new("(s)", kExtensionUuid), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, kProbeMillis,
        nullptr, nullptr);
    bool installed = false;
    if (reply) {
        GVariant* info = g_variant_get_child_value(reply, 0);
        // An empty dictionary means that the shell does not know the extension. A failed call also
        // counts as not installed.
        installed = g_variant_n_children(info) > 0;
        g_variant_unref(info);
        g_variant_unref(reply);
    }
    const std::string enable = std::string("gnome-extensions enable ") + kExtensionUuid;
    if (installed)
        return std::string("GNOME Shell runs without trelin's extension enabled; enable it with: ") + enable +
               " (then start trelin again)";
    return std::string(
               "GNOME Shell runs without trelin's extension, which is not installed; install trelin's "
               "package (or tools/install), then: ") +
           enable;
}

// With no callback the outcome is not seen, and a failure passes silently. Without a session bus
// nothing is sent.
void KeepOurWindows(int x, int y) {
    if (GDBusConnection* bus = SessionBus())
        g_dbus_connection_call(bus, kBusName, kObjectPath, kInterface, "KeepCallerWindows",
                               g_variant_new("(ii)", x, y), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
}

}  // namespace platform::wayland::gnome
