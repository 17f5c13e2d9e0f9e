// A Wayland compositor of ours that keeps a list of toplevels and minimises
// them, which sway and phoc do not: it offers wl_compositor, wl_shm, a seat
// with a pointer, the layer shell and the foreign-toplevel manager, over a
// fixed list of toplevels that belong to no client. It answers
// set_minimized, unset_minimized and activate by changing the toplevel's
// state, and writes every request it gets on a toplevel to
// RUNTIME_DIR/requests, one line each: "REQUEST TITLE".
//
// Layer surfaces are configured at the size they ask for; each commit of a
// buffer is written to RUNTIME_DIR/surface.ppm (the last surface committed).
// The pointer is driven by lines written to the FIFO RUNTIME_DIR/pointer:
// "enter X Y" (onto the last layer surface), "move X Y", "click" (button 1
// pressed and released), "leave".
//
// Every request any client sends is appended to RUNTIME_DIR/all-requests as
// "INTERFACE.REQUEST", one line each.
//
// The toplevels each client is told of, in this order:
//   "minimised"  app id org.trelin.Pair, minimised
//   "front"      app id org.trelin.Pair, activated
//   "vanishing"  app id org.trelin.Gone: its title, then closed before any done
// More come and go by lines written to the FIFO RUNTIME_DIR/toplevels, as if
// programs opened them and the user clicked on them: "open NAME APPID
// TITLEHEX" (any bytes, "-" for none; APPID "-" for none sent, "." for an
// empty one), "title NAME TITLEHEX", "close NAME", "activate NAME"; and
// "seat" offers the seat at last, which the argument late-seat holds back at
// the start (as a compositor that makes its seat after its socket may). After
// each change RUNTIME_DIR/state lists every toplevel
// as "NAME [activated] [minimised]", one a line (replaced whole, never seen
// half written).
//
// The pointer's image: each enter it sends and each image a client gives in
// answer is appended to RUNTIME_DIR/cursor, one line each: "enter SERIAL",
// "image SERIAL WIDTH HEIGHT HOTX HOTY RRGGBB" for wl_pointer.set_cursor (the
// size and the centre pixel of the buffer last committed on the surface;
// "image SERIAL none" without one), and, when it offers
// wp_cursor_shape_manager_v1 (the argument cursor-shape), "shape SERIAL SHAPE".
//
// Usage: toplevel_compositor RUNTIME_DIR [cursor-shape | late-seat] (the
// socket is made there as wayland-0).
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <wayland-server.h>

#include "cursor-shape-v1-server-protocol.h"
#include "hex_text.h"
#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"
// The protocol names one argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace

namespace {

// Set once by main before the event loop starts. The callbacks take it from here: ToplevelCommand
// to offer the seat, FifoReadable to flush, Quit to stop the loop. Everything runs on that one
// loop, so the shared state in this namespace needs no locks.
wl_display* display;
// main gives up at the start if this cannot be opened, which is why Log writes to it without a
// check, while allRequests and cursorLog are tested for null before use.
FILE* requests;

// One window as clients are told of it. The fields are filled by position, both in the list below
// and in ToplevelCommand's "open", so a new field or another order must be carried to both places.
struct Toplevel {
    std::string title;
    std::string appId;
    bool minimized = false;
    bool activated = false;
    // One handle for each manager this toplevel was announced to, so a client that binds the
    // manager twice has two here. HandleGone takes a handle out when its resource goes, which
    // keeps Changed from sending to a dead one.
    std::vector<wl_resource*> handles;
    std::string name;  // the FIFO's name for it
};
// A list: each handle keeps its toplevel's address.
std::list<Toplevel> toplevels = {
    {"minimised", "org.trelin.Pair", true, false, {}, "minimised"},
    {"front", "org.trelin.Pair", false, true, {}, "front"},
};
// Has to be set before the first WriteState or WritePicture, since both build their paths from it.
std::string runtimeDir;

// Writes the whole list to a file beside the real one and renames it over. The rename replaces the
// old file in one step, so a reader finds either the old list or the new. At the start it holds
// "minimised minimised" and "front activated".
void WriteState() {
    const std::string path = runtimeDir + "/state";
    if (FILE* f = std::fopen((path + ".new").c_str(), "w")) {
        for (const Toplevel& t : toplevels)
            std::fprintf(f, "%s%s%s\n", t.name.c_str(), t.activated ? " activated" : "",
                         t.minimized ? " minimised" : "");
        std::fclose(f);
        std::rename((path + ".new").c_str(), path.c_str());
    }
}

// A null toplevel is logged as "-": that is a handle whose toplevel was closed, or the vanishing
// one, which never had any. The flush after each line lets the harness read the request while the
// compositor still runs.
void Log(const char* request, const Toplevel* t) {
    std::fprintf(requests, "%s %s\n", request, t ? t->title.c_str() : "-");
    std::fflush(requests);
}

// The protocol sends the states as an array of 32-bit values, with those that hold present and the
// others left out. A toplevel neither minimised nor activated therefore gets an empty array, which
// tells the client that both are off.
void SendState(wl_resource* handle, const Toplevel& t) {
    wl_array states;
    wl_array_init(&states);
    if (t.minimized)
        *static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) =
            ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED;
    if (t.activated)
        *static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) =
            ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
    wl_array_release(&states);
}

// To be called after the fields of a toplevel are altered. Clients gather the events and apply
// them at done, so the done must follow the state; the state file is written last, when the events
// for the change are already queued.
void Changed(Toplevel& t) {
    for (wl_resource* handle : t.handles) {
        SendState(handle, t);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }
    WriteState();
}

// The user data is the address given in NewHandle. It is null for the vanishing handle and for one
// whose toplevel was closed, so callers must test it before they use it.
Toplevel* Of(wl_resource* handle) {
    return static_cast<Toplevel*>(wl_resource_get_user_data(handle));
}

// ---- zwlr_foreign_toplevel_handle_v1

void SetMaximized(wl_client*, wl_resource* h) {
    Log("set_maximized", Of(h));
}
void UnsetMaximized(wl_client*, wl_resource* h) {
    Log("unset_maximized", Of(h));
}
// Minimising also takes the activation away, and no other toplevel is activated in its place.
// After it on "front", the state file shows no toplevel activated.
void SetMinimized(wl_client*, wl_resource* h) {
    Toplevel* t = Of(h);
    Log("set_minimized", t);
    if (t) {
        t->minimized = true;
        t->activated = false;
        Changed(*t);
    }
}
// Restoring leaves the activation as it was, so a client that wants the window in front as well
// has to send activate too.
void UnsetMinimized(wl_client*, wl_resource* h) {
    Toplevel* t = Of(h);
    Log("unset_minimized", t);
    if (t) {
        t->minimized = false;
        Changed(*t);
    }
}
// Serves both the client's activate request and the FIFO's "activate". The others are switched off
// first, so two toplevels are never activated at once. From the starting list, activating
// "minimised" first writes a state with neither activated, then one with "minimised activated
// minimised" and "front".
void MakeActive(Toplevel* t) {
    for (Toplevel& other : toplevels) {
        if (&other != t && other.activated) {
            other.activated = false;
            Changed(other);
        }
    }
    t->activated = true;  // a minimised toplevel stays minimised: activation alone does not restore
    Changed(*t);
}
void Activate(wl_client*, wl_resource* h, wl_resource*) {
    Toplevel* t = Of(h);
    Log("activate", t);
    if (t)
        MakeActive(t);
}
// A client's close request is logged and the toplevel stays in the list, as with a program that
// has not yet answered. It goes away through the FIFO's "close".
void Close(wl_client*, wl_resource* h) {
    Log("close", Of(h));
}
void SetRectangle(wl_client*, wl_resource* h, wl_resource*, int32_t, int32_t, int32_t, int32_t) {
    Log("set_rectangle", Of(h));
}
// Destroying the resource runs HandleGone, which does the tidying; the same function runs when the
// client disconnects without asking.
void DestroyHandle(wl_client*, wl_resource* h) {
    wl_resource_destroy(h);
}
void SetFullscreen(wl_client*, wl_resource* h, wl_resource*) {
    Log("set_fullscreen", Of(h));
}
void UnsetFullscreen(wl_client*, wl_resource* h) {
    Log("unset_fullscreen", Of(h));
}
// Filled by position, so the order has to be that of the requests in the protocol. The functions
// for maximising and minimising have the same signature, and swapping two of them would compile
// without complaint.
const struct zwlr_foreign_toplevel_handle_v1_interface kHandle = {
    SetMaximized, UnsetMaximized, SetMinimized,  UnsetMinimized, Activate,
    Close,        SetRectangle,   DestroyHandle, SetFullscreen,  UnsetFullscreen,
};

// Runs for a handle however it ends. Once the toplevel is closed the user data is null and there
// is no list to search, which matters because the Toplevel has been freed by then.
void HandleGone(wl_resource* handle) {
    if (Toplevel* t = Of(handle)) {
        for (auto it = t->handles.begin(); it != t->handles.end(); ++it) {
            if (*it == handle) {
                t->handles.erase(it);
                break;
            }
        }
    }
}

// ---- zwlr_foreign_toplevel_manager_v1

void Stop(wl_client*, wl_resource* manager) {
    zwlr_foreign_toplevel_manager_v1_send_finished(manager);
    wl_resource_destroy(manager);
}
const struct zwlr_foreign_toplevel_manager_v1_interface kManager = {Stop};

// Id 0 has the server pick the id, since here the object is made by an event and not by a client's
// request. The toplevel event must come before any other on the handle, because it is what tells
// the client that the handle exists. A null toplevel is allowed.
wl_resource* NewHandle(wl_resource* manager, Toplevel* t) {
    wl_resource* handle =
        wl_resource_create(wl_resource_get_client(manager), &zwlr_foreign_toplevel_handle_v1_interface,
                           wl_resource_get_version(manager), 0);
    if (!handle)
        return nullptr;
    wl_resource_set_implementation(handle, &kHandle, t, HandleGone);
    zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
    return handle;
}

// The managers still bound, which is who a toplevel opened later is announced to. ManagerGone
// keeps dead ones out.
std::vector<wl_resource*> managers;

void ManagerGone(wl_resource* manager) {
    std::erase(managers, manager);
}

// Sends the full first description, closed by one done, so the client takes it as a single change.
// The handle joins the toplevel's list here, and from then on Changed reaches it. An app id of "-"
// sends no app_id event at all, while "." sends one with an empty string.
void Announce(wl_resource* manager, Toplevel& t) {
    wl_resource* handle = NewHandle(manager, &t);
    if (!handle)
        return;
    t.handles.push_back(handle);
    zwlr_foreign_toplevel_handle_v1_send_title(handle, t.title.c_str());
    if (t.appId != "-")
        zwlr_foreign_toplevel_handle_v1_send_app_id(handle, t.appId == "." ? "" : t.appId.c_str());
    SendState(handle, t);
    zwlr_foreign_toplevel_handle_v1_send_done(handle);
}

void BindManager(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface,
                                              static_cast<int>(version), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    // From here on ManagerGone runs when the manager goes, so it can be put in the list on the
    // next line without being left there dead.
    wl_resource_set_implementation(manager, &kManager, nullptr, ManagerGone);
    managers.push_back(manager);
    for (Toplevel& t : toplevels)
        Announce(manager, t);
    // Gone between two of its events: a title, then closed, never a done.
    if (wl_resource* vanishing = NewHandle(manager, nullptr)) {
        zwlr_foreign_toplevel_handle_v1_send_title(vanishing, "vanishing");
        zwlr_foreign_toplevel_handle_v1_send_app_id(vanishing, "org.trelin.Gone");
        zwlr_foreign_toplevel_handle_v1_send_closed(vanishing);
    }
}

// ---- surfaces: wl_compositor, wl_surface, wl_region, the layer shell

uint32_t serial = 1;

// One wl_surface, made in CreateSurface and deleted in SurfaceGone. The layer surface's resource
// points at the same object, so the two have to clear their pointers to each other, whichever goes
// first.
struct Surface {
    wl_resource* resource = nullptr;
    wl_resource* buffer = nullptr;  // attached, not yet committed
    // Null while the surface has no layer role. SurfaceCommit goes by this to tell a surface that
    // is written out as a picture from one whose size and centre pixel are kept for the pointer.
    wl_resource* layer = nullptr;
    std::vector<wl_resource*> frames;
    // What the client asked for, against what it was last told. They are compared at commit, so
    // several set_size requests before one commit give a single configure.
    uint32_t wantWidth = 0, wantHeight = 0;  // the layer surface's set_size
    uint32_t configuredWidth = 0, configuredHeight = 0;
    // Needed beside the sizes: a client that asks for 0 by 0 would match the zeros the configured
    // size starts with, and would never get the first configure it has to wait for.
    bool configured = false;
    // A surface without a role (a pointer image): what its last buffer held.
    int imageWidth = 0, imageHeight = 0;
    uint32_t imageCentre = 0;
};
std::vector<Surface*> surfaces;
// The layer surface made last, not the one committed last. The pointer's "enter" goes to it.
Surface* lastLayer = nullptr;

Surface* SurfaceOf(wl_resource* r) {
    return static_cast<Surface*>(wl_resource_get_user_data(r));
}

// Writes a binary PPM: a text header, then three bytes a pixel. Each pixel is read as a 32-bit
// value with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF3366CC becomes 33
// 66 CC and the top byte is dropped. A buffer not from wl_shm leaves the previous picture in
// place.
void WritePicture(wl_resource* buffer) {
    wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
    if (!shm)
        return;
    const int width = wl_shm_buffer_get_width(shm), height = wl_shm_buffer_get_height(shm);
    const int stride = wl_shm_buffer_get_stride(shm);
    // The memory is shared with the client, which could shrink it meanwhile. Between begin and end
    // libwayland catches the fault that would raise, so the pixels are read inside the pair and
    // the file is written after it.
    wl_shm_buffer_begin_access(shm);
    const auto* data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may be more than width times 4, so each row is found from it
        // and not by counting pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            ppm.push_back(static_cast<char>(row[x] >> 16 & 0xFF));
            ppm.push_back(static_cast<char>(row[x] >> 8 & 0xFF));
            ppm.push_back(static_cast<char>(row[x] & 0xFF));
        }
    }
    wl_shm_buffer_end_access(shm);
    const std::string path = runtimeDir + "/surface.ppm";
    if (FILE* f = std::fopen((path + ".new").c_str(), "wb")) {
        std::fwrite(ppm.data(), 1, ppm.size(), f);
        std::fclose(f);
        std::rename((path + ".new").c_str(), path.c_str());
    }
}

void SurfaceDestroy(wl_client*, wl_resource* r) {
    wl_resource_destroy(r);
}
// Attaching only notes the buffer; nothing is read until the commit. A second attach before it
// replaces the first.
void SurfaceAttach(wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t) {
    SurfaceOf(r)->buffer = buffer;
}
void SurfaceDamage(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
// The callback is held until the next commit answers it.
void SurfaceFrame(wl_client* client, wl_resource* r, uint32_t id) {
    wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    if (callback)
        SurfaceOf(r)->frames.push_back(callback);
}
void SurfaceRegion(wl_client*, wl_resource*, wl_resource*) {}
// Where the pending state takes effect: a configure if the size asked for is new, then the buffer,
// then the frame callbacks. A layer surface's first commit, which carries no buffer, is what
// brings its first configure.
void SurfaceCommit(wl_client*, wl_resource* r) {
    Surface* s = SurfaceOf(r);
    if (s->layer &&
        (!s->configured || s->wantWidth != s->configuredWidth || s->wantHeight != s->configuredHeight)) {
        s->configured = true;
        s->configuredWidth = s->wantWidth;
        s->configuredHeight = s->wantHeight;
        zwlr_layer_surface_v1_send_configure(s->layer, serial++, s->wantWidth, s->wantHeight);
    }
    // A surface without a layer may be a pointer image, so its size and centre pixel are copied
    // for PointerSetCursor to log later. For 24 by 24 pixels with a stride of 96 bytes, the centre
    // is at byte 12 * 96 + 12 * 4 = 1200.
    if (s->buffer && !s->layer) {
        if (wl_shm_buffer* shm = wl_shm_buffer_get(s->buffer)) {
            s->imageWidth = wl_shm_buffer_get_width(shm);
            s->imageHeight = wl_shm_buffer_get_height(shm);
            wl_shm_buffer_begin_access(shm);
            const auto* data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
            s->imageCentre = *reinterpret_cast<const uint32_t*>(
                data + static_cast<size_t>(s->imageHeight / 2) * wl_shm_buffer_get_stride(shm) +
                static_cast<size_t>(s->imageWidth / 2) * 4);
            wl_shm_buffer_end_access(shm);
        }
    }
    if (s->buffer) {
        if (s->layer)
            WritePicture(s->buffer);
        // The release lets the client draw in the buffer again, so it has to come after the pixels
        // have been read. Clearing the pointer keeps a later commit without an attach from reading
        // and releasing it a second time.
        wl_buffer_send_release(s->buffer);
        s->buffer = nullptr;
    }
    // Answered at once, as there is no screen to wait for: a client that draws a frame per
    // callback runs as fast as it commits. The time sent is always 0, so animation cannot be timed
    // by it.
    for (wl_resource* callback : s->frames) {
        wl_callback_send_done(callback, 0);
        wl_resource_destroy(callback);
    }
    s->frames.clear();
}
void SurfaceTransform(wl_client*, wl_resource*, int32_t) {}
void SurfaceScale(wl_client*, wl_resource*, int32_t) {}
void SurfaceDamageBuffer(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void SurfaceOffset(wl_client*, wl_resource*, int32_t, int32_t) {}
// By position again. SurfaceRegion stands twice, for the opaque and the input region, both
// ignored. The last entry, offset, belongs to version 5 of the protocol, while main offers version
// 4.
const struct wl_surface_interface kSurface = {
    SurfaceDestroy, SurfaceAttach,    SurfaceDamage, SurfaceFrame,        SurfaceRegion, SurfaceRegion,
    SurfaceCommit,  SurfaceTransform, SurfaceScale,  SurfaceDamageBuffer, SurfaceOffset,
};
void SurfaceGone(wl_resource* r) {
    Surface* s = SurfaceOf(r);
    for (wl_resource* callback : s->frames)
        wl_resource_destroy(callback);
    for (auto it = surfaces.begin(); it != surfaces.end(); ++it) {
        if (*it == s) {
            surfaces.erase(it);
            break;
        }
    }
    // Without this the next "enter" would use a deleted surface. It falls back to null and not to
    // an older layer surface, so "enter" does nothing until another is made.
    if (lastLayer == s)
        lastLayer = nullptr;
    // The layer surface's resource can outlive the surface. With its user data null, LayerSetSize
    // and LayerGone find nothing to touch.
    if (s->layer)
        wl_resource_set_user_data(s->layer, nullptr);
    delete s;
}

void RegionDestroy(wl_client*, wl_resource* r) {
    wl_resource_destroy(r);
}
void RegionRect(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
const struct wl_region_interface kRegion = {RegionDestroy, RegionRect, RegionRect};

void CreateSurface(wl_client* client, wl_resource* compositor, uint32_t id) {
    wl_resource* r =
        wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* s = new Surface();
    s->resource = r;
    surfaces.push_back(s);
    wl_resource_set_implementation(r, &kSurface, s, SurfaceGone);
}
void CreateRegion(wl_client* client, wl_resource*, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_region_interface, 1, id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &kRegion, nullptr, nullptr);
}
const struct wl_compositor_interface kCompositor = {CreateSurface, CreateRegion};

void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &kCompositor, nullptr, nullptr);
}

Surface* LayerOf(wl_resource* layer) {
    return static_cast<Surface*>(wl_resource_get_user_data(layer));
}
// Kept until the next commit, which compares it with the last configured size and sends the
// configure.
void LayerSetSize(wl_client*, wl_resource* layer, uint32_t width, uint32_t height) {
    if (Surface* s = LayerOf(layer)) {
        s->wantWidth = width;
        s->wantHeight = height;
    }
}
void LayerSetAnchor(wl_client*, wl_resource*, uint32_t) {}
void LayerSetZone(wl_client*, wl_resource*, int32_t) {}
void LayerSetMargin(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void LayerSetKeyboard(wl_client*, wl_resource*, uint32_t) {}
// Posting an error is fatal to the client's connection, so a client that tries a popup fails
// plainly instead of waiting for one that never shows.
void LayerGetPopup(wl_client*, wl_resource* layer, wl_resource*) {
    wl_resource_post_error(layer, WL_DISPLAY_ERROR_IMPLEMENTATION, "no popups here");
}
void LayerAck(wl_client*, wl_resource*, uint32_t) {}
void LayerDestroy(wl_client*, wl_resource* layer) {
    wl_resource_destroy(layer);
}
void LayerSetLayer(wl_client*, wl_resource*, uint32_t) {}
const struct zwlr_layer_surface_v1_interface kLayer = {
    LayerSetSize,  LayerSetAnchor, LayerSetZone, LayerSetMargin, LayerSetKeyboard,
    LayerGetPopup, LayerAck,       LayerDestroy, LayerSetLayer,
};
// The other half of the pair with SurfaceGone: here the layer goes first, and the surface must not
// send a configure to it afterwards.
void LayerGone(wl_resource* layer) {
    if (Surface* s = LayerOf(layer))
        s->layer = nullptr;
}

void GetLayerSurface(wl_client* client, wl_resource* shell, uint32_t id, wl_resource* surface, wl_resource*,
                     uint32_t, const char*) {
    wl_resource* layer =
        wl_resource_create(client, &zwlr_layer_surface_v1_interface, wl_resource_get_version(shell), id);
    if (!layer) {
        wl_client_post_no_memory(client);
        return;
    }
    Surface* s = SurfaceOf(surface);
    // No configure is sent yet: the client has still to set its size, and the first commit answers
    // with it.
    s->layer = layer;
    lastLayer = s;
    wl_resource_set_implementation(layer, &kLayer, s, LayerGone);
}
void DestroyShell(wl_client*, wl_resource* shell) {
    wl_resource_destroy(shell);
}
const struct zwlr_layer_shell_v1_interface kLayerShell = {GetLayerSurface, DestroyShell};

void BindLayerShell(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* shell =
        wl_resource_create(client, &zwlr_layer_shell_v1_interface, static_cast<int>(version), id);
    if (!shell) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(shell, &kLayerShell, nullptr, nullptr);
}

// ---- the seat: a pointer driven through the FIFO

std::vector<wl_resource*> pointers;
// Null until an "enter" and again after a "leave"; in between, "move" and "click" go to this
// surface.
wl_resource* entered = nullptr;  // the surface the pointer is on

FILE* cursorLog;

void LogCursor(const std::string& line) {
    if (!cursorLog)
        return;
    std::fprintf(cursorLog, "%s\n", line.c_str());
    std::fflush(cursorLog);
}

// The image is read at the moment of the request, so the client must have committed the buffer
// before it; a commit afterwards adds no line. The serial is the client's own argument, logged
// beside the "enter" lines so that a reader can match the two. A red 24 by 24 image with hotspot
// 4, 4 answering enter 7 gives "image 7 24 24 4 4 FF0000".
void PointerSetCursor(wl_client*, wl_resource*, uint32_t serial, wl_resource* surface, int32_t x, int32_t y) {
    const Surface* s = surface ? SurfaceOf(surface) : nullptr;
    if (!s || s->imageWidth == 0) {
        LogCursor("image " + std::to_string(serial) + " none");
        return;
    }
    // Six hex digits and the closing null take seven bytes; the mask drops the top byte, which
    // would otherwise make it eight digits.
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", s->imageCentre & 0xFFFFFF);
    LogCursor("image " + std::to_string(serial) + " " + std::to_string(s->imageWidth) + " " +
              std::to_string(s->imageHeight) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
              colour);
}
void PointerRelease(wl_client*, wl_resource* r) {
    wl_resource_destroy(r);
}
const struct wl_pointer_interface kPointer = {PointerSetCursor, PointerRelease};
void PointerGone(wl_resource* r) {
    for (auto it = pointers.begin(); it != pointers.end(); ++it) {
        if (*it == r) {
            pointers.erase(it);
            return;
        }
    }
}

void SeatGetPointer(wl_client* client, wl_resource* seat, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(seat), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &kPointer, nullptr, PointerGone);
    pointers.push_back(r);
}
// Stands for both the keyboard and the touch request. BindSeat announces a pointer alone, so
// asking for either is a protocol error that ends the client's connection.
void SeatGetDevice(wl_client*, wl_resource* seat, uint32_t) {
    wl_resource_post_error(seat, WL_SEAT_ERROR_MISSING_CAPABILITY, "this seat has a pointer only");
}
void SeatRelease(wl_client*, wl_resource* seat) {
    wl_resource_destroy(seat);
}
const struct wl_seat_interface kSeat = {SeatGetPointer, SeatGetDevice, SeatGetDevice, SeatRelease};

void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!seat) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(seat, &kSeat, nullptr, nullptr);
    wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_POINTER);
    // The name event came with a later version of wl_seat, and a client bound to version 1 would
    // not know it.
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(seat, "seat0");
}

// ---- cursor shapes, when offered

void ShapeDestroy(wl_client*, wl_resource* r) {
    wl_resource_destroy(r);
}
// The shape is logged as the protocol's number, unchecked against its list, and nothing is sent
// back.
void ShapeSet(wl_client*, wl_resource*, uint32_t serial, uint32_t shape) {
    LogCursor("shape " + std::to_string(serial) + " " + std::to_string(shape));
}
const struct wp_cursor_shape_device_v1_interface kShapeDevice = {ShapeDestroy, ShapeSet};

void ShapeManagerDestroy(wl_client*, wl_resource* r) {
    wl_resource_destroy(r);
}
void ShapeManagerGet(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
    wl_resource* r = wl_resource_create(client, &wp_cursor_shape_device_v1_interface,
                                        wl_resource_get_version(manager), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &kShapeDevice, nullptr, nullptr);
}
// The second and third requests, for a pointer and for a tablet tool, take the same arguments, so
// one function makes the device for both.
const struct wp_cursor_shape_manager_v1_interface kShapeManager = {ShapeManagerDestroy, ShapeManagerGet,
                                                                   ShapeManagerGet};

void BindShapeManager(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* r =
        wl_resource_create(client, &wp_cursor_shape_manager_v1_interface, static_cast<int>(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &kShapeManager, nullptr, nullptr);
}

// The pointers of the client that owns `surface`.
template <typename F>
void ForPointers(wl_resource* surface, F f) {
    // A surface means something only to the client that made it, so pointers of other clients are
    // passed over. From the version that has it, a frame must close each group of pointer events;
    // clients may hold back what they got until it comes.
    for (wl_resource* p : pointers) {
        if (wl_resource_get_client(p) == wl_resource_get_client(surface)) {
            f(p);
            if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION)
                wl_pointer_send_frame(p);
        }
    }
}

// Runs one line from the pointer FIFO. Words it does not know are dropped, as are "enter" without
// a layer surface and the others without an "enter" before them. The coordinates are in the
// surface's own space, and a line without them gives 0, 0.
void PointerCommand(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    double x = 0, y = 0;
    in >> command >> x >> y;
    // Not a clock: it goes up by one for each event that carries a time, so later events have
    // later times and a run repeats exactly. Two clicks are thus very close together to a client
    // that looks for double clicks.
    static uint32_t time = 1;
    if (command == "enter" && lastLayer) {
        entered = lastLayer->resource;
        ForPointers(entered, [&](wl_resource* p) {
            // Logged before the send, as the send moves the serial on. Each pointer gets its own
            // serial and line, so a client with two pointers gives two "enter" lines.
            LogCursor("enter " + std::to_string(serial));
            wl_pointer_send_enter(p, serial++, entered, wl_fixed_from_double(x), wl_fixed_from_double(y));
        });
    } else if (command == "move" && entered) {
        ForPointers(entered, [&](wl_resource* p) {
            wl_pointer_send_motion(p, time++, wl_fixed_from_double(x), wl_fixed_from_double(y));
        });
    } else if (command == "click" && entered) {
        // The press goes to all the client's pointers before the release does, and each is closed
        // by its own frame.
        for (uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED})
            ForPointers(entered, [&](wl_resource* p) {
                wl_pointer_send_button(p, serial++, time++, BTN_LEFT, state);
            });
    } else if (command == "leave" && entered) {
        ForPointers(entered, [&](wl_resource* p) { wl_pointer_send_leave(p, serial++, entered); });
        // Cleared only after the leave events, which need the surface; "move" and "click" are then
        // ignored until the next "enter".
        entered = nullptr;
    }
}

// ---- toplevels opened, retitled, closed and clicked through the FIFO

std::string FromHex(const std::string& hex) {
    return trelin_test::FromHexText(hex);  // "-", no bytes, has no pair of digits
}

// Finds a toplevel by the FIFO's name, not by its title, which "title" can change. Null if there
// is none.
Toplevel* Named(const std::string& name) {
    for (Toplevel& t : toplevels)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Null until the seat is offered. ToplevelCommand goes by it so that "seat" works once at most,
// and does nothing when main has already made the seat.
wl_global* seatGlobal = nullptr;

// Runs one line from the toplevels FIFO. The words are read by place: for "open" the title's hex
// is in `second`, after the app id, but for "title" it is in `first`. A name already taken makes
// "open" do nothing, and an unknown one does the same to the other commands.
void ToplevelCommand(const std::string& line) {
    std::istringstream in(line);
    std::string command, name, first, second;
    in >> command >> name >> first >> second;
    Toplevel* t = Named(name);
    if (command == "seat" && !seatGlobal) {
        // Clients already connected are told of the new global through their registry, which is
        // how a late seat reaches them.
        seatGlobal = wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
    } else if (command == "open" && !t && !name.empty()) {
        // Added to the list before it is announced, since the handles take the address of the
        // element in the list. It starts neither minimised nor activated, even if no other is
        // activated.
        toplevels.push_back({FromHex(second), first, false, false, {}, name});
        for (wl_resource* manager : managers)
            Announce(manager, toplevels.back());
        WriteState();
    } else if (command == "title" && t) {
        // The title goes out first and Changed follows with the state and the done that makes
        // clients apply it.
        t->title = FromHex(first);
        for (wl_resource* handle : t->handles)
            zwlr_foreign_toplevel_handle_v1_send_title(handle, t->title.c_str());
        Changed(*t);
    } else if (command == "activate" && t) {
        MakeActive(t);
    } else if (command == "close" && t) {
        for (wl_resource* handle : t->handles) {
            zwlr_foreign_toplevel_handle_v1_send_closed(handle);
            // The client may still hold the handle and send requests on it after the closed event.
            // With null here they are logged with "-", and HandleGone does not reach into the
            // toplevel freed just below.
            wl_resource_set_user_data(handle, nullptr);
        }
        // Compared by address, so exactly this element goes. `t` is no longer valid after this
        // line.
        toplevels.remove_if([&](const Toplevel& each) { return &each == t; });
        WriteState();
    }
}

// Lines from a FIFO, each handed to `run`.
struct LineFifo {
    std::string pending;
    void (*run)(const std::string&);
};

// One read may hold several lines or part of one. Whole lines are run in order and the rest waits:
// "move 3 4" and a newline followed by "cli" runs the move and keeps "cli" until the remainder
// comes. What does not fit in the buffer is read on the next wake, as the loop goes on reporting
// the descriptor as readable.
int FifoReadable(int fd, uint32_t, void* data) {
    auto* fifo = static_cast<LineFifo*>(data);
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        fifo->pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = fifo->pending.find('\n')) != std::string::npos;) {
        fifo->run(fifo->pending.substr(0, end));
        fifo->pending.erase(0, end + 1);
    }
    // Sends what the commands queued to the clients at once.
    wl_display_flush_clients(display);
    return 0;
}

// Made for whoever runs the test to write to; opened for reading and writing,
// so that the last writer closing it is no end of file.
int OpenFifo(const std::string& path) {
    // Fails if the path is already there, and main then exits with 1, so each run needs a
    // directory without FIFOs from an earlier one.
    if (mkfifo(path.c_str(), 0622) != 0)
        return -1;
    // mkfifo's mode is cut down by the umask, which commonly takes away the write permission for
    // group and others; chmod sets it whole.
    chmod(path.c_str(), 0622);
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// ---- every request, written down

FILE* allRequests;

// libwayland calls this for events as well as requests, so the direction is tested first. It sees
// requests on every kind of object, including those whose handlers here do nothing.
void Logger(void*, wl_protocol_logger_type direction, const wl_protocol_logger_message* message) {
    if (direction != WL_PROTOCOL_LOGGER_REQUEST || !allRequests)
        return;
    std::fprintf(allRequests, "%s.%s\n", wl_resource_get_class(message->resource), message->message->name);
    std::fflush(allRequests);
}

// Only asks the loop to end: wl_display_run returns in main, which then cleans up.
int Quit(int, void*) {
    wl_display_terminate(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cursorShapes = argc == 3 && std::strcmp(argv[2], "cursor-shape") == 0;
    const bool lateSeat = argc == 3 && std::strcmp(argv[2], "late-seat") == 0;
    if (argc != 2 && !cursorShapes && !lateSeat) {
        std::fprintf(stderr, "usage: toplevel_compositor RUNTIME_DIR [cursor-shape | late-seat]\n");
        return 2;
    }
    // wl_display_add_socket makes its socket under XDG_RUNTIME_DIR, so this has to come before it.
    setenv("XDG_RUNTIME_DIR", argv[1], 1);
    runtimeDir = argv[1];
    requests = std::fopen((runtimeDir + "/requests").c_str(), "w");
    allRequests = std::fopen((runtimeDir + "/all-requests").c_str(), "w");
    cursorLog = std::fopen((runtimeDir + "/cursor").c_str(), "w");
    const int pointerFd = OpenFifo(runtimeDir + "/pointer");
    const int toplevelFd = OpenFifo(runtimeDir + "/toplevels");
    // Written before the socket is made, so whoever waits for the socket finds the starting state
    // already there.
    WriteState();
    display = wl_display_create();
    if (!requests || pointerFd < 0 || toplevelFd < 0 || !display ||
        wl_display_add_socket(display, "wayland-0") != 0)
        return 1;
    // A client may connect as soon as the socket is there, but is not served until wl_display_run,
    // so the globals made here are all in place when it first asks.
    wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
    // libwayland handles wl_shm itself, which is what lets wl_shm_buffer_get see the clients'
    // buffers.
    wl_display_init_shm(display);
    if (!lateSeat)
        seatGlobal = wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
    wl_global_create(display, &zwlr_layer_shell_v1_interface, 4, nullptr, BindLayerShell);
    wl_global_create(display, &zwlr_foreign_toplevel_manager_v1_interface, 3, nullptr, BindManager);
    if (cursorShapes)
        wl_global_create(display, &wp_cursor_shape_manager_v1_interface, 1, nullptr, BindShapeManager);
    wl_display_add_protocol_logger(display, Logger, nullptr);
    wl_event_loop* loop = wl_display_get_event_loop(display);
    LineFifo pointerLines{{}, PointerCommand};
    LineFifo toplevelLines{{}, ToplevelCommand};
    wl_event_loop_add_fd(loop, pointerFd, WL_EVENT_READABLE, FifoReadable, &pointerLines);
    wl_event_loop_add_fd(loop, toplevelFd, WL_EVENT_READABLE, FifoReadable, &toplevelLines);
    // The loop takes the signals through a descriptor, so Quit runs as an ordinary callback
    // between others and never interrupts one halfway.
    wl_event_loop_add_signal(loop, SIGTERM, Quit, nullptr);
    wl_event_loop_add_signal(loop, SIGINT, Quit, nullptr);
    wl_display_run(display);
    wl_display_destroy(display);
    std::fclose(requests);
    return 0;
}
