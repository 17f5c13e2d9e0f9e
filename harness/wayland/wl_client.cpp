// A Wayland client the tests drive line by line on standard input: xdg-shell
// toplevels with chosen titles (any bytes, given in hex), app ids and
// parents, minimise requests, many toplevels in one process; a virtual
// pointer; and the compositor's own list of toplevels, read back through the
// foreign-toplevel protocol, or on KWin through Plasma window management
// (with KWin's fake input for the pointer; wl_client_plasma.cpp). Every command is answered, after a round
// trip, by one line: "ok" (after any output lines) or "error <why>".
//
// Commands:
//   window NAME APPID TITLEHEX [PARENT]  APPID "-": none set, ".": empty; TITLEHEX "-": none
//   title NAME TITLEHEX | appid NAME APPID | parent NAME PARENT|- | minimize NAME | close NAME
//   maximize NAME | fullscreen NAME
//   many COUNT PREFIX APPID    COUNT toplevels PREFIX0.. titled by their names
//   flash NAME                 a toplevel opened and closed at once
//   closeall PREFIX            closes every toplevel whose name starts with PREFIX
//   activate TITLEHEX          asks the compositor to activate the toplevel with that title
//   move X Y                   the virtual pointer to a point of the output
//   button N                   press and release button 1, 2 or 3
//   list                       "toplevel TITLEHEX APPID [activated] [minimized] [child]" per toplevel
//                              (on KWin also "pid=N" and, once placed, "geometry=X,Y,W,H")
//   hash X Y W H               "hash HEX": a digest of that rectangle of the output, by screen copy
//   timedactivate TITLEHEX X Y W H HEX SECONDS
//                              activates the toplevel, then copies the rectangle until its digest is
//                              HEX: "micros N", the time from the request to the first such copy
//   quit
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <wayland-client.h>

#include "hex_text.h"
#include "wl_client_plasma.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr uint32_t kFill = 0xFFFF00FF;  // magenta: what no pixel of trelin's is

// One toplevel made by this client. Its address is handed to the xdg listeners as their data, so
// the object must stay where it is for as long as its proxies live; the map therefore holds it by
// unique_ptr, and only the pointer moves.
struct Window {
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    // The size of the attached buffer, which Paint compares with the wanted size to tell whether a
    // new buffer is needed.
    int width = 0, height = 0;
    bool configured = false;
    // Set by SurfaceConfigure and cleared by Paint: a configure was acknowledged but no commit has
    // followed it yet.
    bool configureDue = false;
    // The size last asked for by the compositor; zero leaves the choice to the client.
    int32_t wantWidth = 0, wantHeight = 0;
};

// One toplevel as the compositor reports it through the wlr protocol. Events write the pending
// fields and ForeignDone copies them over together, so a reader of title, appId and the flags
// doesn't meet a half-applied change.
struct Foreign {
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string title, appId;
    bool activated = false, minimized = false;
    bool hasParent = false;
    std::string pendingTitle, pendingAppId;
    bool pendingActivated = false, pendingMinimized = false;
    // False until the first done event. Titled and the list command pass over such an entry, since
    // its title and state may still be on their way.
    bool listed = false;
};

// The proxies below are filled in by Global and stay null where the compositor doesn't offer the
// interface. main insists on compositor, shm and wmBase; the others are tested by the commands or
// by main before use, or passed along as they are.
wl_display* display;
wl_compositor* compositor;
wl_shm* shm;
xdg_wm_base* wmBase;
wl_seat* seat;
zwlr_virtual_pointer_manager_v1* pointerManager;
zwlr_virtual_pointer_v1* pointer;
zwlr_foreign_toplevel_manager_v1* toplevelManager;
zwlr_screencopy_manager_v1* screencopy;
wl_output* output;
// The extents that "move" scales against, kept at these values until the output reports its
// current mode.
int outputWidth = 1024, outputHeight = 768;
std::map<std::string, std::unique_ptr<Window>> windows;
std::vector<std::unique_ptr<Foreign>> foreign;
// The timestamp given to virtual pointer events. It goes up by one per event rather than following
// real time, so later events carry later times.
uint32_t clock = 1;

std::string FromHex(const std::string& hex) {
    return trelin_test::FromHexText(hex);
}

std::string ToHex(const std::string& bytes) {
    return trelin_test::HexText(bytes);
}

// ---- listeners

void WmPing(void*, xdg_wm_base* base, uint32_t serial) {
    // A compositor may take a client that leaves pings unanswered for hung, so the serial goes
    // straight back.
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmListener = {WmPing};

// Ends a configure sequence: the size has already come through ToplevelConfigure. The
// acknowledgement goes out here, but the commit that makes it count is left to Paint, which runs
// after the events have been dispatched.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    w->configured = true;
    w->configureDue = true;
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* w = static_cast<Window*>(data);
    w->wantWidth = width;
    w->wantHeight = height;
}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// Fills the listener by field name from a zeroed struct, so it compiles with protocol headers that
// have more events than these. wmBase is bound at version 1, so the compositor doesn't send the
// later events.
xdg_toplevel_listener ToplevelListener() {
    xdg_toplevel_listener l{};
    l.configure = ToplevelConfigure;
    l.close = ToplevelClose;
    l.configure_bounds = ToplevelBounds;
    l.wm_capabilities = ToplevelCapabilities;
    return l;
}
const xdg_toplevel_listener kToplevelListener = ToplevelListener();

void ForeignTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<Foreign*>(data)->pendingTitle = title;
}
void ForeignAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Foreign*>(data)->pendingAppId = appId;
}
void ForeignOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
// The array holds the complete set of states, not a change to it, so both flags are cleared first:
// an activated toplevel that is sent an empty array becomes inactive.
void ForeignState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto* f = static_cast<Foreign*>(data);
    f->pendingActivated = f->pendingMinimized = false;
    const uint32_t* values = static_cast<const uint32_t*>(state->data);
    // The array's size is in bytes and each state takes four, so a size of 8 means two states.
    for (size_t i = 0; i < state->size / 4; ++i) {
        f->pendingActivated |= values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        f->pendingMinimized |= values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED;
    }
}
// Makes everything gathered since the last done event visible at once. The pending values are
// kept, because the next batch may bring only what changed.
void ForeignDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* f = static_cast<Foreign*>(data);
    f->title = f->pendingTitle;
    f->appId = f->pendingAppId;
    f->activated = f->pendingActivated;
    f->minimized = f->pendingMinimized;
    f->listed = true;
}
// Destroys the proxy and then the Foreign it points to. The erase invalidates both f and the
// iterator, hence the immediate return.
void ForeignClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* f = static_cast<Foreign*>(data);
    for (auto it = foreign.begin(); it != foreign.end(); ++it) {
        if (it->get() == f) {
            zwlr_foreign_toplevel_handle_v1_destroy(f->handle);
            foreign.erase(it);
            return;
        }
    }
}
void ForeignParent(void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) {
    static_cast<Foreign*>(data)->hasParent = parent != nullptr;
}
// The entries are matched to events by position, so they must keep the protocol's order.
// ForeignOutput stands twice, for entering and for leaving an output.
const zwlr_foreign_toplevel_handle_v1_listener kForeignListener = {ForeignTitle,  ForeignAppId, ForeignOutput,
                                                                   ForeignOutput, ForeignState, ForeignDone,
                                                                   ForeignClosed, ForeignParent};

// The listener is attached at once, before the events that describe the new handle are dispatched.
// It keeps the Foreign's address, which stays valid when the vector grows because the vector holds
// pointers.
void ManagerToplevel(void*, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto f = std::make_unique<Foreign>();
    f->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kForeignListener, f.get());
    foreign.push_back(std::move(f));
}
void ManagerFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {ManagerToplevel, ManagerFinished};

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode(void*, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may announce several modes; only the current one gives the size in use.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        outputWidth = width;
        outputHeight = height;
    }
}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, int32_t) {}
wl_output_listener OutputListener() {
    wl_output_listener l{};
    l.geometry = OutputGeometry;
    l.mode = OutputMode;
    l.done = OutputDone;
    l.scale = OutputScale;
    return l;
}
const wl_output_listener kOutputListener = OutputListener();

// Called once per interface the compositor offers, during main's first round trip and whenever one
// appears later. Plasma's interfaces are tried first, and Bind returns true when it has taken one.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (wl_client_plasma::Bind(registry, name, interface, version))
        return;
    if (is(wl_compositor_interface))
        compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (is(wl_shm_interface))
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is(xdg_wm_base_interface)) {
        wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase, &kWmListener, nullptr);
    } else if (is(wl_seat_interface) && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (is(zwlr_virtual_pointer_manager_v1_interface))
        pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (is(zwlr_foreign_toplevel_manager_v1_interface)) {
        // Binding above the announced version is a protocol error, so the version is capped by
        // both sides: an offer of 2 binds 2, an offer of 4 binds 3.
        toplevelManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min<uint32_t>(version, 3)));
        zwlr_foreign_toplevel_manager_v1_add_listener(toplevelManager, &kManagerListener, nullptr);
    } else if (is(zwlr_screencopy_manager_v1_interface)) {
        screencopy = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, std::min<uint32_t>(version, 3)));
    } else if (is(wl_output_interface) && !output) {
        output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(output, &kOutputListener, nullptr);
    }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// ---- windows

wl_buffer* SolidBuffer(int width, int height) {
    // The cast comes first so that the whole product is computed in size_t. A buffer of 300 by 200
    // takes 300 * 200 * 4 = 240000 bytes, with rows of 1200 bytes.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    const int fd = memfd_create("wl-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return nullptr;
    auto* pixels = static_cast<uint32_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (size_t i = 0; i < bytes / 4; ++i)
        pixels[i] = kFill;
    // The pixels stay in the memory file, which the compositor maps for itself, so this mapping is
    // no longer needed.
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, so the pool can go first. The descriptor can be
    // closed too, as libwayland duplicates it when the request is queued.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Attaches a buffer of the configured size to every window that was configured since.
void Paint() {
    for (auto& [name, w] : windows) {
        if (!w->configureDue)
            continue;
        w->configureDue = false;
        // A zero size means the client may choose: a configure of 0 by 0 gives 300 by 200, and one
        // of 800 by 0 gives 800 by 200.
        const int width = w->wantWidth > 0 ? w->wantWidth : 300;
        const int height = w->wantHeight > 0 ? w->wantHeight : 200;
        if (w->buffer && width == w->width && height == w->height) {
            // The acknowledged configure takes effect with a commit, which
            // compositors wait for (sway 1.10 up to 200 ms a window).
            wl_surface_commit(w->surface);
            continue;
        }
        if (w->buffer)
            wl_buffer_destroy(w->buffer);
        w->buffer = SolidBuffer(width, height);
        w->width = width;
        w->height = height;
        // Attach and damage are only pending state until the commit, which also completes the
        // acknowledged configure.
        wl_surface_attach(w->surface, w->buffer, 0, 0);
        wl_surface_damage(w->surface, 0, 0, width, height);
        wl_surface_commit(w->surface);
    }
}

// Sends what is queued and handles the replies, three times over, because one reply can call for
// another step. For a new window the first pass brings the configure and Paint attaches a buffer,
// the second delivers that buffer, and the third picks up what mapping the window led to. Returns
// false once the connection is lost.
bool RoundTrip() {
    for (int i = 0; i < 3; ++i) {
        if (wl_display_roundtrip(display) < 0)
            return false;
        Paint();
    }
    return true;
}

// Releases the protocol objects from the role inwards, as xdg-shell demands: toplevel,
// xdg_surface, then surface. The Window itself stays in the map, so the caller has to erase or
// replace the entry afterwards.
void Destroy(Window& w) {
    xdg_toplevel_destroy(w.toplevel);
    xdg_surface_destroy(w.xdgSurface);
    wl_surface_destroy(w.surface);
    if (w.buffer)
        wl_buffer_destroy(w.buffer);
}

// Creates a toplevel and stores it under its name, replacing one of the same name. It only queues
// requests: the window appears once a later RoundTrip or NextLine has received the configure and
// painted. A parent name that isn't in the map is ignored.
bool MakeWindow(const std::string& name, const std::string& appId, const std::string& titleHex,
                const std::string& parent) {
    if (windows.count(name))
        Destroy(*windows[name]);
    auto w = std::make_unique<Window>();
    w->surface = wl_compositor_create_surface(compositor);
    w->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, w->surface);
    xdg_surface_add_listener(w->xdgSurface, &kSurfaceListener, w.get());
    w->toplevel = xdg_surface_get_toplevel(w->xdgSurface);
    xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w.get());
    if (titleHex != "-")
        xdg_toplevel_set_title(w->toplevel, FromHex(titleHex).c_str());
    // "-" sends no request at all, while "." sends an empty app id; a compositor can tell the two
    // apart.
    if (appId != "-")
        xdg_toplevel_set_app_id(w->toplevel, appId == "." ? "" : appId.c_str());
    if (!parent.empty() && windows.count(parent))
        xdg_toplevel_set_parent(w->toplevel, windows[parent]->toplevel);
    // This first commit carries no buffer on purpose. xdg-shell allows one only after the first
    // configure, and this commit is what asks for it.
    wl_surface_commit(w->surface);
    windows[name] = std::move(w);
    return true;
}

// ---- screen copies

struct Copy {
    uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool offered = false;  // a shared-memory buffer was offered
    bool named = false;    // every buffer kind was named (version 3), or the offer came (earlier ones)
    bool ready = false, failed = false;
};

void CopyBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width, uint32_t height,
                uint32_t stride) {
    auto* c = static_cast<Copy*>(data);
    c->format = format;
    c->width = width;
    c->height = height;
    c->stride = stride;
    c->offered = true;
    // From version 3 on, further buffer kinds may follow and CopyBufferDone ends the list. Earlier
    // versions have no such event, so the offer itself is the end; without this Digest would wait
    // forever.
    if (zwlr_screencopy_frame_v1_get_version(frame) < 3)
        c->named = true;
}
void CopyFlags(void*, zwlr_screencopy_frame_v1*, uint32_t) {}
void CopyReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<Copy*>(data)->ready = true;
}
void CopyFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Copy*>(data)->failed = true;
}
void CopyDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void CopyDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void CopyBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Copy*>(data)->named = true;
}
// Matched by position like kForeignListener, so the order must stay that of the protocol's events.
const zwlr_screencopy_frame_v1_listener kCopyListener = {CopyBuffer, CopyFlags,  CopyReady,     CopyFailed,
                                                         CopyDamage, CopyDmabuf, CopyBufferDone};

// A digest (FNV-1a) of a rectangle of the output as the compositor shows it, or nothing.
std::optional<uint64_t> Digest(int x, int y, int width, int height) {
    if (!screencopy || !output || width <= 0 || height <= 0)
        return std::nullopt;
    Copy c;
    // The zero leaves the mouse pointer out of the picture, so its position doesn't change the
    // digest.
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output_region(screencopy, 0, output, x, y, width, height);
    zwlr_screencopy_frame_v1_add_listener(frame, &kCopyListener, &c);
    // The frame must first say which buffer it wants. Dispatching here also runs the other
    // listeners, so windows may be marked for painting, but that waits for the next RoundTrip or
    // NextLine.
    while (!c.named && !c.failed) {
        if (wl_display_dispatch(display) < 0)
            return std::nullopt;
    }
    std::optional<uint64_t> digest;
    if (c.offered && !c.failed) {
        // Sized from the compositor's offer and not from the requested rectangle, since the two
        // can differ, for instance on a scaled output.
        const size_t bytes = static_cast<size_t>(c.stride) * c.height;
        const int fd = memfd_create("wl-client-copy", MFD_CLOEXEC);
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            auto* pixels =
                static_cast<unsigned char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
            // The format, size and stride must be those of the offer, or the compositor rejects
            // the copy.
            wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(c.width),
                                                          static_cast<int32_t>(c.height),
                                                          static_cast<int32_t>(c.stride), c.format);
            wl_shm_pool_destroy(pool);
            zwlr_screencopy_frame_v1_copy(frame, buffer);
            while (!c.ready && !c.failed) {
                if (wl_display_dispatch(display) < 0)
                    break;
            }
            if (c.ready && pixels != MAP_FAILED) {
                uint64_t h = 1469598103934665603ull;
                // Runs over whole rows including any padding, in the offered pixel format. Digests
                // can therefore be compared only between copies of the same layout. The product
                // wraps at 64 bits, as intended for this kind of hash.
                for (size_t i = 0; i < bytes; ++i)
                    h = (h ^ pixels[i]) * 1099511628211ull;
                digest = h;
            }
            wl_buffer_destroy(buffer);
            if (pixels != MAP_FAILED)
                munmap(pixels, bytes);
        }
        if (fd >= 0)
            close(fd);
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    return digest;
}

// Always sixteen lower-case digits, zeros in front: 255 gives 00000000000000ff. "timedactivate"
// compares this text with its argument, so the padding and the case matter. The array has room for
// the digits and the terminator.
std::string HexOf(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Finds the first listed toplevel whose title matches byte for byte, with "-" for an empty title.
// With duplicate titles the one announced earliest wins. The pointer is good only until events are
// dispatched, because ForeignClosed may free it.
Foreign* Titled(const std::string& titleHex) {
    const std::string title = titleHex == "-" ? std::string() : FromHex(titleHex);
    for (const auto& f : foreign) {
        if (f->listed && f->title == title)
            return f.get();
    }
    return nullptr;
}

// Carries out one command. An empty result means success, output lines each end in a newline, and
// a failure starts with "error" and has none; main relies on this to build the answer. Most
// commands only queue requests, which main's RoundTrip then sends before it answers.
std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string command, name, arg;
    in >> command;
    if (command == "window") {
        std::string appId, title, parent;
        in >> name >> appId >> title >> parent;
        if (name.empty() || appId.empty() || title.empty())
            return "error usage";
        MakeWindow(name, appId, title, parent);
        return "";
    }
    if (command == "many") {
        int count = 0;
        std::string prefix, appId;
        in >> count >> prefix >> appId;
        for (int i = 0; i < count; ++i) {
            const std::string n = prefix + std::to_string(i);
            MakeWindow(n, appId, ToHex(n), "");
            // In batches: the socket's buffer holds only so many requests.
            if (i % 20 == 19 && !RoundTrip())
                return "error the compositor is gone";
        }
        return "";
    }
    // MakeWindow and Destroy wait for nothing, so the window is gone before its first configure
    // could be handled and never gets a buffer.
    if (command == "flash") {
        // Opened and closed again before the compositor could answer.
        in >> name;
        MakeWindow(name, "flash", ToHex(name), "");
        Destroy(*windows[name]);
        windows.erase(name);
        return "";
    }
    if (command == "closeall") {
        in >> name;
        int closed = 0;
        for (auto it = windows.begin(); it != windows.end();) {
            // Searching backwards from position 0 can match only at the start. The prefix "w1"
            // closes w1 and w10 but not aw1.
            if (it->first.rfind(name, 0) == 0) {
                Destroy(*it->second);
                // erase returns the next entry, so the loop steps forward itself only when nothing
                // was removed. RoundTrip may run in between, as Paint changes no map entries.
                it = windows.erase(it);
                if (++closed % 20 == 0 && !RoundTrip())
                    return "error the compositor is gone";
            } else {
                ++it;
            }
        }
        return "";
    }
    if (command == "move") {
        int x = 0, y = 0;
        in >> x >> y;
        // The wlr virtual pointer is preferred; Plasma's fake input serves only where there is
        // none.
        if (!pointer && wl_client_plasma::HasPointer()) {
            wl_client_plasma::Move(x, y);
            return "";
        }
        if (!pointer)
            return "error no virtual pointer";
        // The point is given relative to the extents that follow it: on an output of 1024 by 768,
        // "move 512 384" goes to the middle. The frame after it marks the event as complete.
        zwlr_virtual_pointer_v1_motion_absolute(pointer, clock++, x, y, outputWidth, outputHeight);
        zwlr_virtual_pointer_v1_frame(pointer);
        return "";
    }
    if (command == "button") {
        int n = 1;
        in >> n;
        // Any number other than 1, 2 or 3 presses the side button. Without an argument n keeps its
        // 1, the left button.
        const uint32_t code = n == 1 ? BTN_LEFT : n == 2 ? BTN_MIDDLE : n == 3 ? BTN_RIGHT : BTN_SIDE;
        if (!pointer && wl_client_plasma::HasPointer()) {
            wl_client_plasma::Click(code);
            return "";
        }
        if (!pointer)
            return "error no virtual pointer";
        // Press and release each get a frame of their own, so the compositor sees two separate
        // events.
        zwlr_virtual_pointer_v1_button(pointer, clock++, code, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, clock++, code, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        return "";
    }
    if (command == "activate" && wl_client_plasma::HasWindowList()) {
        in >> arg;
        return wl_client_plasma::Activate(FromHex(arg)) ? "" : "error no window titled " + FromHex(arg);
    }
    if (command == "activate") {
        in >> arg;
        Foreign* f = Titled(arg);
        if (!f)
            return "error no toplevel titled " + FromHex(arg);
        zwlr_foreign_toplevel_handle_v1_activate(f->handle, seat);
        return "";
    }
    if (command == "hash") {
        int x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        std::optional<uint64_t> digest = Digest(x, y, w, h);
        return digest ? "hash " + HexOf(*digest) + "\n" : "error no screen copy";
    }
    if (command == "timedactivate") {
        int x = 0, y = 0, w = 0, h = 0;
        std::string want;
        // Stands when the command gives no SECONDS, as reading past the end of the line leaves it
        // alone.
        double seconds = 5;
        in >> arg >> x >> y >> w >> h >> want >> seconds;
        Foreign* f = Titled(arg);
        if (!f)
            return "error no toplevel titled " + FromHex(arg);
        using Clock = std::chrono::steady_clock;
        // The clock starts before the request is queued, and the flush sends it at once. Each time
        // is taken right after a copy is digested, so the result includes the cost of that copy.
        const auto start = Clock::now();
        zwlr_foreign_toplevel_handle_v1_activate(f->handle, seat);
        wl_display_flush(display);
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            std::optional<uint64_t> digest = Digest(x, y, w, h);
            const auto at = Clock::now();
            if (digest && HexOf(*digest) == want)
                return "micros " +
                       std::to_string(
                           std::chrono::duration_cast<std::chrono::microseconds>(at - start).count()) +
                       "\n";
        }
        return "error the rectangle never showed that digest";
    }
    if (command == "list" && wl_client_plasma::HasWindowList()) {
        std::string out;
        for (const wl_client_plasma::Window& w : wl_client_plasma::Windows()) {
            // An empty app id is printed as "-", so that the words after it keep their places in
            // the line.
            out += "toplevel " + ToHex(w.title) + " " + (w.appId.empty() ? "-" : w.appId) +
                   (w.activated ? " activated" : "") + (w.minimized ? " minimized" : "") +
                   (w.child ? " child" : "") + " pid=" + std::to_string(w.pid) +
                   (w.placed ? " geometry=" + std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                                   std::to_string(w.width) + "," + std::to_string(w.height)
                             : std::string()) +
                   "\n";
        }
        return out;
    }
    if (command == "list") {
        std::string out;
        for (const auto& f : foreign) {
            if (!f->listed)
                continue;
            out += "toplevel " + ToHex(f->title) + " " + (f->appId.empty() ? "-" : f->appId) +
                   (f->activated ? " activated" : "") + (f->minimized ? " minimized" : "") +
                   (f->hasParent ? " child" : "") + "\n";
        }
        return out;
    }
    // Must come before the lookup below, which would take it for a command on a window with an
    // empty name.
    if (command == "quit")
        return "quit";
    in >> name;
    // All remaining commands start with a window's name, so it is looked up before the command
    // word is checked. An unknown "foo x" therefore answers "error no window x" unless a window x
    // exists.
    auto found = windows.find(name);
    if (found == windows.end())
        return "error no window " + name;
    Window& w = *found->second;
    if (command == "title") {
        in >> arg;
        xdg_toplevel_set_title(w.toplevel, FromHex(arg).c_str());
    } else if (command == "appid") {
        in >> arg;
        xdg_toplevel_set_app_id(w.toplevel, arg == "." ? "" : arg.c_str());
    } else if (command == "parent") {
        in >> arg;
        auto parent = windows.find(arg);
        // A name that isn't in the map, as "-" normally is, passes null, which removes the parent.
        xdg_toplevel_set_parent(w.toplevel, parent == windows.end() ? nullptr : parent->second->toplevel);
    } else if (command == "minimize") {
        xdg_toplevel_set_minimized(w.toplevel);
    } else if (command == "maximize") {
        xdg_toplevel_set_maximized(w.toplevel);
    } else if (command == "fullscreen") {
        xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
    } else if (command == "close") {
        // w refers into the map entry, so the protocol objects are destroyed first and w must not
        // be used after the erase.
        Destroy(w);
        windows.erase(found);
    } else {
        return "error unknown command " + command;
    }
    return "";
}

}  // namespace

// The next command from standard input. While none has come, the
// compositor's events are read and handled, so that its buffer for us never
// fills up (a compositor drops a client that does not read).
bool NextLine(std::string* line) {
    // Kept between calls, because one read may bring several commands or part of one. Complete
    // lines are handed out before anything is polled, and a partial one waits for its newline.
    static std::string pending;
    for (;;) {
        if (const size_t end = pending.find('\n'); end != std::string::npos) {
            *line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        // Reading may be prepared only while the event queue is empty, so queued events are
        // dispatched until it succeeds. From then on every path must either read the events or
        // cancel the read.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        // Requests must leave before the wait, or the compositor might never send the event that
        // poll is waiting for.
        wl_display_flush(display);
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (wl_display_read_events(display) < 0)
                return false;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        // Configures that arrive between commands are answered here, so windows keep following the
        // compositor while the tests are silent.
        Paint();
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(n));
        }
    }
}

// Binds the globals, then answers commands one at a time. Each answer is printed only after
// RoundTrip, so by the time a test reads "ok" the compositor has processed the requests behind it.
int main() {
    display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_client: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    // The registry announces its globals within this round trip, so afterwards a null proxy means
    // the interface isn't offered.
    if (wl_display_roundtrip(display) < 0 || !compositor || !shm || !wmBase)
        return 1;
    // Created here and not in Global, because the seat may be announced after the pointer manager.
    if (pointerManager)
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
    // Brings in the events of the objects just bound, such as the output's mode and the toplevels
    // already open, before the first command.
    RoundTrip();
    // Into a pipe, stdout would otherwise be buffered in full, and a test waiting for its answer
    // would hang.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string line;
    while (NextLine(&line)) {
        const std::string result = Run(line);
        if (result == "quit")
            break;
        if (!RoundTrip()) {
            std::printf("error the compositor is gone\n");
            return 1;
        }
        if (result.rfind("error", 0) == 0)
            std::printf("%s\n", result.c_str());
        else
            std::printf("%sok\n", result.c_str());
    }
    return 0;
}
