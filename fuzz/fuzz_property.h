// The property header the decoder targets share: which type atom and format
// the payload claims, so wrong types and formats are fuzzed as well as the
// bytes themselves.
#pragma once

#include <glib.h>

#include <string_view>

#include "decode.h"
#include "fuzz_input.h"

namespace fuzz {

// Stand-ins for atoms the server interns at run time.
inline constexpr uint32_t kUtf8StringAtom = 0x1f0;
inline constexpr uint32_t kWmStateAtom = 0x1f1;

// Reads a type (one byte, an index into the atoms a decoder may meet) and a
// format (one byte, as is); the payload is whatever follows the header.
inline platform::x11::RawProperty TakeProperty(Input& in) {
    static constexpr uint32_t kTypes[] = {
        platform::x11::kAtomCardinal,
        platform::x11::kAtomAtom,
        platform::x11::kAtomString,
        platform::x11::kAtomWindow,
        kUtf8StringAtom,
        kWmStateAtom,
        0 /* None: absent */,
        0x7fff /* an unknown atom */,
    };
    platform::x11::RawProperty p;
    p.type = kTypes[in.Byte() % (sizeof kTypes / sizeof kTypes[0])];
    p.format = in.Byte();
    p.data = in.Rest();
    p.bytes = in.RestSize();
    return p;
}

// A second opinion on UTF-8 from glib, which refuses NUL bytes too.
inline bool ValidUtf8(std::string_view s) {
    return g_utf8_validate(s.data(), gssize(s.size()), nullptr);
}

inline bool HasNul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// The bytes before the first NUL: what every string decoder starts from.
inline std::string_view BeforeNul(const platform::x11::RawProperty& p) {
    std::string_view all(static_cast<const char*>(p.data), p.bytes);
    return all.substr(0, all.find('\0'));
}

}  // namespace fuzz
