// trelin's extension of GNOME Shell as seen from the session bus (GIO's
// GDBus): whether it is there, why not when the shell runs without it, and
// the calls the window-list source and the surface role make to it. The
// session bus is the one $DBUS_SESSION_BUS_ADDRESS names, else
// $XDG_RUNTIME_DIR/bus; none is ever started for us.
//
// Threads: the connection is made on the first call from any thread (again
// only when it has closed); GDBus serialises the calls themselves.
#pragma once

#include <cstdint>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace platform::wayland::gnome {

inline constexpr const char* kBusName = "org.trelin.WindowList";
inline constexpr const char* kObjectPath = "/org/trelin/WindowList";
inline constexpr const char* kInterface = "org.trelin.WindowList1";
inline constexpr const char* kExtensionUuid = "trelin@trelin.org";
inline constexpr const char* kWindowsType = "(ta(tsubbbss))";

// The process's session bus, or null when there is none to reach. Owned here.
GDBusConnection* SessionBus();

// Whether the extension's name is on the bus.
bool ExtensionOnBus();
// When GNOME Shell runs without the extension on the bus: the one line that
// says so and how to enable it; else "".
std::string ExtensionRefusal();

// Asks the extension to keep this process's windows at (x, y) of the work
// area. No answer is waited for.
void KeepOurWindows(int x, int y);

}  // namespace platform::wayland::gnome
