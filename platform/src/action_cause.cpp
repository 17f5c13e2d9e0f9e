// See action_cause.h: one value per thread, restored when a scope ends.
#include "action_cause.h"

namespace platform {
namespace {
thread_local ActionCause current;
}

ActionCause CurrentActionCause() {
    return current;
}

ActionCauseScope::ActionCauseScope(const ActionCause& cause) : previous_(current) {
    current = cause;
}

ActionCauseScope::~ActionCauseScope() {
    current = previous_;
}

}  // namespace platform
