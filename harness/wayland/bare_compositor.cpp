// A Wayland compositor that offers only wl_compositor and wl_shm, as a
// desktop without the wlr protocols does: trelin must say what is missing.
// Usage: bare_compositor RUNTIME_DIR (the socket is made there as wayland-0).
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include <wayland-server.h>

namespace {

wl_display* display;

void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
    // Requests on it are never answered: nothing here draws.
    wl_resource* resource =
        wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (!resource)
        wl_client_post_no_memory(client);
}

int Quit(int, void*) {
    wl_display_terminate(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_compositor RUNTIME_DIR\n");
        return 2;
    }
    setenv("XDG_RUNTIME_DIR", argv[1], 1);
    display = wl_display_create();
    if (!display || wl_display_add_socket(display, "wayland-0") != 0)
        return 1;
    wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
    wl_display_init_shm(display);
    wl_event_loop* loop = wl_display_get_event_loop(display);
    wl_event_loop_add_signal(loop, SIGTERM, Quit, nullptr);
    wl_event_loop_add_signal(loop, SIGINT, Quit, nullptr);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
