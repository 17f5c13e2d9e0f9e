// entry_ref: a file's full path and its leaf name, which `name` points at.
// Every copy re-points `name` into its own storage.
#include "kit/types.h"

entry_ref::entry_ref() {
    Point();
}

entry_ref::entry_ref(const char* path) : path_(path != nullptr ? path : "") {
    Point();
}

entry_ref::entry_ref(const entry_ref& other) : path_(other.path_) {
    Point();
}

entry_ref& entry_ref::operator=(const entry_ref& other) {
    if (this != &other) {
        path_ = other.path_;
        Point();
    }
    return *this;
}

void entry_ref::Point() {
    size_t slash = path_.rfind('/');
    leaf_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    name = leaf_.data();
}
