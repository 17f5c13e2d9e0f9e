// Interning the atom list in one batch (all requests, then all replies).
#include "atoms.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::x11 {

bool InternAtoms(xcb_connection_t* conn, Atoms& atoms, uint64_t* requests) {
    struct Pending {
        xcb_atom_t* field;
        xcb_intern_atom_cookie_t cookie;
    };
    Pending pending[] = {
#define ATOM(name) {&atoms.name, xcb_intern_atom(conn, 0, std::strlen(#name), #name)},
#include "atoms.xmacro.h"
#undef ATOM
    };
    *requests += sizeof pending / sizeof pending[0];
    bool all = true;
    for (Pending& p : pending) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(conn, p.cookie, nullptr), &free);
        if (reply) {
            *p.field = reply->atom;
        } else {
            all = false;
        }
    }
    return all;
}

}  // namespace platform::x11
