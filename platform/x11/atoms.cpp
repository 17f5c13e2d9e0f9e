// Interning the atom list in one batch (all requests, then all replies).
#include "atoms.h"

#include <cstring>

#include "replies.h"

namespace platform::x11 {

// Expands the atom list into an array whose initialisers send the requests as they run, pairing
// each cookie with the address of the field its reply fills.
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
        auto reply = Own(xcb_intern_atom_reply(conn, p.cookie, nullptr));
        if (reply) {
            *p.field = reply->atom;
        } else {
            // The loop goes on, so the later cookies are still collected; this field keeps its
            // value.
            all = false;
        }
    }
    return all;
}

}  // namespace platform::x11
