// The seat of a Wayland desktop: its pointer, whose events go to the surface
// host, and the pointer's image over our surfaces.
//
// On every entry the pointer is given the theme's default image, so it never
// keeps the one it had over the last surface (a text beam, a resize arrow):
// by shape where the compositor offers wp_cursor_shape_manager_v1, else from
// the cursor theme (XCURSOR_THEME, XCURSOR_SIZE) at the output's scale.
//
// Threads: the event thread calls the listeners with the connection's lock held.
#pragma once

#include <cstdint>
#include <memory>

struct wl_seat;
struct wl_pointer;
struct wl_surface;
struct wl_cursor_theme;
struct wp_cursor_shape_manager_v1;
struct wp_cursor_shape_device_v1;

namespace platform::wayland {

class Connection;

// Where the pointer's events go (the surface host). In surface coordinates
// (logical), as the compositor sends them.
class PointerSink {
public:
    virtual ~PointerSink() = default;
    virtual void OnPointerEnter(wl_surface* surface, double x, double y) = 0;
    virtual void OnPointerLeave(wl_surface* surface) = 0;
    virtual void OnPointerMotion(double x, double y) = 0;
    virtual void OnPointerButton(uint32_t serial, uint32_t button, uint32_t state) = 0;
};

class Seat {
public:
    Seat(Connection& connection, wl_seat* seat);  // seat may be null: no input at all
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    wl_seat* Proxy() const { return seat_; }
    // The compositor's seat, announced after the start (a seat made without
    // one takes it; one that has a seat keeps its own).
    void Attach(wl_seat* seat);
    void SetPointerSink(PointerSink* sink) { sink_ = sink; }
    // The cursor-shape manager, when the compositor offers one (before Start).
    void UseCursorShapes(wp_cursor_shape_manager_v1* manager) { shapes_ = manager; }

    // Called from the listeners.
    void OnCapabilities(uint32_t capabilities);
    void OnEnter(uint32_t serial, wl_surface* surface, double x, double y);
    void OnLeave(wl_surface* surface);
    void OnMotion(double x, double y);
    void OnButton(uint32_t serial, uint32_t button, uint32_t state);

private:
    void ShowDefaultImage(uint32_t serial);
    bool LoadThemeImage();

    Connection& connection_;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    PointerSink* sink_ = nullptr;

    wp_cursor_shape_manager_v1* shapes_ = nullptr;
    wp_cursor_shape_device_v1* shapeDevice_ = nullptr;
    // The theme's image, loaded at the first entry when there is no shape manager.
    bool themeTried_ = false;
    wl_cursor_theme* theme_ = nullptr;
    wl_surface* imageSurface_ = nullptr;
    int hotspotX_ = 0;  // logical
    int hotspotY_ = 0;
};

}  // namespace platform::wayland
