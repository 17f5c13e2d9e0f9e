// The team an entry_ref carries: the roster puts it into the references it
// makes for running applications, and the kit reads it back where it asks the
// desktop about that application (its icon). The program never sees it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/types.h"

namespace platform {

class TeamRefs {
public:
    // A reference to `path` for the application of `team` (< 0: none).
    static entry_ref Make(const std::string& path, int32_t team);
    // The team a reference was made for, or nothing for one made by path.
    static std::optional<int32_t> TeamOf(const entry_ref& ref);
};

}  // namespace platform
