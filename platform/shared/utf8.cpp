// UTF-8 checks and repairs for untrusted text.
#include "utf8.h"

#include <cstdint>

namespace platform {

namespace {

// The length of the well-formed character at text[i], or 0 when the bytes
// there are not one.
size_t CharacterLength(const unsigned char* s, size_t length, size_t i) {
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    size_t extra;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would pass U+10FFFF, so
    // they fall to the 0 below, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Stops before reading past the end: a three-byte lead with two bytes left has 2 <= 2 and
    // fails. Needs i < length, or the subtraction wraps.
    if (length - i <= extra)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        // Six more bits per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000))
        return 0;  // overlong
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

}  // namespace

bool IsValidUtf8(const char* text, size_t length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        const size_t n = CharacterLength(s, length, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

size_t Utf8PrefixLength(std::string_view text, size_t capBytes) {
    if (text.size() <= capBytes)
        return text.size();
    // text[n] is the first byte cut off, in range because text is longer than the cap. For 61 C3
    // A9 and a cap of 2, A9 steps n back to 1 and C3 stops it.
    size_t n = capBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

std::string MakeValidUtf8(std::string_view text, size_t capBytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size() < capBytes ? text.size() : capBytes);
    for (size_t i = 0; i < text.size();) {
        if (s[i] == 0) {
            ++i;
            continue;
        }
        const size_t n = CharacterLength(s, text.size(), i);
        // An ill-formed byte costs three bytes of output but consumes one of input, so a trailing
        // E2 82 becomes two replacements.
        const size_t add = n ? n : 3;
        // Stops at the first character that does not fit, even if a later one would, so nothing is
        // left out of the middle.
        if (out.size() + add > capBytes)
            break;
        if (n)
            out.append(text.data() + i, n);
        else
            out.append(kReplacement, 3);
        i += n ? n : 1;
    }
    return out;
}

}  // namespace platform
