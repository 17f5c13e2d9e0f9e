// UTF-8 as other programs hand it over: checks and repairs that every desktop
// shares (window titles, app ids). Pure functions over bytes; nothing here
// reads past the length it is given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or code
// points above U+10FFFF).
bool IsValidUtf8(const char* text, size_t length);

// The length of the longest prefix of `text` that holds at most `capBytes`
// bytes and does not end inside a character.
size_t Utf8PrefixLength(std::string_view text, size_t capBytes);

// `text` as valid UTF-8: each ill-formed sequence becomes U+FFFD, NULs are
// dropped, and the result is cut to at most `capBytes` bytes on a character
// boundary.
std::string MakeValidUtf8(std::string_view text, size_t capBytes);

}  // namespace platform
