// Activation requests, and the activation given back when a window manager
// makes one of our windows the focus or the active window anyway.
//
// Our windows ask never to be focused (WM_HINTS input false, no
// WM_TAKE_FOCUS, _NET_WM_USER_TIME 0), which most managers respect. Some
// focus whatever the pointer enters or clicks regardless (i3, whose focus
// follows the mouse), or focus the frame around ours on a click and name no
// window active (mutter): then a FocusIn on our window, or the root naming it
// active, sends the activation back to the client that had it, or to the one
// a click of ours asked for if that came later. activationMutex_ orders the
// two requests as they were decided.
//
// Stamps: a manager that guards against focus stealing (mutter) ignores an
// activation whose time is older than the latest user time it knows, and
// counts our own activations as user time. A click on our window is handed
// back (with the latest server time we saw) before the bring-to-front the
// same click leads to (with the press's time, a few milliseconds older), so
// that request would be dropped: each request carries at least the stamp of
// the one before it.
#include <algorithm>

#include "x11_desktop.h"

namespace platform::x11 {

void X11Desktop::NoteServerTime(xcb_timestamp_t time) {
    // X time wraps after 49 days: a time less than half the range ahead of
    // the last one is newer, whatever its number.
    const uint32_t last = lastServerTime_.load();
    if (time != XCB_CURRENT_TIME && (last == 0 || static_cast<int32_t>(time - last) > 0))
        lastServerTime_.store(time);
}

void X11Desktop::AskServerTime(xcb_window_t window) {
    // A FocusIn carries no time, and the press that moved the focus may not
    // have reached us yet: a hand-back stamped with the last time we saw
    // could be older than the user time the manager took from that press,
    // and be ignored. A property change on our window comes back with the
    // server's time, later than the press; the hand-back goes then.
    ++requests_;
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, window, atoms_._TRELIN_TIME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    Flush();
}

void X11Desktop::WithdrawAttention(xcb_window_t window) {
    {
        std::lock_guard lock(mutex_);
        if (!ownWindows_.count(window))
            return;
    }
    // A manager that refused our window the focus when it was mapped (our
    // user time of 0 asks for none) may mark it as demanding attention and
    // leave it so (KWin does): a window that never wants the focus takes
    // the mark back. _NET_WM_STATE: 0 remove, source 2.
    auto reply = Answer(xcb_get_property_reply, AskProperty(window, atoms_._NET_WM_STATE, 64));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    if (std::find(states, states + count, atoms_._NET_WM_STATE_DEMANDS_ATTENTION) == states + count)
        return;
    SendToManager(window, atoms_._NET_WM_STATE, {0, atoms_._NET_WM_STATE_DEMANDS_ATTENTION, 0, 2});
    Flush();
}

void X11Desktop::SendActivation(xcb_window_t window, xcb_timestamp_t time, xcb_window_t requestor) {
    bool viaManager;
    {
        std::lock_guard lock(mutex_);
        viaManager = supportsActivate_;
    }
    if (viaManager) {
        // Newer of the two by X time, which wraps after 49 days.
        if (time != XCB_CURRENT_TIME && lastActivationTime_ != 0 &&
            static_cast<int32_t>(lastActivationTime_ - time) > 0)
            time = lastActivationTime_;
        if (time != XCB_CURRENT_TIME)
            lastActivationTime_ = time;
        // Source 2: a pager or task list, acting for the user; time 0: the current time.
        SendToManager(window, atoms_._NET_ACTIVE_WINDOW, {2, time, requestor});
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        requests_ += 2;
        xcb_map_window(conn_, window);
        xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    Flush();
}

void X11Desktop::HandBackActivation(bool focusToo) {
    std::lock_guard activation(activationMutex_);
    xcb_window_t target;
    bool viaManager;
    {
        std::lock_guard lock(mutex_);
        target = handBackTarget_;
        viaManager = supportsActivate_;
    }
    if (!target)
        return;  // nobody had it: nothing to give back
    if (!OursHoldsActivation())
        return;  // it has moved on already
    if (viaManager)
        SendActivation(target, lastServerTime_.load(), 0);
    if (!viaManager || focusToo) {
        // The focus itself too, when it is on our window: a manager that
        // believes the target is still the active one changes nothing on the
        // message alone. The current time, since whoever focused us did so
        // after the last event we saw.
        ++requests_;
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
        Flush();
    }
}

}  // namespace platform::x11
