// The seat's pointer and its image.
#include "seat.h"

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdlib>

#include <wayland-client.h>
#include <wayland-cursor.h>

#include "connection.h"
#include "cursor-shape-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// Passes the seat's pointer events on to the sink and gives the pointer a default image on every
// entry. The C listeners get the Seat back from their data argument and call its methods, with
// fixed-point coordinates made doubles. OnCapabilities comes first: it creates the pointer, with a
// shape device when a manager is set, and undoes both when the pointer goes. OnEnter then sets the
// image, by shape or from a theme surface that is loaded once and kept for later entries.
constexpr int kDefaultCursorSize = 24;  // as libXcursor takes it when XCURSOR_SIZE is unset

void SeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
    static_cast<Seat*>(data)->OnCapabilities(capabilities);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    static_cast<Seat*>(data)->OnEnter(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    static_cast<Seat*>(data)->OnLeave(surface);
}
void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<Seat*>(data)->OnMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button, uint32_t state) {
    static_cast<Seat*>(data)->OnButton(serial, button, state);
}
// libwayland aborts when an event arrives whose listener entry is null, so the scroll events need
// handlers even though nothing here uses them.
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

wl_pointer_listener PointerListener() {
    // Only the events of the version bound (5) are ever sent.
    wl_pointer_listener listener{};
    listener.enter = PointerEnter;
    listener.leave = PointerLeave;
    listener.motion = PointerMotion;
    listener.button = PointerButton;
    listener.axis = PointerAxis;
    listener.frame = PointerFrame;
    listener.axis_source = PointerAxisSource;
    listener.axis_stop = PointerAxisStop;
    listener.axis_discrete = PointerAxisDiscrete;
    return listener;
}
const wl_pointer_listener kPointerListener = PointerListener();

// XCURSOR_SIZE as libXcursor reads it: a size in pixels at scale 1.
int CursorSize() {
    const char* text = std::getenv("XCURSOR_SIZE");
    if (!text || !*text)
        return kDefaultCursorSize;
    char* end = nullptr;
    const long size = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 256: "48" gives 48, while "48px", "0" and "300"
    // give 24.
    return *end == '\0' && size > 0 && size <= 256 ? static_cast<int>(size) : kDefaultCursorSize;
}

}  // namespace

Seat::Seat(Connection& connection, wl_seat* seat) : connection_(connection), seat_(seat) {
    if (seat_)
        wl_seat_add_listener(seat_, &kSeatListener, this);
}

void Seat::Attach(wl_seat* seat) {
    if (seat_ || !seat)
        return;
    seat_ = seat;
    wl_seat_add_listener(seat_, &kSeatListener, this);
}

Seat::~Seat() {
    // Dependents go first: the shape device before its pointer, the image surface before the theme
    // that owns its buffer. The manager handed to UseCursorShapes is owned and destroyed here too.
    if (shapeDevice_)
        wp_cursor_shape_device_v1_destroy(shapeDevice_);
    if (shapes_)
        wp_cursor_shape_manager_v1_destroy(shapes_);
    if (imageSurface_)
        wl_surface_destroy(imageSurface_);
    if (theme_)
        wl_cursor_theme_destroy(theme_);
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (seat_)
        wl_seat_destroy(seat_);
}

void Seat::OnCapabilities(uint32_t capabilities) {
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    // The event gives the full set of capabilities each time, so only a change acts; a repeat with
    // the pointer still there keeps the one we have.
    if (hasPointer && !pointer_) {
        connection_.Sent();
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
        // A manager set after this point is not used until the pointer is lost and comes back.
        if (shapes_) {
            connection_.Sent();
            shapeDevice_ = wp_cursor_shape_manager_v1_get_pointer(shapes_, pointer_);
        }
    } else if (!hasPointer && pointer_) {
        if (shapeDevice_) {
            connection_.Sent();
            wp_cursor_shape_device_v1_destroy(shapeDevice_);
            shapeDevice_ = nullptr;
        }
        connection_.Sent();
        // The release request, which tells the compositor, exists from version 3; below it only
        // the local proxy can be destroyed.
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        // Null, as no leave event names a surface here; the host then takes the one it has in
        // focus.
        if (sink_)
            sink_->OnPointerLeave(nullptr);
    }
}

void Seat::OnEnter(uint32_t serial, wl_surface* surface, double x, double y) {
    // The image needs this entry's serial: the compositor ignores a cursor request whose serial is
    // not the latest entry's.
    ShowDefaultImage(serial);
    if (sink_)
        sink_->OnPointerEnter(surface, x, y);
}

void Seat::OnLeave(wl_surface* surface) {
    if (sink_)
        sink_->OnPointerLeave(surface);
}

void Seat::OnMotion(double x, double y) {
    if (sink_)
        sink_->OnPointerMotion(x, y);
}

void Seat::OnButton(uint32_t serial, uint32_t button, uint32_t state) {
    if (sink_)
        sink_->OnPointerButton(serial, button, state);
}

// Every surface we have is the program's own, so every entry gets the default image.
void Seat::ShowDefaultImage(uint32_t serial) {
    if (shapeDevice_) {
        connection_.Sent();
        wp_cursor_shape_device_v1_set_shape(shapeDevice_, serial, WP_CURSOR_SHAPE_DEVICE_V1_SHAPE_DEFAULT);
        connection_.Flush();
        return;
    }
    if (!LoadThemeImage())
        return;
    connection_.Sent();
    wl_pointer_set_cursor(pointer_, serial, imageSurface_, hotspotX_, hotspotY_);
    connection_.Flush();
}

// The theme's default image on a surface of our own, once: at the output's
// scale, its hotspot in logical pixels. libwayland-cursor falls back to its
// own images when no theme is installed.
bool Seat::LoadThemeImage() {
    if (themeTried_)
        return imageSurface_ != nullptr;
    // Set before the attempt, so a failure is final too: later entries return false without
    // loading again.
    themeTried_ = true;
    const int scale = connection_.Scale();
    const char* name = std::getenv("XCURSOR_THEME");
    // The size is in buffer pixels: 24 at scale 2 asks for 48. A null name means the default
    // theme.
    theme_ = wl_cursor_theme_load(name && *name ? name : nullptr, CursorSize() * scale, connection_.Shm());
    if (!theme_)
        return false;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(theme_, "default");
    if (!cursor)
        cursor = wl_cursor_theme_get_cursor(theme_, "left_ptr");
    if (!cursor || cursor->image_count == 0)
        return false;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return false;
    // A buffer's size must be a multiple of its scale: an odd image is shown at scale 1.
    const int bufferScale = image->width % scale == 0 && image->height % scale == 0 ? scale : 1;
    imageSurface_ = wl_compositor_create_surface(connection_.Compositor());
    wl_surface_set_buffer_scale(imageSurface_, bufferScale);
    wl_surface_attach(imageSurface_, buffer, 0, 0);
    // Damage is clipped to the surface, so this covers all of it without working out its logical
    // size.
    wl_surface_damage(imageSurface_, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(imageSurface_);
    connection_.Sent(5);
    // With a 48 x 48 image at scale 2 the surface is 24 logical pixels wide, and a hotspot at 10
    // becomes 5.
    hotspotX_ = static_cast<int>(image->hotspot_x) / bufferScale;
    hotspotY_ = static_cast<int>(image->hotspot_y) / bufferScale;
    return true;
}

}  // namespace platform::wayland
