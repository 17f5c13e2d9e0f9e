// A Wayland compositor that offers only wl_compositor and wl_shm, as a
// desktop without the protocols trelin reads does, and any further globals
// named on its command line, so that a test can offer part of what a kind of
// desktop needs: trelin must say exactly what is missing. The further globals
// answer nothing and ignore every request.
// Usage: bare_compositor RUNTIME_DIR [INTERFACE...] (the socket is made there
// as wayland-0; INTERFACE one of kOfferable's names).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-server.h>

// The interface tables of the protocol code the clients use, which a server
// uses as they are.
extern "C" {
extern const wl_interface zwlr_foreign_toplevel_manager_v1_interface;
extern const wl_interface zwlr_layer_shell_v1_interface;
extern const wl_interface wp_cursor_shape_manager_v1_interface;
extern const wl_interface xdg_wm_base_interface;
}

namespace {

wl_display* display;

// What may be offered besides the core.
const wl_interface* const kOfferable[] = {
    &zwlr_foreign_toplevel_manager_v1_interface,
    &zwlr_layer_shell_v1_interface,
    &wp_cursor_shape_manager_v1_interface,
    &xdg_wm_base_interface,
};

void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
    // Requests on it are never answered: nothing here draws.
    wl_resource* resource =
        wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (!resource)
        wl_client_post_no_memory(client);
}

int IgnoreRequest(const void*, void*, uint32_t, const wl_message*, wl_argument*) {
    return 0;
}

void BindOffered(wl_client* client, void* data, uint32_t version, uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_dispatcher(resource, IgnoreRequest, nullptr, nullptr, nullptr);
}

int Quit(int, void*) {
    wl_display_terminate(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_compositor RUNTIME_DIR [INTERFACE...]\n");
        return 2;
    }
    setenv("XDG_RUNTIME_DIR", argv[1], 1);
    display = wl_display_create();
    if (!display || wl_display_add_socket(display, "wayland-0") != 0)
        return 1;
    wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
    wl_display_init_shm(display);
    for (int i = 2; i < argc; ++i) {
        const wl_interface* offered = nullptr;
        for (const wl_interface* interface : kOfferable) {
            if (std::strcmp(argv[i], interface->name) == 0)
                offered = interface;
        }
        if (!offered) {
            std::fprintf(stderr, "bare_compositor: cannot offer %s\n", argv[i]);
            return 2;
        }
        wl_global_create(display, offered, offered->version, const_cast<wl_interface*>(offered), BindOffered);
    }
    wl_event_loop* loop = wl_display_get_event_loop(display);
    wl_event_loop_add_signal(loop, SIGTERM, Quit, nullptr);
    wl_event_loop_add_signal(loop, SIGINT, Quit, nullptr);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
