// BMessage: a code and a list of named, typed fields. A name may be added more
// than once; Find* return the first field of that name.
#include "kit/message.h"

#include <cstring>

// Keeps each value as a typed variant in a list and reads it back with a linear search. The typed
// adders build the variant and go through Add, which refuses a null name; the typed finders hand
// Lookup's pointer to FindAs, which turns a missing field or another type into a status. Nothing
// here replaces a field, so a second add under the same name succeeds but stays hidden behind the
// first.
status_t BMessage::Add(const char* name, Value value) {
    if (name == nullptr)
        return B_BAD_VALUE;
    fields_.push_back(Field{name, std::move(value)});
    return B_OK;
}

// The result points into fields_, so it is for use at once; FindAs copies the value out before
// returning.
const BMessage::Value* BMessage::Lookup(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (const Field& field : fields_) {
        if (field.name == name)
            return &field.value;
    }
    return nullptr;
}

status_t BMessage::AddInt32(const char* name, int32 value) {
    // The alternative is named outright, so no implicit conversion can pick another one.
    return Add(name, Value(std::in_place_type<int32>, value));
}
status_t BMessage::AddInt64(const char* name, int64 value) {
    return Add(name, Value(std::in_place_type<int64>, value));
}
status_t BMessage::AddFloat(const char* name, float value) {
    return Add(name, Value(std::in_place_type<float>, value));
}
status_t BMessage::AddBool(const char* name, bool value) {
    return Add(name, Value(std::in_place_type<bool>, value));
}
status_t BMessage::AddPoint(const char* name, BPoint value) {
    return Add(name, Value(std::in_place_type<BPoint>, value));
}

status_t BMessage::AddString(const char* name, const char* value) {
    // Tested before the std::string is built, since building one from a null pointer is undefined.
    if (value == nullptr)
        return B_BAD_VALUE;
    return Add(name, Value(std::in_place_type<std::string>, value));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    return Add(name, Value(std::in_place_type<entry_ref>, *ref));
}

namespace {

// The one lookup every Find shares: absent name, wrong type, or the value.
template <typename T, typename Variant>
status_t FindAs(const Variant* found, T* out) {
    if (found == nullptr)
        return B_NAME_NOT_FOUND;
    // The type is checked only on the first field of the name: with an int32 "x" added before a
    // string "x", FindString("x") gives B_BAD_TYPE.
    const T* typed = std::get_if<T>(found);
    if (typed == nullptr)
        return B_BAD_TYPE;
    // A null out turns the call into a test for name and type; on failure the caller's variable is
    // left as it was.
    if (out != nullptr)
        *out = *typed;
    return B_OK;
}

}  // namespace

status_t BMessage::FindInt32(const char* name, int32* value) const {
    return FindAs(Lookup(name), value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const {
    return FindAs(Lookup(name), value);
}
status_t BMessage::FindFloat(const char* name, float* value) const {
    return FindAs(Lookup(name), value);
}
status_t BMessage::FindBool(const char* name, bool* value) const {
    return FindAs(Lookup(name), value);
}
status_t BMessage::FindPoint(const char* name, BPoint* value) const {
    return FindAs(Lookup(name), value);
}
status_t BMessage::FindString(const char* name, std::string* value) const {
    return FindAs(Lookup(name), value);
}
status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
    return FindAs(Lookup(name), ref);
}

bool BMessage::HasField(const char* name) const {
    return Lookup(name) != nullptr;
}
