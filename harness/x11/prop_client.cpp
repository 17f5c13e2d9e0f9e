// A test client that makes windows with exactly the properties a test asks
// for, hostile ones included, one command a line on standard input; each
// command is answered on standard output after a round trip to the server,
// so that when the test reads the answer the server has seen the change.
// It stays until killed. Commands: see PropClient in x_session.h.
#include <xcb/xcb.h>

#include "test_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>

namespace {

xcb_connection_t* conn;
xcb_screen_t* screen;
std::map<std::string, xcb_window_t> windows;

xcb_atom_t Atom(const std::string& name) {
    return test_client::InternAtom(conn, name);
}

xcb_atom_t TypeAtom(const std::string& name) {
    return test_client::TypeAtom(conn, name);
}

bool Window(const std::string& name, xcb_window_t* w) {
    auto found = windows.find(name);
    if (found == windows.end())
        return false;
    *w = found->second;
    return true;
}

void Sync() {
    test_client::RoundTrip(conn);
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, name;
    in >> cmd;
    if (cmd == "sync")
        return "ok";
    in >> name;
    xcb_window_t w = 0;
    if (cmd == "new") {
        w = xcb_generate_id(conn);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 1,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        windows[name] = w;
        Sync();
        char answer[64];
        std::snprintf(answer, sizeof answer, "window 0x%x", w);
        return answer;
    }
    if (!Window(name, &w))
        return "error: no window " + name;
    if (cmd == "map") {
        xcb_map_window(conn, w);
    } else if (cmd == "unmap") {
        xcb_unmap_window(conn, w);
    } else if (cmd == "destroy") {
        xcb_destroy_window(conn, w);
        windows.erase(name);
    } else if (cmd == "delete") {
        std::string prop;
        in >> prop;
        xcb_delete_property(conn, w, Atom(prop));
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
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, Atom(prop), TypeAtom(type), 8, bytes.size(),
                                bytes.data());
        } else if (format == 32) {
            std::vector<uint32_t> values;
            std::string v;
            while (in >> v) {
                values.push_back(v[0] == '@' ? Atom(v.substr(1))
                                             : static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0)));
            }
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, Atom(prop), TypeAtom(type), 32, values.size(),
                                values.data());
        } else {
            return "error: format";
        }
    } else if (cmd == "icon") {
        uint32_t width = 0, height = 0;
        std::string colour;
        in >> width >> height >> colour;
        std::vector<uint32_t> values{width, height};
        values.resize(2 + size_t{width} * height,
                      static_cast<uint32_t>(std::strtoul(colour.c_str(), nullptr, 0)));
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                            values.size(), values.data());
    } else {
        return "error: unknown command " + cmd;
    }
    Sync();
    return "ok";
}

}  // namespace

int main() {
    return test_client::Serve("prop_client", &conn, &screen, Run, [] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn))
            free(e);
    });
}
