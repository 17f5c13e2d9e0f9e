// entry_ref: a file's full path and its leaf name, which `name` points at,
// kept once and shared by every copy.
#include "kit/types.h"

entry_ref::entry_ref() {
    // One empty path for every empty reference: making one allocates nothing.
    static const auto* empty = new std::shared_ptr<const Stored>(std::make_shared<const Stored>());
    stored_ = *empty;
    name = const_cast<char*>(stored_->leaf.c_str());
}

entry_ref::entry_ref(const char* path) {
    auto stored = std::make_shared<Stored>();
    stored->path = path != nullptr ? path : "";
    const size_t slash = stored->path.rfind('/');
    stored->leaf = slash == std::string::npos ? stored->path : stored->path.substr(slash + 1);
    name = const_cast<char*>(stored->leaf.c_str());
    stored_ = std::move(stored);
}
