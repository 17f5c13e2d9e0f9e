// What our X test clients (prop_client, hostile_client) share: atoms by name,
// a round trip, and the line-by-line command loop on standard input.
#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace test_client {

inline xcb_atom_t InternAtom(xcb_connection_t* conn, const std::string& name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
}

// A property type by name; the predefined ones need no request.
inline xcb_atom_t TypeAtom(xcb_connection_t* conn, const std::string& name) {
    if (name == "STRING")
        return XCB_ATOM_STRING;
    if (name == "CARDINAL")
        return XCB_ATOM_CARDINAL;
    if (name == "ATOM")
        return XCB_ATOM_ATOM;
    if (name == "WINDOW")
        return XCB_ATOM_WINDOW;
    return InternAtom(conn, name);
}

// When this returns, the server has handled every request sent before it.
inline void RoundTrip(xcb_connection_t* conn) {
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// Connects, then answers each line of standard input with run(line) on
// standard output; `drain` takes whatever the server sent meanwhile. When the
// input closes, stays as a client that does nothing until killed or the
// server goes. Returns the process's exit status.
template <typename Run, typename Drain>
int Serve(const char* program, xcb_connection_t** conn, xcb_screen_t** screen, Run run, Drain drain) {
    *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(*conn)) {
        std::fprintf(stderr, "%s: cannot connect\n", program);
        return 1;
    }
    *screen = xcb_setup_roots_iterator(xcb_get_setup(*conn)).data;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << run(line) << std::endl;
        drain();
        if (xcb_connection_has_error(*conn))
            return 1;
    }
    pollfd p{xcb_get_file_descriptor(*conn), POLLIN, 0};
    while (!xcb_connection_has_error(*conn)) {
        (void)poll(&p, 1, -1);
        drain();
    }
    return 0;
}

}  // namespace test_client
