// What the files of the X11 desktop share about its mirror: one client's
// record, one batch read of it in flight, the event masks selected on clients
// and the root, and how a property reply becomes the decoders' input.
#pragma once

#include <xcb/res.h>

#include <optional>
#include <vector>

#include "x11_desktop.h"

namespace platform::x11 {

inline constexpr uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
inline constexpr uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

inline RawProperty RawOf(const xcb_get_property_reply_t* reply) {
    if (!reply)
        return {};
    return {xcb_get_property_value(reply), static_cast<size_t>(xcb_get_property_value_length(reply)),
            reply->type, reply->format};
}

struct X11Desktop::Client {
    int32_t team = -1;
    std::optional<uint32_t> resPid;  // X-Resource's pid of the owning client
    bool viewable = true;
    ClientValues values;
    std::string title;  // values.Title(), kept for Describe

    bool Withdrawn() const { return values.wmState ? *values.wmState == kWithdrawnState : !viewable; }
    bool Minimized() const {
        return values.netState.hidden || (values.wmState && *values.wmState == kIconicState);
    }
};

// One batch read of one client: cookies while in flight, decoded values after.
struct X11Desktop::ClientRead {
    xcb_window_t window = 0;
    uint32_t what = 0;
    bool gone = false;

    xcb_get_window_attributes_cookie_t attributes{};
    xcb_res_query_client_ids_cookie_t res{};
    std::vector<xcb_get_property_cookie_t> properties;  // one per table entry, when asked

    std::optional<uint32_t> resPid;
    bool viewable = false;
    ClientValues values;
};

}  // namespace platform::x11
