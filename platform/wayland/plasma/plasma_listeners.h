// Listeners of KWin's window list whose every event is taken and dropped: a
// user sets the events it reads and leaves the rest. Filled by name, since
// newer protocol descriptions add events (at versions above the one bound,
// so never sent) that a list of initialisers would miss. trelin's source and
// the test client share them.
#pragma once

#include "plasma-window-management-client-protocol.h"

namespace platform::wayland {

inline org_kde_plasma_window_listener IgnoringPlasmaWindowListener() {
    org_kde_plasma_window_listener l{};
    l.title_changed = [](void*, org_kde_plasma_window*, const char*) {};
    l.app_id_changed = [](void*, org_kde_plasma_window*, const char*) {};
    l.state_changed = [](void*, org_kde_plasma_window*, uint32_t) {};
    l.virtual_desktop_changed = [](void*, org_kde_plasma_window*, int32_t) {};
    l.themed_icon_name_changed = [](void*, org_kde_plasma_window*, const char*) {};
    l.unmapped = [](void*, org_kde_plasma_window*) {};
    l.initial_state = [](void*, org_kde_plasma_window*) {};
    l.parent_window = [](void*, org_kde_plasma_window*, org_kde_plasma_window*) {};
    l.geometry = [](void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {};
    l.icon_changed = [](void*, org_kde_plasma_window*) {};
    l.pid_changed = [](void*, org_kde_plasma_window*, uint32_t) {};
    l.virtual_desktop_entered = [](void*, org_kde_plasma_window*, const char*) {};
    l.virtual_desktop_left = [](void*, org_kde_plasma_window*, const char*) {};
    l.application_menu = [](void*, org_kde_plasma_window*, const char*, const char*) {};
    l.activity_entered = [](void*, org_kde_plasma_window*, const char*) {};
    l.activity_left = [](void*, org_kde_plasma_window*, const char*) {};
    l.resource_name_changed = [](void*, org_kde_plasma_window*, const char*) {};
    return l;
}

inline org_kde_plasma_window_management_listener IgnoringPlasmaManagementListener() {
    org_kde_plasma_window_management_listener l{};
    l.show_desktop_changed = [](void*, org_kde_plasma_window_management*, uint32_t) {};
    l.window = [](void*, org_kde_plasma_window_management*, uint32_t) {};
    l.stacking_order_changed = [](void*, org_kde_plasma_window_management*, wl_array*) {};
    l.stacking_order_uuid_changed = [](void*, org_kde_plasma_window_management*, const char*) {};
    l.window_with_uuid = [](void*, org_kde_plasma_window_management*, uint32_t, const char*) {};
    return l;
}

}  // namespace platform::wayland
