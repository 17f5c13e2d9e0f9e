// XCB replies as owned values, and the one way the X11 desktop takes the reply
// to a request: the reply or null; an error is counted, freed and reported,
// never left to the caller (on a client's window it is one of the normal
// races of x11_desktop.cpp: the window is gone).
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform::x11 {

// An XCB reply, owned.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

template <typename T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &free);
}

// Counters of the desktop that reads: each request sent, each error taken.
struct RequestCounters {
    std::atomic<uint64_t>* requests;
    std::atomic<uint64_t>* errors;
};

// The reply to the request of `cookie`, or null. An error adds one to
// `errors`, sets *failed and is freed.
template <typename T, typename Cookie>
Reply<T> Answer(xcb_connection_t* conn, T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                Cookie cookie, std::atomic<uint64_t>& errors, bool* failed = nullptr) {
    xcb_generic_error_t* error = nullptr;
    Reply<T> owned = Own(reply(conn, cookie, &error));
    if (error) {
        ++errors;
        if (failed)
            *failed = true;
        free(error);
    }
    return owned;
}

}  // namespace platform::x11
