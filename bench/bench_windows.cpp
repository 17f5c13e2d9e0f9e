// A client for the benchmarks and tools/compare: one process that opens COUNT
// mapped top-level windows titled "PREFIX 000", "PREFIX 001", ... with the
// usual properties (UTF-8 and Latin-1 titles, class, pid, client machine),
// prints "ready 0xID" (its first window) once the server has them all, and
// then stays until killed or until the server goes. With --retitle-ms MS it
// retitles its first window every MS milliseconds, for measuring what a busy
// title costs a watcher: between two titles, or with --fresh a title never
// used before each time. --paused starts with the retitling stopped; each
// SIGUSR1 stops or starts it.
//
//   trelin_bench_windows COUNT [--title PREFIX] [--retitle-ms MS] [--fresh] [--paused]
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t toggles = 0;
void OnToggle(int) {
    toggles = toggles + 1;
}

xcb_atom_t Intern(xcb_connection_t* conn, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void Sync(xcb_connection_t* conn) {
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

struct Titles {
    xcb_connection_t* conn;
    xcb_atom_t netWmName;
    xcb_atom_t utf8;

    void Set(xcb_window_t window, const std::string& title) const {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, title.size(),
                            title.data());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            title.size(), title.data());
    }
};

int Usage() {
    std::fprintf(
        stderr,
        "usage: trelin_bench_windows COUNT [--title PREFIX] [--retitle-ms MS] [--fresh] [--paused]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const long count = std::strtol(argv[1], nullptr, 10);
    if (count < 1 || count > 5000)
        return Usage();
    std::string prefix = "window";
    long retitleMs = 0;
    bool fresh = false, paused = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fresh") == 0)
            fresh = true;
        else if (std::strcmp(argv[i], "--paused") == 0)
            paused = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--title") == 0)
            prefix = argv[++i];
        else if (i + 1 < argc && std::strcmp(argv[i], "--retitle-ms") == 0)
            retitleMs = std::strtol(argv[++i], nullptr, 10);
        else
            return Usage();
    }
    struct sigaction toggle = {};
    toggle.sa_handler = OnToggle;
    sigaction(SIGUSR1, &toggle, nullptr);

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "trelin_bench_windows: cannot connect to the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const Titles titles{conn, Intern(conn, "_NET_WM_NAME"), Intern(conn, "UTF8_STRING")};
    const xcb_atom_t netWmPid = Intern(conn, "_NET_WM_PID");

    // The class instance is the name this copy was started as, so that copies
    // under other names tell themselves apart.
    const char* leaf = std::strrchr(argv[0], '/');
    std::string instance = leaf != nullptr ? leaf + 1 : argv[0];
    std::string wmClass = instance + '\0' + "TrelinBenchWindows" + '\0';
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const uint32_t pid = static_cast<uint32_t>(getpid());

    std::vector<xcb_window_t> windows;
    for (long i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_generate_id(conn);
        const uint32_t values[] = {screen->white_pixel};
        const int16_t offset = static_cast<int16_t>(200 + (i % 40) * 8);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, offset, offset, 240, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        char title[256];
        std::snprintf(title, sizeof title, "%s %03ld", prefix.c_str(), i);
        titles.Set(w, title);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            wmClass.size(), wmClass.data());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                            std::strlen(host), host);
        xcb_map_window(conn, w);
        windows.push_back(w);
        if (i % 64 == 63)
            Sync(conn);  // keep the request queue short
    }
    Sync(conn);
    std::printf("ready 0x%x\n", windows.front());
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + std::chrono::milliseconds(retitleMs);
    bool odd = false;
    long serial = 0;
    sig_atomic_t seen = 0;
    pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
    while (!xcb_connection_has_error(conn)) {
        if (toggles != seen) {
            if ((toggles - seen) % 2 != 0) {
                paused = !paused;
                next = Clock::now() + std::chrono::milliseconds(retitleMs);
            }
            seen = toggles;
        }
        int timeout = paused ? 100 : -1;  // a toggle between the check and the poll waits no longer
        if (retitleMs > 0 && !paused) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        (void)poll(&p, 1, timeout);
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn))
            std::free(e);
        if (retitleMs > 0 && !paused && Clock::now() >= next) {
            titles.Set(windows[0], fresh ? prefix + " 000 #" + std::to_string(++serial)
                                         : prefix + (odd ? " 000 odd" : " 000 even"));
            odd = !odd;
            xcb_flush(conn);
            next += std::chrono::milliseconds(retitleMs);
        }
    }
    return 0;
}
