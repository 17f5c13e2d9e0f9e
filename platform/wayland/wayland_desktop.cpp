// The Wayland desktop put together: a connection, the kind chosen, its
// source and the surface host with its role.
#include "wayland_desktop.h"

#include <wayland-client.h>

#include "connection.h"
#include "cursor-shape-v1-client-protocol.h"
#include "desktop_kinds.h"
#include "mirrored_source.h"
#include "seat.h"
#include "surface_host.h"

namespace platform::wayland {

// Builds the desktop in a fixed order and then forwards calls to its parts. Connect opens the
// connection, picks the kind, makes the source and the role, starts the connection and only then
// makes the surface host. A failure on the way returns null, and the destructor takes down what
// exists so far. The accessors do without null checks because Connect hands out only a complete
// desktop.
constexpr uint32_t kCursorShapeVersion = 1;

std::unique_ptr<WaylandDesktop> WaylandDesktop::Connect(const char* display, std::string* error,
                                                        const std::string& kind) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop());
    desktop->connection_ = Connection::Open(display, error);
    if (!desktop->connection_)
        return nullptr;
    Connection& connection = *desktop->connection_;
    desktop->kind_ = ChooseKind(connection, kind, error);
    if (!desktop->kind_)
        return nullptr;
    {
        // Held only for this block and released before the source and role are made. Connect goes
        // on whatever this bind returns.
        std::lock_guard lock(connection.Lock());
        connection.TheSeat().UseCursorShapes(static_cast<wp_cursor_shape_manager_v1*>(
            connection.Bind(&wp_cursor_shape_manager_v1_interface, kCursorShapeVersion)));
    }
    desktop->source_ = desktop->kind_->source(connection);
    std::unique_ptr<SurfaceRole> role = desktop->kind_->role(connection);
    // On this return the role, declared after desktop, is destroyed first, while the connection
    // still exists.
    if (!desktop->source_ || !role) {
        if (error)
            *error =
                std::string("the Wayland compositor's globals ") + desktop->kind_->what + " did not bind";
        return nullptr;
    }
    if (!connection.Start(error))
        return nullptr;
    // The scale is known once the connection has started.
    desktop->host_ = std::make_unique<WaylandSurfaceHost>(connection, std::move(role));
    return desktop;
}

// The event thread ends first, so no listener runs while the parts go.
WaylandDesktop::~WaylandDesktop() {
    // Null when Open failed and Connect drops the unfinished desktop.
    if (connection_)
        connection_->StopEvents();
    // Both were built on the connection, so they go before it: connection_ is a member and is
    // destroyed only after this body.
    host_.reset();
    source_.reset();
}

WindowListSource& WaylandDesktop::Windows() {
    return *source_;
}

SurfaceHost& WaylandDesktop::Surfaces() {
    return *host_;
}

const char* WaylandDesktop::KindName() const {
    return kind_->name;
}

uint64_t WaylandDesktop::RequestCount() const {
    return connection_->RequestCount();
}

uint64_t WaylandDesktop::RoundTripCount() const {
    return connection_->RoundTripCount();
}

uint64_t WaylandDesktop::MirrorGeneration() {
    return source_->MirrorGeneration();
}

uint64_t WaylandDesktop::WaitForMirror(uint64_t seen, std::chrono::milliseconds timeout) {
    return source_->WaitForMirror(seen, timeout);
}

size_t WaylandDesktop::HandleCount() {
    return source_->HandleCount();
}

size_t WaylandDesktop::TeamCount() {
    return source_->TeamCount();
}

std::vector<WindowDescription> WaylandDesktop::AllToplevels() {
    return source_->AllWindows();
}

int WaylandDesktop::Scale() const {
    return host_->Scale();
}

}  // namespace platform::wayland
