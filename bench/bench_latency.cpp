// A probe for tools/compare: how long after an activation a window's pixels
// change. It alternates between activating two windows (the way a pager does,
// a _NET_ACTIVE_WINDOW message to the root) and polls a region of the watched
// window with GetImage until it differs from what it showed before; between
// tries it waits until the region has stayed the same for --quiet-ms.
// Prints "samples N median_ms M mean_ms A max_ms X" (or "none" when the region
// never changed).
//
//   trelin_bench_latency --watch WINDOW --region X,Y,W,H --activate WIN1,WIN2
//                        [--count 40] [--quiet-ms 400]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "window_pixels.h"

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* conn;
xcb_window_t root;

std::optional<std::string> Pixels(xcb_window_t window, int x, int y, int w, int h) {
    return trelin_bench::WindowPixels(conn, window, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                      static_cast<uint16_t>(w), static_cast<uint16_t>(h));
}

void Activate(xcb_window_t window) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = atom != nullptr ? atom->atom : 0;
    m.data.data32[0] = 2;  // a pager's request
    m.data.data32[1] = XCB_CURRENT_TIME;
    std::free(atom);
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(conn);
}

// Polls until the region has not changed for `quiet` (at most 10 s); its pixels.
std::optional<std::string> Quiet(xcb_window_t window, int x, int y, int w, int h,
                                 std::chrono::milliseconds quiet) {
    std::optional<std::string> last = Pixels(window, x, y, w, h);
    auto since = Clock::now();
    const auto deadline = since + std::chrono::seconds(10);
    while (last && Clock::now() < deadline) {
        std::optional<std::string> now = Pixels(window, x, y, w, h);
        if (!now)
            return std::nullopt;
        if (*now != *last) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            return last;
        }
    }
    return last;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trelin_bench_latency --watch WINDOW --region X,Y,W,H --activate WIN1,WIN2 "
                 "[--count N] [--quiet-ms MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    xcb_window_t watch = 0, targets[2] = {0, 0};
    int x = 0, y = 0, w = 0, h = 0, count = 40, quietMs = 400;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* v = argv[i + 1];
        if (std::strcmp(argv[i], "--watch") == 0)
            watch = static_cast<xcb_window_t>(std::strtoul(v, nullptr, 0));
        else if (std::strcmp(argv[i], "--region") == 0 && std::sscanf(v, "%d,%d,%d,%d", &x, &y, &w, &h) == 4)
            continue;
        else if (std::strcmp(argv[i], "--activate") == 0) {
            char* end = nullptr;
            targets[0] = static_cast<xcb_window_t>(std::strtoul(v, &end, 0));
            targets[1] = *end == ',' ? static_cast<xcb_window_t>(std::strtoul(end + 1, nullptr, 0)) : 0;
        } else if (std::strcmp(argv[i], "--count") == 0)
            count = std::atoi(v);
        else if (std::strcmp(argv[i], "--quiet-ms") == 0)
            quietMs = std::atoi(v);
        else
            return Usage();
    }
    if (watch == 0 || targets[0] == 0 || targets[1] == 0 || w <= 0 || h <= 0 || count <= 0)
        return Usage();
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "trelin_bench_latency: cannot connect to the display\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;

    std::vector<double> ms;
    const auto quiet = std::chrono::milliseconds(quietMs);
    for (int i = 0; i < count + 2; ++i) {
        std::optional<std::string> before = Quiet(watch, x, y, w, h, quiet);
        if (!before)
            break;
        const auto start = Clock::now();
        Activate(targets[i % 2]);
        std::optional<Clock::time_point> changed;
        while (!changed && Clock::now() - start < std::chrono::seconds(3)) {
            std::optional<std::string> now = Pixels(watch, x, y, w, h);
            if (now && *now != *before)
                changed = Clock::now();
        }
        // The first two only bring both applications into the watcher's caches.
        if (changed && i >= 2)
            ms.push_back(std::chrono::duration<double, std::milli>(*changed - start).count());
    }
    if (ms.empty()) {
        std::printf("none\n");
        return 0;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("samples %zu median_ms %.3f mean_ms %.3f max_ms %.3f\n", ms.size(), ms[ms.size() / 2],
                sum / static_cast<double>(ms.size()), ms.back());
    xcb_disconnect(conn);
    return 0;
}
