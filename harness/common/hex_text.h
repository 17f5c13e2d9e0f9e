// Bytes as the harness's programs pass them in their command lines: two hex
// digits a byte and "-" for none, so that any bytes (spaces, newlines, NULs,
// invalid UTF-8) pass as one word. The sessions and the Wayland programs they
// drive (wl_client, toplevel_compositor) share it.
#pragma once

#include <string>

namespace trelin_test {

inline std::string HexText(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "-" : out;
}

// The bytes of an even run of hex digits (a last odd digit is dropped).
inline std::string FromHexText(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace trelin_test
