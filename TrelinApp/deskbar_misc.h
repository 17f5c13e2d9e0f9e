// The window server's private calls, which the kit's application library
// defines and the program declares for itself, with their records.
#pragma once

#include <cstddef>

#include "kit/types.h"

// One window as the window server describes it. The title starts at `name`
// and continues past the record's nominal end: the block that
// get_window_info returns is as long as the title needs.
struct window_info {
    team_id team;
    int32 id;
    int32 thread;
    int32 client_token;
    int32 client_port;
    uint32 workspaces;
    int32 layer;
    uint32 w_type;
    uint32 flags;
    int32 window_left;
    int32 window_top;
    int32 window_right;
    int32 window_bottom;
    int32 show_hide_level;
    bool is_mini;
    char name[1];
};

static_assert(offsetof(window_info, team) == 0);
static_assert(offsetof(window_info, id) == 4);
static_assert(offsetof(window_info, thread) == 8);
static_assert(offsetof(window_info, client_token) == 12);
static_assert(offsetof(window_info, client_port) == 16);
static_assert(offsetof(window_info, workspaces) == 20);
static_assert(offsetof(window_info, layer) == 24);
static_assert(offsetof(window_info, w_type) == 28);
static_assert(offsetof(window_info, flags) == 32);
static_assert(offsetof(window_info, window_left) == 36);
static_assert(offsetof(window_info, window_top) == 40);
static_assert(offsetof(window_info, window_right) == 44);
static_assert(offsetof(window_info, window_bottom) == 48);
static_assert(offsetof(window_info, show_hide_level) == 52);
static_assert(offsetof(window_info, is_mini) == 56);
static_assert(offsetof(window_info, name) == 57);
static_assert(sizeof(window_info) == 60);

enum window_action {
    B_MINIMIZE_WINDOW = 0,
    B_BRING_TO_FRONT = 1,
};

// The tokens of every window of `app`, front-most first, in a malloc block the
// caller frees; the count is stored through `count`. A team that names no
// running application has no tokens.
int32* get_token_list(team_id app, int32* count);
// A malloc block the caller frees, or null when the window is gone.
window_info* get_window_info(int32 token);
status_t do_window_action(int32 token, int32 action, BRect zoomRect, bool zoom);
