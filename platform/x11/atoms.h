// The X11 desktop's atoms as one record, filled in one batch at start: every
// InternAtom request is sent first, then every reply is read, so start-up
// costs one round trip however long the list grows.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace platform::x11 {

struct Atoms {
#define ATOM(name) xcb_atom_t name = XCB_ATOM_NONE;
#include "atoms.xmacro.h"
#undef ATOM
};

// Interns every atom of the list. Counts the requests it sends into *requests.
// False when a reply is missing (the connection failed).
bool InternAtoms(xcb_connection_t* conn, Atoms& atoms, uint64_t* requests);

}  // namespace platform::x11
