// The kit's windows on X: one top-level utility window per surface, set up
// before mapping to float above everything on every desktop, never take the
// keyboard focus (given back when a window manager gives it anyway: see
// activation.cpp) and stay out of task lists; painted with PutImage from the
// kit's frame buffer, only the changed area, in strips under the request limit.
//
// Its size is the kit's alone: the window manager is asked for no resize,
// maximise or minimise (size hints with minimum = maximum, renewed at every
// resize; Motif hints allowing move and close only), and a size imposed
// anyway (a ConfigureNotify of another size than any asked for) is taken
// back. A manager that insists (it answers the kit's size with its own again
// and again, or imposes sizes many times a second) has the last word: that
// size is reported to the kit (OnResized), which then paints at the size the
// window really has, until its next resize asks for its own again.
// A minimise done anyway is taken back too (TakeBackMinimise in
// x11_desktop.cpp): the window is mapped again.
//
// Every surface is made the same way: the look, feel and flags the kit passes
// are those of the program's one floating window.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <xcb/xcb_icccm.h>

#include "own_icon.h"
#include "x11_desktop.h"

namespace platform::x11 {

namespace {

// WM_NAME is Latin-1: characters outside it become '?'.
std::string Utf8ToLatin1(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < in.size()) {
            out.push_back(
                static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3F)));
            i += 2;
        } else {
            out.push_back('?');
            ++i;
            while (i < in.size() && (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

// A manager that answers the kit's size with its own this many times in a row
// keeps it, and so does one that imposes sizes faster than this a second.
constexpr int kRefusalsBeforeGivingIn = 3;
constexpr int kTakeBacksPerSecond = 20;
// While a window manager comes or goes, the size is checked this many times,
// the first check after this long (0.25 + 0.5 + ... s: some 16 s in all).
constexpr int kRechecks = 6;
constexpr std::chrono::milliseconds kFirstRecheck{250};

// _MOTIF_WM_HINTS: which functions the manager offers for the window.
constexpr uint32_t kMotifHintsFunctions = 1u << 0;
constexpr uint32_t kMotifHintsDecorations = 1u << 1;
constexpr uint32_t kMotifFunctionMove = 1u << 2;
constexpr uint32_t kMotifFunctionClose = 1u << 5;

}  // namespace

void X11Desktop::SetSizeHints(const Surface& surface) {
    // USPosition, so the window manager keeps the position the kit asked for
    // (managers read it when they map the window only); minimum = maximum, so
    // it offers no resize.
    xcb_size_hints_t size{};
    xcb_icccm_size_hints_set_position(&size, 1, surface.x, surface.y);
    xcb_icccm_size_hints_set_size(&size, 1, surface.width, surface.height);
    xcb_icccm_size_hints_set_min_size(&size, surface.width, surface.height);
    xcb_icccm_size_hints_set_max_size(&size, surface.width, surface.height);
    ++requests_;
    xcb_icccm_set_wm_normal_hints(conn_, surface.window, &size);
}

SurfaceId X11Desktop::CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) {
    auto surface = std::make_unique<Surface>();
    surface->listener = listener;
    surface->x = surfaceSpec.frame.x;
    surface->y = surfaceSpec.frame.y;
    surface->width = std::max(1, surfaceSpec.frame.width);
    surface->height = std::max(1, surfaceSpec.frame.height);
    surface->realWidth = surface->width;
    surface->realHeight = surface->height;
    surface->window = xcb_generate_id(conn_);
    surface->gc = xcb_generate_id(conn_);
    const xcb_window_t w = surface->window;

    const uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE,  // never erased by the server: the kit repaints
        0,                     // override-redirect off: the window manager places and frames it
        kSurfaceEvents,
    };
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(surfaceSpec.frame.x),
                      static_cast<int16_t>(surfaceSpec.frame.y), static_cast<uint16_t>(surface->width),
                      static_cast<uint16_t>(surface->height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xcb_create_gc(conn_, surface->gc, w, 0, nullptr);

    auto put = [&](xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
        ++requests_;
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
    };
    const xcb_atom_t type = atoms_._NET_WM_WINDOW_TYPE_UTILITY;
    put(atoms_._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &type);
    const xcb_atom_t states[] = {atoms_._NET_WM_STATE_ABOVE, atoms_._NET_WM_STATE_STICKY,
                                 atoms_._NET_WM_STATE_SKIP_TASKBAR, atoms_._NET_WM_STATE_SKIP_PAGER};
    put(atoms_._NET_WM_STATE, XCB_ATOM_ATOM, 32, 4, states);
    const uint32_t allDesktops = 0xFFFFFFFF;
    put(atoms_._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Never given the focus when mapped.
    const uint32_t noUserTime = 0;
    put(atoms_._NET_WM_USER_TIME, XCB_ATOM_CARDINAL, 32, 1, &noUserTime);
    SetMotifHints(*surface);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    put(atoms_._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char kClass[] = "trelin\0Trelin";
    put(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    const std::span<const uint32_t> icon = OwnIconProperty();
    put(atoms_._NET_WM_ICON, XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()), icon.data());
    if (!hostName_.empty())
        put(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, static_cast<uint32_t>(hostName_.size()),
            hostName_.data());
    const std::string latin1 = Utf8ToLatin1(surfaceSpec.title);
    put(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, static_cast<uint32_t>(latin1.size()), latin1.data());
    put(atoms_._NET_WM_NAME, atoms_.UTF8_STRING, 8, static_cast<uint32_t>(surfaceSpec.title.size()),
        surfaceSpec.title.data());

    // Input false: a click on it never makes it the focused, current application.
    xcb_icccm_wm_hints_t hints{};
    xcb_icccm_wm_hints_set_input(&hints, 0);
    xcb_icccm_set_wm_hints(conn_, w, &hints);
    xcb_atom_t protocols[] = {atoms_.WM_DELETE_WINDOW};
    xcb_icccm_set_wm_protocols(conn_, w, atoms_.WM_PROTOCOLS, 1, protocols);
    SetSizeHints(*surface);
    requests_ += 4;  // CreateWindow, CreateGC, WM_HINTS, WM_PROTOCOLS
    Flush();

    {
        std::lock_guard lock(mutex_);
        ownWindows_.insert(w);
    }
    std::lock_guard lock(surfaceMutex_);
    const SurfaceId id = nextSurface_++;
    surfaces_.emplace(id, std::move(surface));
    return id;
}

void X11Desktop::ShowSurface(SurfaceId id) {
    xcb_window_t window = SurfaceWindow(id);
    if (!window)
        return;
    ++requests_;
    xcb_map_window(conn_, window);
    Flush();
}

void X11Desktop::ResizeSurface(SurfaceId id, int width, int height) {
    {
        std::lock_guard lock(surfaceMutex_);
        auto found = surfaces_.find(id);
        if (found == surfaces_.end())
            return;
        found->second->width = std::max(1, width);
        found->second->height = std::max(1, height);
        found->second->refusals = 0;
        AskSize(*found->second);
    }
    Flush();
}

void X11Desktop::AskSize(Surface& surface) {
    // The hints first: a manager that reads them on the resize sees the new size allowed.
    SetSizeHints(surface);
    surface.Asked();
    const uint32_t size[] = {static_cast<uint32_t>(surface.width), static_cast<uint32_t>(surface.height)};
    ++requests_;
    surface.resizeSequence =
        xcb_configure_window(conn_, surface.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size)
            .sequence;
}

void X11Desktop::CloseSurface(SurfaceId id) {
    {
        // Taken while no listener call is running, so none can follow.
        std::lock_guard lock(surfaceMutex_);
        auto found = surfaces_.find(id);
        if (found == surfaces_.end())
            return;
        requests_ += 2;
        xcb_free_gc(conn_, found->second->gc);
        xcb_destroy_window(conn_, found->second->window);
        {
            std::lock_guard mirrorLock(mutex_);
            ownWindows_.erase(found->second->window);
        }
        surfaces_.erase(found);
    }
    Flush();
}

uint32_t X11Desktop::SurfaceWindow(SurfaceId id) {
    std::lock_guard lock(surfaceMutex_);
    auto found = surfaces_.find(id);
    return found == surfaces_.end() ? 0 : found->second->window;
}

void X11Desktop::Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                         PixelRect area) {
    if (!pixels || width <= 0 || height <= 0 || stride < width)
        return;
    // Clip the area to the frame buffer.
    const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    const int x1 = std::min(width, area.x + std::max(0, area.width));
    const int y1 = std::min(height, area.y + std::max(0, area.height));
    if (x0 >= x1 || y0 >= y1)
        return;
    // 32 bits a pixel in the server's byte order; the top byte is ignored at depth 24.
    const bool swap = xcb_get_setup(conn_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const size_t budget = maxRequestBytes_ > 1024 ? maxRequestBytes_ - 512 : 512;
    const int stripWidth = std::max<int>(1, std::min<size_t>(x1 - x0, budget / 4));
    std::vector<uint32_t> strip;
    {
        std::lock_guard lock(surfaceMutex_);
        auto found = surfaces_.find(id);
        if (found == surfaces_.end())
            return;
        const Surface& s = *found->second;
        for (int sx = x0; sx < x1; sx += stripWidth) {
            const int w = std::min(stripWidth, x1 - sx);
            const int rowsPerStrip = std::max<int>(1, budget / (static_cast<size_t>(w) * 4));
            for (int sy = y0; sy < y1; sy += rowsPerStrip) {
                const int h = std::min(rowsPerStrip, y1 - sy);
                // Whole rows in the server's order go as they lie in the buffer.
                if (!swap && w == stride) {
                    ++requests_;
                    xcb_put_image(
                        conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, s.window, s.gc, static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h), static_cast<int16_t>(sx), static_cast<int16_t>(sy), 0,
                        screen_->root_depth, static_cast<uint32_t>(static_cast<size_t>(w) * h * 4),
                        reinterpret_cast<const uint8_t*>(pixels + static_cast<size_t>(sy) * stride));
                    continue;
                }
                strip.resize(static_cast<size_t>(w) * h);
                for (int row = 0; row < h; ++row) {
                    const uint32_t* src = pixels + static_cast<size_t>(sy + row) * stride + sx;
                    uint32_t* dst = strip.data() + static_cast<size_t>(row) * w;
                    if (swap) {
                        for (int i = 0; i < w; ++i)
                            dst[i] = __builtin_bswap32(src[i]);
                    } else {
                        std::memcpy(dst, src, static_cast<size_t>(w) * 4);
                    }
                }
                ++requests_;
                xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, s.window, s.gc, static_cast<uint16_t>(w),
                              static_cast<uint16_t>(h), static_cast<int16_t>(sx), static_cast<int16_t>(sy), 0,
                              screen_->root_depth, static_cast<uint32_t>(strip.size() * 4),
                              reinterpret_cast<const uint8_t*>(strip.data()));
            }
        }
    }
    Flush();
}

void X11Desktop::SetMotifHints(const Surface& surface) {
    // Moved and closed, nothing else; the frame is the manager's choice until
    // it holds the window to a frame's own size (then none, unframed).
    const uint32_t motif[5] = {kMotifHintsFunctions | (surface.unframed ? kMotifHintsDecorations : 0),
                               kMotifFunctionMove | kMotifFunctionClose, 0, 0, 0};
    ++requests_;
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, surface.window, atoms_._MOTIF_WM_HINTS,
                        atoms_._MOTIF_WM_HINTS, 32, 5, motif);
}

bool X11Desktop::UnframeIfHeld(Surface& surface) {
    // Taller at the kit's width, as tall as its frame: a manager that holds a
    // framed window to its frame's own height whatever the size hints say
    // (KWin keeps a client as tall as its decoration's borders). Without a
    // frame, the kit's size is asked again. The frame's height may be told
    // after the size (then its PropertyNotify brings us here).
    if (surface.unframed || surface.realWidth != surface.width || surface.realHeight <= surface.height ||
        FrameHeight(surface) != surface.realHeight)
        return false;
    surface.unframed = true;
    SetMotifHints(surface);
    surface.refusals = 0;
    return TakeBackSize(surface);
}

void X11Desktop::FrameChanged(xcb_window_t window) {
    std::lock_guard lock(surfaceMutex_);
    for (auto& entry : surfaces_) {
        if (entry.second->window == window)
            UnframeIfHeld(*entry.second);
    }
}

int X11Desktop::FrameHeight(const Surface& surface) {
    auto reply = Answer(xcb_get_property_reply, AskProperty(surface.window, atoms_._NET_FRAME_EXTENTS, 4));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 16)
        return -1;
    const auto* extents = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // Left, right, top, bottom; a manager's nonsense is no height.
    return extents[2] < 65536 && extents[3] < 65536 ? static_cast<int>(extents[2] + extents[3]) : -1;
}

bool X11Desktop::TakeBackSize(Surface& surface) {
    const auto now = std::chrono::steady_clock::now();
    if (now - surface.takeBackSecond >= std::chrono::seconds(1)) {
        surface.takeBackSecond = now;
        surface.takeBacks = 0;
    }
    if (surface.takeBacks >= kTakeBacksPerSecond)
        return false;
    ++surface.takeBacks;
    ++surface.refusals;
    // Out of a maximised or full-screen state first, where a manager would
    // refuse the size, then the kit's size again. _NET_WM_STATE: 0 remove,
    // the states, source 2 (acting for the user).
    SendToManager(surface.window, atoms_._NET_WM_STATE,
                  {0, atoms_._NET_WM_STATE_MAXIMIZED_VERT, atoms_._NET_WM_STATE_MAXIMIZED_HORZ, 2});
    SendToManager(surface.window, atoms_._NET_WM_STATE, {0, atoms_._NET_WM_STATE_FULLSCREEN, 0, 2});
    AskSize(surface);
    xcb_flush(conn_);
    return true;
}

void X11Desktop::RecheckSizesSoon() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(surfaceMutex_);
    for (auto& entry : surfaces_) {
        entry.second->recheckAt = now + kFirstRecheck;
        entry.second->rechecks = 0;
    }
}

std::optional<std::chrono::milliseconds> X11Desktop::RecheckSizes() {
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    bool asked = false;
    {
        std::lock_guard lock(surfaceMutex_);
        for (auto& entry : surfaces_) {
            Surface& surface = *entry.second;
            if (!surface.recheckAt)
                continue;
            if (*surface.recheckAt <= now) {
                if (surface.realWidth != surface.width || surface.realHeight != surface.height) {
                    AskSize(surface);
                    asked = true;
                }
                // Each check waits twice as long as the one before.
                if (++surface.rechecks < kRechecks)
                    surface.recheckAt = now + kFirstRecheck * (1 << surface.rechecks);
                else
                    surface.recheckAt.reset();
            }
            if (surface.recheckAt && (!next || *surface.recheckAt < *next))
                next = surface.recheckAt;
        }
    }
    if (asked)
        xcb_flush(conn_);
    if (!next)
        return std::nullopt;
    return std::chrono::ceil<std::chrono::milliseconds>(*next - now);
}

void X11Desktop::HandleSurfaceEvent(xcb_generic_event_t* event) {
    const uint8_t kind = event->response_type & 0x7F;
    xcb_window_t window = 0;
    switch (kind) {
        case XCB_EXPOSE:
            window = reinterpret_cast<xcb_expose_event_t*>(event)->window;
            break;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            window = reinterpret_cast<xcb_enter_notify_event_t*>(event)->event;
            break;
        case XCB_MOTION_NOTIFY:
            window = reinterpret_cast<xcb_motion_notify_event_t*>(event)->event;
            break;
        case XCB_BUTTON_PRESS:
            window = reinterpret_cast<xcb_button_press_event_t*>(event)->event;
            break;
        case XCB_CLIENT_MESSAGE:
            window = reinterpret_cast<xcb_client_message_event_t*>(event)->window;
            break;
        case XCB_CONFIGURE_NOTIFY:
            window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
            break;
        case XCB_REPARENT_NOTIFY:
            window = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
            break;
        case XCB_FOCUS_IN:
            window = reinterpret_cast<xcb_focus_in_event_t*>(event)->event;
            break;
        default:
            return;
    }
    std::lock_guard lock(surfaceMutex_);
    Surface* surface = nullptr;
    for (auto& entry : surfaces_) {
        if (entry.second->window == window)
            surface = entry.second.get();
    }
    if (!surface)
        return;
    if (kind == XCB_REPARENT_NOTIFY) {
        // Framed by a window manager that starts, or given back to the root
        // by one that ends: RecheckSizesSoon, told by the event loop.
        managerChanged_ = true;
        return;
    }
    if (kind == XCB_CONFIGURE_NOTIFY) {
        auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        // The server's own events tell the size the window has; a manager's
        // synthetic ones may tell of a size it never gave.
        if (!(event->response_type & 0x80)) {
            surface->realWidth = e->width;
            surface->realHeight = e->height;
        }
        // An event the server made before it took our latest resize is a
        // late answer to an earlier one (or a move): only newer ones count.
        const bool current = static_cast<int32_t>(event->full_sequence - surface->resizeSequence) >= 0;
        if (!current)
            return;
        if (e->width == surface->width && e->height == surface->height) {
            // The kit's size, as asked: a manager answers in order, so no
            // answer to an earlier request follows.
            surface->refusals = 0;
            surface->asked.clear();
            return;
        }
        // A manager that redirects our requests answers them when it gets to
        // them: a size asked before the latest one is a late answer, not an
        // imposed size (the server had already taken the latest request).
        if (std::find(surface->asked.begin(), surface->asked.end(),
                      std::make_pair(int{e->width}, int{e->height})) != surface->asked.end())
            return;
        if (UnframeIfHeld(*surface))
            return;
        if (surface->refusals < kRefusalsBeforeGivingIn && TakeBackSize(*surface))
            return;
        // A manager that insists (or one that imposes sizes faster than they
        // are taken back) has the last word: the kit paints at the size the
        // window really has rather than at one it does not, and its next
        // resize asks again.
        surface->width = e->width;
        surface->height = e->height;
        surface->refusals = 0;
        if (surface->listener)
            surface->listener->OnResized(e->width, e->height);
        return;
    }
    if (kind == XCB_FOCUS_IN) {
        // The focus set on our window itself, not a grab's passing one nor
        // the pointer's under a root focus.
        auto* e = reinterpret_cast<xcb_focus_in_event_t*>(event);
        const bool real = e->mode == XCB_NOTIFY_MODE_NORMAL || e->mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
        const bool ours = e->detail == XCB_NOTIFY_DETAIL_ANCESTOR || e->detail == XCB_NOTIFY_DETAIL_NONLINEAR;
        // Or the focus went to a window above ours with the pointer in ours:
        // a frame around ours, when OursHoldsActivation finds it so. Then only
        // the activation goes back; the manager that chose the frame moves the
        // focus itself.
        if (!real || !(ours || e->detail == XCB_NOTIFY_DETAIL_POINTER))
            return;
        handBackFocus_ = handBackFocus_ || ours;
        AskServerTime(e->event);
        return;
    }
    if (!surface->listener)
        return;
    SurfaceListener& listener = *surface->listener;
    switch (kind) {
        case XCB_EXPOSE: {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            listener.OnExpose({e->x, e->y, e->width, e->height});
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            NoteServerTime(e->time);
            if (e->detail == XCB_NOTIFY_DETAIL_INFERIOR)
                break;  // to or from a child: still inside
            // A grab starting or ending (a window manager's click-to-focus
            // grab, say) reports crossings although the pointer stayed put.
            if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB)
                break;
            listener.OnPointerMotion(
                e->event_x, e->event_y,
                kind == XCB_ENTER_NOTIFY ? PointerTransit::Entered : PointerTransit::Exited);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            listener.OnPointerMotion(e->event_x, e->event_y, PointerTransit::Inside);
            break;
        }
        case XCB_BUTTON_PRESS: {
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            NoteServerTime(e->time);
            // Buttons 1, 2 and 3 press; 4 to 7 are wheel turns, the rest side
            // buttons, none of them a click.
            if (e->detail < 1 || e->detail > 3)
                break;
            listener.OnPointerDown(PointerPress{static_cast<float>(e->event_x),
                                                static_cast<float>(e->event_y), e->detail, e->time});
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (e->type == atoms_.WM_PROTOCOLS && e->format == 32 &&
                e->data.data32[0] == atoms_.WM_DELETE_WINDOW)
                listener.OnCloseRequest();
            break;
        }
    }
}

FontSpec X11Desktop::DefaultFont() {
    FontSpec fontSpec;
    fontSpec.family = "sans-serif";
    fontSpec.sizePoints = 8.0;
    std::lock_guard lock(mutex_);
    fontSpec.dpi = dpi_;
    return fontSpec;
}

}  // namespace platform::x11
