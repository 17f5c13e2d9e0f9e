// Our X test client: it makes windows with exactly the properties a test
// asks for, the way a sane, broken or malicious program would (megabyte
// titles, icons whose sizes lie, wrong types and formats, spoofed root
// properties), and makes storms (titles changed every few milliseconds,
// windows created and destroyed by the hundred, restacking loops) for the
// robustness tests and the soak. One command a line on standard input; each
// answers on standard output after a round trip, so the server has seen
// everything when the answer is read. When the input closes it stays, a
// client that does nothing, until killed or the server goes.
//
//   sync                                   -> "ok" (a round trip)
//   new NAME [X Y]                         -> "window 0x..."; unmapped 200x100 at X, Y (10, 10)
//   map NAME | unmap NAME | destroy NAME
//   prop TARGET PROPERTY TYPE 8 HEX        TARGET: a NAME or "root"; HEX "-": no bytes
//   prop TARGET PROPERTY TYPE 32 V...      V: number (decimal or 0x), @ATOM or $NAME (its window id)
//   delete TARGET PROPERTY
//   fill TARGET PROPERTY TYPE BYTES HEXBYTE   BYTES copies of one byte, format 8
//   icon NAME W H COLOUR [WORDS]           _NET_WM_ICON: W, H, then W*H (or WORDS, whatever
//                                          W and H claim) pixels of COLOUR (0xAARRGGBB)
//   titles NAME COUNT MS                   COUNT new titles, one every MS milliseconds
//   burst COUNT LIVE PERSEC                COUNT mapped, titled windows at PERSEC a second,
//                                          the oldest destroyed beyond LIVE, all at the end
//   restack COUNT NAME...                  COUNT stack-mode Above requests, in turn
//   activate NAME|0xID                     a pager's _NET_ACTIVE_WINDOW request
//   soak SECONDS PERSEC [0xOTHER]          windows appear and vanish at PERSEC a second
//                                          (each lives about two seconds) while titles and
//                                          icons change; once a second one of ours or OTHER
//                                          is activated in turn -> "created N activations M"
//   xres PID                               -> "resources N TYPE=N...": what the server holds
//                                          for the clients of process PID (X-Resource)
//
// A command it cannot carry out answers "error: ..." instead of "ok".
#include <poll.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The most pixels an icon gets without WORDS saying how many: 64 MiB.
constexpr size_t kIconWordsMax = size_t{1} << 24;

xcb_connection_t* conn;
xcb_screen_t* screen;
std::map<std::string, xcb_window_t> windows;

xcb_atom_t Atom(const std::string& name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
}

// A property type by name; the predefined ones need no request.
xcb_atom_t TypeAtom(const std::string& name) {
    if (name == "STRING")
        return XCB_ATOM_STRING;
    if (name == "CARDINAL")
        return XCB_ATOM_CARDINAL;
    if (name == "ATOM")
        return XCB_ATOM_ATOM;
    if (name == "WINDOW")
        return XCB_ATOM_WINDOW;
    return Atom(name);
}

// When this returns, the server has handled every request sent before it.
void Sync() {
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// Drops whatever the server sends us (errors from storms included).
void Drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn))
        free(e);
}

// Waits until `when` without spinning, taking events meanwhile.
void WaitUntil(Clock::time_point when) {
    for (;;) {
        xcb_flush(conn);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(conn))
            return;
        pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
        (void)poll(&p, 1, static_cast<int>(left));
        Drain();
    }
}

bool Target(const std::string& name, xcb_window_t* w) {
    if (name == "root") {
        *w = screen->root;
        return true;
    }
    auto found = windows.find(name);
    if (found == windows.end())
        return false;
    *w = found->second;
    return true;
}

xcb_window_t MakeWindow(int x, int y) {
    const xcb_window_t w = xcb_generate_id(conn);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, x, y, 200, 100, 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    return w;
}

void SetTitle(xcb_window_t w, const std::string& title) {
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                        title.size(), title.data());
}

// Writes a property of any size: replace with the first piece, append the rest,
// each piece well inside the server's request limit.
void WriteLarge(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data,
                size_t units) {
    const size_t unitBytes = format / 8;
    const size_t limitBytes = std::max<size_t>(4096, xcb_get_maximum_request_length(conn) * 4u - 64);
    const size_t pieceUnits = std::min<size_t>(1 << 20, limitBytes) / unitBytes;
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    do {
        const size_t n = std::min(pieceUnits, units - done);
        xcb_change_property(conn, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, w, property, type,
                            format, n, bytes + done * unitBytes);
        done += n;
        xcb_flush(conn);
    } while (done < units);
}

void SetIcon(xcb_window_t w, uint32_t width, uint32_t height, size_t words, uint32_t colour) {
    std::vector<uint32_t> values(2 + words, colour);
    values[0] = width;
    values[1] = height;
    WriteLarge(w, Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, values.data(), values.size());
}

void Activate(xcb_window_t w) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = Atom("_NET_ACTIVE_WINDOW");
    m.data.data32[0] = 2;
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
}

std::string Burst(long count, size_t live, double perSecond) {
    std::deque<xcb_window_t> alive;
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i) {
        WaitUntil(start +
                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / perSecond)));
        const xcb_window_t w = MakeWindow(static_cast<int>(i % 40) * 10, static_cast<int>(i % 30) * 10);
        SetTitle(w, "burst " + std::to_string(i));
        xcb_map_window(conn, w);
        alive.push_back(w);
        while (alive.size() > live) {
            xcb_destroy_window(conn, alive.front());
            alive.pop_front();
        }
    }
    for (xcb_window_t w : alive)
        xcb_destroy_window(conn, w);
    return "ok";
}

std::string Soak(double seconds, double perSecond, xcb_window_t other) {
    struct Live {
        xcb_window_t window;
        Clock::time_point end;
    };
    std::deque<Live> alive;
    long created = 0, activations = 0, step = 0;
    const auto start = Clock::now();
    const auto stop =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto tick = std::chrono::milliseconds(20);
    auto nextWindow = start;
    auto nextActivation = start + std::chrono::seconds(1);
    const auto gap =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
    while (Clock::now() < stop && !xcb_connection_has_error(conn)) {
        const auto now = Clock::now();
        while (nextWindow <= now) {
            const xcb_window_t w =
                MakeWindow(static_cast<int>(created % 40) * 12, static_cast<int>(created % 25) * 12);
            SetTitle(w, "soak " + std::to_string(created));
            SetIcon(w, 16, 16, 256, 0xFF000000u | static_cast<uint32_t>(created * 2654435761u));
            xcb_map_window(conn, w);
            alive.push_back({w, now + std::chrono::milliseconds(1500 + created % 1000)});
            ++created;
            nextWindow += gap;
        }
        for (auto it = alive.begin(); it != alive.end();) {
            if (it->end <= now) {
                xcb_destroy_window(conn, it->window);
                it = alive.erase(it);
            } else {
                ++it;
            }
        }
        if (!alive.empty()) {
            const Live& pick = alive[static_cast<size_t>(step) % alive.size()];
            SetTitle(pick.window, "soak title " + std::to_string(step));
            if (step % 10 == 0)
                SetIcon(pick.window, 32, 32, 1024, 0xFF000000u | static_cast<uint32_t>(step * 40503u));
        }
        if (now >= nextActivation) {
            if (other != 0 && activations % 2 == 1)
                Activate(other);
            else if (!alive.empty())
                Activate(alive.back().window);
            ++activations;
            nextActivation += std::chrono::seconds(1);
        }
        ++step;
        WaitUntil(now + tick);
    }
    for (const Live& l : alive)
        xcb_destroy_window(conn, l.window);
    Sync();
    return "created " + std::to_string(created) + " activations " + std::to_string(activations);
}

std::string ResourcesOf(uint32_t pid) {
    auto clients = std::unique_ptr<xcb_res_query_clients_reply_t, decltype(&free)>(
        xcb_res_query_clients_reply(conn, xcb_res_query_clients(conn), nullptr), &free);
    if (!clients)
        return "error: X-Resource";
    uint64_t total = 0;
    std::map<std::string, uint64_t> byType;
    for (auto it = xcb_res_query_clients_clients_iterator(clients.get()); it.rem; xcb_res_client_next(&it)) {
        xcb_res_client_id_spec_t clientId{it.data->resource_base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto ids = std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&free)>(
            xcb_res_query_client_ids_reply(conn, xcb_res_query_client_ids(conn, 1, &clientId), nullptr),
            &free);
        bool match = false;
        for (auto id = ids ? xcb_res_query_client_ids_ids_iterator(ids.get())
                           : xcb_res_client_id_value_iterator_t{};
             ids && id.rem; xcb_res_client_id_value_next(&id)) {
            match = match || (xcb_res_client_id_value_value_length(id.data) >= 1 &&
                              *xcb_res_client_id_value_value(id.data) == pid);
        }
        if (!match)
            continue;
        auto counts = std::unique_ptr<xcb_res_query_client_resources_reply_t, decltype(&free)>(
            xcb_res_query_client_resources_reply(
                conn, xcb_res_query_client_resources(conn, it.data->resource_base), nullptr),
            &free);
        for (auto t = counts ? xcb_res_query_client_resources_types_iterator(counts.get())
                             : xcb_res_type_iterator_t{};
             counts && t.rem; xcb_res_type_next(&t)) {
            total += t.data->count;
            auto* name =
                xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, t.data->resource_type), nullptr);
            if (name) {
                byType[std::string(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name))] +=
                    t.data->count;
                free(name);
            }
        }
    }
    std::string answer = "resources " + std::to_string(total);
    for (const auto& [type, count] : byType)
        answer += " " + type + "=" + std::to_string(count);
    return answer;
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, name;
    in >> cmd;
    if (cmd == "sync")
        return "ok";
    if (cmd == "xres") {
        uint32_t pid = 0;
        in >> pid;
        return ResourcesOf(pid);
    }
    if (cmd == "burst") {
        long count = 0;
        size_t live = 1;
        double perSecond = 100;
        in >> count >> live >> perSecond;
        const std::string answer = Burst(count, std::max<size_t>(live, 1), std::max(perSecond, 1.0));
        Sync();
        return answer;
    }
    if (cmd == "soak") {
        double seconds = 0, perSecond = 1;
        std::string other;
        in >> seconds >> perSecond >> other;
        return Soak(seconds, std::max(perSecond, 0.1),
                    static_cast<xcb_window_t>(std::strtoul(other.c_str(), nullptr, 0)));
    }
    if (cmd == "restack") {
        long count = 0;
        in >> count;
        std::vector<xcb_window_t> targets;
        while (in >> name) {
            xcb_window_t w;
            if (!Target(name, &w))
                return "error: no window " + name;
            targets.push_back(w);
        }
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        for (long i = 0; i < count && !targets.empty(); ++i) {
            xcb_configure_window(conn, targets[static_cast<size_t>(i) % targets.size()],
                                 XCB_CONFIG_WINDOW_STACK_MODE, &above);
            if (i % 64 == 0)
                xcb_flush(conn);
        }
        Sync();
        return "ok";
    }
    in >> name;
    xcb_window_t w = 0;
    if (cmd == "new") {
        int x = 10, y = 10;
        in >> x >> y;
        w = MakeWindow(x, y);
        windows[name] = w;
        Sync();
        char answer[64];
        std::snprintf(answer, sizeof answer, "window 0x%x", w);
        return answer;
    }
    if (cmd == "activate") {
        if (!Target(name, &w))
            w = static_cast<xcb_window_t>(std::strtoul(name.c_str(), nullptr, 0));
        Activate(w);
        Sync();
        return "ok";
    }
    if (!Target(name, &w))
        return "error: no window " + name;
    if (cmd == "map") {
        xcb_map_window(conn, w);
    } else if (cmd == "unmap") {
        // Withdrawn as ICCCM asks (and Xlib's XWithdrawWindow does): the
        // unmap, then a synthetic UnmapNotify to the root, which is what
        // tells some managers (mutter) that it is a withdrawal.
        xcb_unmap_window(conn, w);
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = screen->root;
        unmap.window = w;
        xcb_send_event(conn, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&unmap));
    } else if (cmd == "destroy") {
        xcb_destroy_window(conn, w);
        windows.erase(name);
    } else if (cmd == "prop") {
        std::string prop, type;
        int format = 0;
        in >> prop >> type >> format;
        if (format == 8) {
            std::string hex, bytes;
            in >> hex;
            if (hex == "-")
                hex.clear();
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            WriteLarge(w, Atom(prop), TypeAtom(type), 8, bytes.data(), bytes.size());
        } else if (format == 32) {
            std::vector<uint32_t> values;
            std::string v;
            while (in >> v) {
                xcb_window_t named = 0;
                if (v[0] == '@')
                    values.push_back(Atom(v.substr(1)));
                else if (v[0] == '$' && Target(v.substr(1), &named))
                    values.push_back(named);
                else
                    values.push_back(static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0)));
            }
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, Atom(prop), TypeAtom(type), 32, values.size(),
                                values.data());
        } else {
            return "error: format";
        }
    } else if (cmd == "delete") {
        std::string prop;
        in >> prop;
        xcb_delete_property(conn, w, Atom(prop));
    } else if (cmd == "fill") {
        std::string prop, type, byte;
        size_t count = 0;
        in >> prop >> type >> count >> byte;
        const std::string bytes(count, static_cast<char>(std::strtoul(byte.c_str(), nullptr, 16)));
        WriteLarge(w, Atom(prop), TypeAtom(type), 8, bytes.data(), bytes.size());
    } else if (cmd == "icon") {
        uint32_t width = 0, height = 0;
        std::string colour;
        in >> width >> height >> colour;
        size_t words = 0;
        if (!(in >> words)) {
            words = size_t{width} * height;
            if (words > kIconWordsMax)
                return "error: icon too large; give WORDS";
        }
        SetIcon(w, width, height, words, static_cast<uint32_t>(std::strtoul(colour.c_str(), nullptr, 0)));
    } else if (cmd == "titles") {
        long count = 0, ms = 1;
        in >> count >> ms;
        auto when = Clock::now();
        for (long i = 0; i < count; ++i) {
            SetTitle(w, "title " + std::to_string(i));
            when += std::chrono::milliseconds(ms);
            WaitUntil(when);
        }
    } else {
        return "error: unknown command " + cmd;
    }
    Sync();
    return "ok";
}

}  // namespace

// Connects, then answers each line of standard input; when the input closes,
// stays until killed or the server goes.
int main() {
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "prop_client: cannot connect\n");
        return 1;
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << Run(line) << std::endl;
        Drain();
        if (xcb_connection_has_error(conn))
            return 1;
    }
    pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
    while (!xcb_connection_has_error(conn)) {
        (void)poll(&p, 1, -1);
        Drain();
    }
    return 0;
}
