// The press a window's thread is handling right now, so that a window action
// asked for from inside its hook (a click that brings a window to the front)
// carries that press's stamp back to the desktop.
#pragma once

#include "desktop.h"

namespace platform {

// The cause of an action asked for on this thread now: the press being
// handled, or nothing (all zero) outside a press's hook.
ActionCause CurrentActionCause();

// While one lives, CurrentActionCause() on this thread is `cause`.
class ActionCauseScope {
public:
    explicit ActionCauseScope(const ActionCause& cause);
    ~ActionCauseScope();
    ActionCauseScope(const ActionCauseScope&) = delete;
    ActionCauseScope& operator=(const ActionCauseScope&) = delete;

private:
    ActionCause previous_;
};

}  // namespace platform
