// BMessage: a code (`what`) and named, typed fields.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "kit/types.h"

// Keeps a message's fields by value in one vector, each a name paired with a variant over the
// seven supported types. The implicit copy therefore duplicates the whole field list, so a queued
// copy and the sender's original can change independently. A field's type is the variant
// alternative it was stored as, and int32 and int64 are separate ones: a number added with
// AddInt32 is B_BAD_TYPE to FindInt64.
class BMessage {
public:
    BMessage() = default;
    explicit BMessage(uint32 what) : what(what) {}

    uint32 what = 0;

    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddBool(const char* name, bool value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddString(const char* name, const char* value);
    status_t AddRef(const char* name, const entry_ref* ref);

    // B_NAME_NOT_FOUND when no field has that name, B_BAD_TYPE when it holds
    // another type; the output is left untouched then.
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindString(const char* name, std::string* value) const;
    status_t FindRef(const char* name, entry_ref* ref) const;

    bool HasField(const char* name) const;
    int32 CountFields() const { return static_cast<int32>(fields_.size()); }

private:
    using Value = std::variant<int32, int64, float, bool, BPoint, std::string, entry_ref>;
    struct Field {
        std::string name;
        Value value;
    };
    status_t Add(const char* name, Value value);
    // The result points at a value held in fields_, so adding a field, which may reallocate the
    // vector, can leave it dangling.
    const Value* Lookup(const char* name) const;
    std::vector<Field> fields_;
};
