// A Wayland compositor of ours that keeps a list of toplevels and minimises
// them, which sway and phoc do not: it offers wl_compositor, wl_shm, a seat
// without devices, the layer shell (no surfaces) and the foreign-toplevel
// manager, over a fixed list of toplevels that belong to no client. It
// answers set_minimized, unset_minimized and activate by changing the
// toplevel's state, and writes every request it gets on a toplevel to
// RUNTIME_DIR/requests, one line each: "REQUEST TITLE".
//
// The toplevels each client is told of, in this order:
//   "minimised"  app id org.trelin.Min, minimised
//   "front"      app id org.trelin.Front, activated
//   "vanishing"  app id org.trelin.Gone: its title, then closed before any done
//
// Usage: toplevel_compositor RUNTIME_DIR (the socket is made there as wayland-0).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wayland-server.h>

#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"
// The protocol names one argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace

namespace {

wl_display* display;
FILE* requests;

struct Toplevel {
    std::string title;
    std::string appId;
    bool minimized = false;
    bool activated = false;
    std::vector<wl_resource*> handles;
};
std::vector<Toplevel> toplevels = {
    {"minimised", "org.trelin.Min", true, false, {}},
    {"front", "org.trelin.Front", false, true, {}},
};

void Log(const char* request, const Toplevel* t) {
    std::fprintf(requests, "%s %s\n", request, t ? t->title.c_str() : "-");
    std::fflush(requests);
}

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

void Changed(Toplevel& t) {
    for (wl_resource* handle : t.handles) {
        SendState(handle, t);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }
}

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
void SetMinimized(wl_client*, wl_resource* h) {
    Toplevel* t = Of(h);
    Log("set_minimized", t);
    if (t) {
        t->minimized = true;
        t->activated = false;
        Changed(*t);
    }
}
void UnsetMinimized(wl_client*, wl_resource* h) {
    Toplevel* t = Of(h);
    Log("unset_minimized", t);
    if (t) {
        t->minimized = false;
        Changed(*t);
    }
}
void Activate(wl_client*, wl_resource* h, wl_resource*) {
    Toplevel* t = Of(h);
    Log("activate", t);
    if (!t)
        return;
    for (Toplevel& other : toplevels) {
        if (&other != t && other.activated) {
            other.activated = false;
            Changed(other);
        }
    }
    t->activated = true;  // a minimised toplevel stays minimised: activation alone does not restore
    Changed(*t);
}
void Close(wl_client*, wl_resource* h) {
    Log("close", Of(h));
}
void SetRectangle(wl_client*, wl_resource* h, wl_resource*, int32_t, int32_t, int32_t, int32_t) {
    Log("set_rectangle", Of(h));
}
void DestroyHandle(wl_client*, wl_resource* h) {
    wl_resource_destroy(h);
}
void SetFullscreen(wl_client*, wl_resource* h, wl_resource*) {
    Log("set_fullscreen", Of(h));
}
void UnsetFullscreen(wl_client*, wl_resource* h) {
    Log("unset_fullscreen", Of(h));
}
const struct zwlr_foreign_toplevel_handle_v1_interface kHandle = {
    SetMaximized, UnsetMaximized, SetMinimized,  UnsetMinimized, Activate,
    Close,        SetRectangle,   DestroyHandle, SetFullscreen,  UnsetFullscreen,
};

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

void BindManager(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface,
                                              static_cast<int>(version), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(manager, &kManager, nullptr, nullptr);
    for (Toplevel& t : toplevels) {
        wl_resource* handle = NewHandle(manager, &t);
        if (!handle)
            continue;
        t.handles.push_back(handle);
        zwlr_foreign_toplevel_handle_v1_send_title(handle, t.title.c_str());
        zwlr_foreign_toplevel_handle_v1_send_app_id(handle, t.appId.c_str());
        SendState(handle, t);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }
    // Gone between two of its events: a title, then closed, never a done.
    if (wl_resource* vanishing = NewHandle(manager, nullptr)) {
        zwlr_foreign_toplevel_handle_v1_send_title(vanishing, "vanishing");
        zwlr_foreign_toplevel_handle_v1_send_app_id(vanishing, "org.trelin.Gone");
        zwlr_foreign_toplevel_handle_v1_send_closed(vanishing);
    }
}

// ---- the layer shell (no surfaces), the seat (no devices), the compositor

void GetLayerSurface(wl_client*, wl_resource* shell, uint32_t, wl_resource*, wl_resource*, uint32_t,
                     const char*) {
    wl_resource_post_error(shell, WL_DISPLAY_ERROR_IMPLEMENTATION, "this compositor shows no surfaces");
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

void SeatGetDevice(wl_client*, wl_resource* seat, uint32_t) {
    wl_resource_post_error(seat, WL_SEAT_ERROR_MISSING_CAPABILITY, "this seat has no devices");
}
void SeatRelease(wl_client*, wl_resource* seat) {
    wl_resource_destroy(seat);
}
const struct wl_seat_interface kSeat = {SeatGetDevice, SeatGetDevice, SeatGetDevice, SeatRelease};

void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!seat) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(seat, &kSeat, nullptr, nullptr);
    wl_seat_send_capabilities(seat, 0);
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(seat, "seat0");
}

void CreateSurface(wl_client*, wl_resource* compositor, uint32_t) {
    wl_resource_post_error(compositor, WL_DISPLAY_ERROR_IMPLEMENTATION, "this compositor shows no surfaces");
}
void CreateRegion(wl_client*, wl_resource* compositor, uint32_t) {
    wl_resource_post_error(compositor, WL_DISPLAY_ERROR_IMPLEMENTATION, "this compositor has no regions");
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

int Quit(int, void*) {
    wl_display_terminate(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: toplevel_compositor RUNTIME_DIR\n");
        return 2;
    }
    setenv("XDG_RUNTIME_DIR", argv[1], 1);
    requests = std::fopen((std::string(argv[1]) + "/requests").c_str(), "w");
    display = wl_display_create();
    if (!requests || !display || wl_display_add_socket(display, "wayland-0") != 0)
        return 1;
    wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
    wl_display_init_shm(display);
    wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
    wl_global_create(display, &zwlr_layer_shell_v1_interface, 4, nullptr, BindLayerShell);
    wl_global_create(display, &zwlr_foreign_toplevel_manager_v1_interface, 3, nullptr, BindManager);
    wl_event_loop* loop = wl_display_get_event_loop(display);
    wl_event_loop_add_signal(loop, SIGTERM, Quit, nullptr);
    wl_event_loop_add_signal(loop, SIGINT, Quit, nullptr);
    wl_display_run(display);
    wl_display_destroy(display);
    std::fclose(requests);
    return 0;
}
