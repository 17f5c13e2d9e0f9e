// entry_ref: a file's full path and its leaf name, which `name` points at,
// kept once and shared by every copy, and the team of the application the
// roster made it for (kit-private, see team_refs.h).
#include "kit/types.h"

#include "team_refs.h"

entry_ref::entry_ref() {
    // One empty path for every empty reference: making one allocates nothing.
    static const auto* empty = new std::shared_ptr<const Stored>(std::make_shared<const Stored>());
    stored_ = *empty;
    name = const_cast<char*>(stored_->leaf.c_str());
}

entry_ref::entry_ref(const char* path) : entry_ref(path, -1) {}

entry_ref::entry_ref(const char* path, int32_t team) {
    auto stored = std::make_shared<Stored>();
    stored->path = path != nullptr ? path : "";
    const size_t slash = stored->path.rfind('/');
    stored->leaf = slash == std::string::npos ? stored->path : stored->path.substr(slash + 1);
    stored->team = team;
    name = const_cast<char*>(stored->leaf.c_str());
    stored_ = std::move(stored);
}

namespace platform {

entry_ref TeamRefs::Make(const std::string& path, int32_t team) {
    return entry_ref(path.c_str(), team < 0 ? -1 : team);
}

std::optional<int32_t> TeamRefs::TeamOf(const entry_ref& ref) {
    if (ref.stored_->team < 0)
        return std::nullopt;
    return ref.stored_->team;
}

}  // namespace platform
