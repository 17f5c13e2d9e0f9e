// The screen's selection on a connection of its own: it is only taken and
// held, and the connection selects no events after that (nothing asks a
// trelin to convert its selection), so leaving it unread costs nothing. The
// server drops the selection when the process ends, however it ends.
#include "screen_claim.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

#include "replies.h"

namespace platform::x11 {

namespace {

// The claim's connection, held for the life of the process.
xcb_connection_t* held = nullptr;

// The server's time now, as ICCCM asks for a selection: the timestamp of a
// PropertyNotify that a zero-length append to our own window causes.
std::optional<xcb_timestamp_t> ServerTime(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property) {
    xcb_change_property(conn, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(conn);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            Reply<xcb_generic_event_t> owned = Own(event);
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (e->window == window && e->atom == property)
                    return e->time;
            }
        }
        if (xcb_connection_has_error(conn))
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
        (void)poll(&fd, 1, static_cast<int>(left.count()));
    }
}

// A trelin that was just told to stop holds the selection until its
// connection closes, which destroys the owner window. Waits up to `wait` for
// that; true once the selection has no owner.
bool OwnerEndsWithin(xcb_connection_t* conn, xcb_atom_t selection, xcb_window_t ownerWindow,
                     std::chrono::milliseconds wait) {
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // An error here means the window is gone already.
    Reply<xcb_generic_error_t> gone = Own(xcb_request_check(
        conn, xcb_change_window_attributes_checked(conn, ownerWindow, XCB_CW_EVENT_MASK, &structure)));
    auto ownerNow = [&]() -> std::optional<xcb_window_t> {
        auto owner =
            Own(xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr));
        if (!owner)
            return std::nullopt;
        return owner->owner;
    };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Asked after the events were selected, so a destruction in between is
        // seen either here or as an event.
        const std::optional<xcb_window_t> owner = ownerNow();
        if (!owner || *owner != ownerWindow)
            return owner && *owner == XCB_NONE;
        bool destroyed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            Reply<xcb_generic_event_t> owned = Own(event);
            if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == ownerWindow)
                destroyed = true;
        }
        if (destroyed || gone) {
            // The server drops the selection with its window.
            const std::optional<xcb_window_t> after = ownerNow();
            return after && *after == XCB_NONE;
        }
        if (xcb_connection_has_error(conn))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
        (void)poll(&fd, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

ClaimResult ClaimScreen(const char* display, std::string* selectionName) {
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display, &screenNumber);
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        return ClaimResult::kFailed;
    }
    auto fail = [&](ClaimResult result) {
        xcb_disconnect(conn);
        return result;
    };
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return fail(ClaimResult::kFailed);
    const xcb_window_t root = it.data->root;

    const std::string name = "_TRELIN_S" + std::to_string(screenNumber);
    if (selectionName)
        *selectionName = name;
    auto selectionCookie = xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str());
    auto managerCookie = xcb_intern_atom(conn, 0, 7, "MANAGER");
    auto selectionAtom = Own(xcb_intern_atom_reply(conn, selectionCookie, nullptr));
    auto managerAtom = Own(xcb_intern_atom_reply(conn, managerCookie, nullptr));
    if (!selectionAtom || !managerAtom)
        return fail(ClaimResult::kFailed);
    const xcb_atom_t selection = selectionAtom->atom;

    auto owner = Own(xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr));
    if (!owner)
        return fail(ClaimResult::kFailed);
    // A start right after a stop finds the ending trelin's selection: it is
    // given a second to go before this one says it is already running.
    if (owner->owner != XCB_NONE && !OwnerEndsWithin(conn, selection, owner->owner, kEndingOwnerWait))
        return fail(ClaimResult::kAlreadyClaimed);

    // The owner: a window of ours that nobody sees.
    const xcb_window_t window = xcb_generate_id(conn);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const std::optional<xcb_timestamp_t> time = ServerTime(conn, window, selection);
    if (!time)
        return fail(ClaimResult::kFailed);
    const uint32_t none = 0;
    xcb_change_window_attributes(conn, window, XCB_CW_EVENT_MASK, &none);
    xcb_set_selection_owner(conn, window, selection, *time);
    // Two started at once: the server decides, and the loser learns it here.
    owner = Own(xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr));
    if (!owner)
        return fail(ClaimResult::kFailed);
    if (owner->owner != window)
        return fail(ClaimResult::kAlreadyClaimed);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = root;
    message.type = managerAtom->atom;
    message.data.data32[0] = *time;
    message.data.data32[1] = selection;
    message.data.data32[2] = window;
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    xcb_flush(conn);
    // The connection is kept open on purpose: closing it gives the selection up.
    held = conn;
    return ClaimResult::kClaimed;
}

void ReleaseScreenClaim() {
    if (held)
        xcb_disconnect(held);
    held = nullptr;
}

}  // namespace platform::x11
