// The Wayland desktop: one connection (connection.h), the program's surfaces
// on it (surface_host.h) with the role that suits the compositor, and the
// window-list source the compositor offers (desktop_kinds.h: today wlroots'
// foreign toplevels, wlr/). The host and the source know nothing of each
// other; only this class puts them together.
//
// What it implements:
//  [x] the window list, teams, activations, identities and icons of the
//      source chosen (see its header: wlr/foreign_toplevels.h), served from the
//      window mirror: no request and no round trip in steady state
//  [x] surfaces in the role chosen (layer_shell_role.h: the overlay layer),
//      sizes applied after the compositor's configure; two shared-memory
//      buffers; only the changed region damaged; buffer scale and the font at
//      the outputs' scale
//  [x] pointer entry, motion, exit and presses of buttons 1-3; the default
//      pointer image on every entry (seat.h); the compositor closing a surface
//      is a close request; a lost connection ends the process
//
// What it does not do:
//  [ ] a compositor that offers no kind's needs (GNOME, KDE today): Connect
//      says what is missing; no fall-back to XWayland
//  [ ] look, feel and flags the kit passes: every surface is the program's
//      one floating window (surface_host.h)
//  [ ] several outputs: surfaces go on the output the compositor picks, and
//      the buffer scale is the highest integer scale of the outputs at start
//      (a later change applies at the next start; no fractional scale)
//  [ ] keyboard input and focus; pointer buttons beyond 1-3, axis events
//
// Threads: see connection.h (the event thread and the lock over every Wayland
// object) and mirrored_source.h (the mirror's own lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop.h"

namespace platform {
class MirroredSource;
}

namespace platform::wayland {

class Connection;
class WaylandSurfaceHost;
struct WaylandKind;

class WaylandDesktop final : public Desktop {
public:
    // Connects to `display` (null: $WAYLAND_DISPLAY, else the default socket)
    // and runs the kind named `kind` (empty: the first the compositor offers
    // what it needs). Null when there is no compositor, or it lacks what every
    // kind needs; `error` then says what in a few words.
    static std::unique_ptr<WaylandDesktop> Connect(const char* display, std::string* error,
                                                   const std::string& kind = "");
    ~WaylandDesktop() override;

    WindowListSource& Windows() override;
    SurfaceHost& Surfaces() override;

    // The kind that runs ("wlroots").
    const char* KindName() const;
    // For tests and benchmarks: every request this desktop sent, and every
    // round trip it waited for; the source's mirror (see mirrored_source.h);
    // the buffer scale surfaces get.
    uint64_t RequestCount() const;
    uint64_t RoundTripCount() const;
    uint64_t MirrorGeneration();
    uint64_t WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout);
    size_t HandleCount();
    size_t TeamCount();
    std::vector<WindowDescription> AllToplevels();
    int Scale() const;

private:
    WaylandDesktop() = default;

    const WaylandKind* kind_ = nullptr;
    std::unique_ptr<Connection> connection_;  // first made, last gone
    std::unique_ptr<WaylandSurfaceHost> host_;
    std::unique_ptr<MirroredSource> source_;
};

}  // namespace platform::wayland
