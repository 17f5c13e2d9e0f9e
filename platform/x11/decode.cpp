// Decoders of untrusted window properties: bounded reads, 64-bit size
// arithmetic, caps on everything kept.
#include "decode.h"

#include <cstdlib>
#include <cstring>

namespace platform::x11 {
namespace {

// Turns raw property bytes into checked values. Each decoder first compares type and format
// through Is, which also refuses null data, and only then reads items or text with the helpers
// here. Text is cut at a NUL and capped, and Latin-1 is widened to UTF-8. A value that fails its
// check comes back as nullopt, an empty list or, for window types, code 0. Nothing is kept between
// calls.
bool Is(const RawProperty& p, uint32_t type, uint8_t format) {
    return p.data != nullptr && p.type == type && p.format == format;
}

size_t Items32(const RawProperty& p) {
    return p.bytes / 4;
}

// Copies the bytes because the data may be unaligned. The index is not checked here: callers keep
// it below Items32.
uint32_t Item32(const RawProperty& p, size_t index) {
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(p.data) + index * 4, 4);
    return v;
}

// The bytes before the first NUL, at most `cap` of them.
std::string_view CutAtNul(const RawProperty& p, size_t cap) {
    const char* s = static_cast<const char*>(p.data);
    size_t n = p.bytes < cap ? p.bytes : cap;
    const void* nul = std::memchr(s, 0, n);
    if (nul)
        n = static_cast<size_t>(static_cast<const char*>(nul) - s);
    return {s, n};
}

// Bytes from 0x80 up become two: 0xE9 gives 0xC3 0xA9. The cap counts output bytes, and the loop
// stops before a character that would not fit whole.
void AppendLatin1(std::string& out, std::string_view in, size_t capBytes) {
    for (unsigned char c : in) {
        size_t need = c < 0x80 ? 1 : 2;
        if (out.size() + need > capBytes)
            break;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// Length of a prefix of `s` that ends on a UTF-8 character boundary: drops a
// lead byte and its continuation bytes left dangling by a cut.
size_t TrimPartialTail(const char* s, size_t n) {
    size_t i = n;
    int back = 0;
    // Steps back over continuation bytes (10xxxxxx) to reach the last lead byte; a UTF-8 character
    // has at most three of them.
    while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i == 0)
        return n;
    unsigned char lead = static_cast<unsigned char>(s[i - 1]);
    size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // With E2 82 left of the three-byte E2 82 AC, want is 3 and have is 2, so both bytes are
    // dropped. A complete last character stays.
    size_t have = static_cast<size_t>(back) + 1;
    if (want > 1 && have < want)
        return i - 1;
    return n;
}

}  // namespace

std::optional<IconPixels> DecodeIcon(const RawProperty& p, uint32_t want) {
    if (!Is(p, kAtomCardinal, 32))
        return std::nullopt;
    const uint64_t n = Items32(p);
    uint64_t pos = 0;
    uint64_t bestPos = 0;
    uint64_t bestScore = UINT64_MAX;
    uint32_t bestW = 0, bestH = 0;
    while (pos + 2 <= n) {
        const uint32_t w = Item32(p, pos);
        const uint32_t h = Item32(p, pos + 1);
        if (w == 0 || h == 0 || w > kIconSideMax || h > kIconSideMax)
            break;
        // Computed in 64 bits and compared with what is left after the two size words, so a false
        // size can neither overflow nor lead the copy past the data.
        const uint64_t area = uint64_t{w} * h;
        if (area > n - pos - 2)
            break;  // claims more pixels than the data holds
        // The sides are unsigned, so the smaller is taken from the larger to keep the distance
        // from wrapping.
        const uint64_t dw = w > want ? w - want : want - w;
        const uint64_t dh = h > want ? h - want : want - h;
        // Nearest first; among equals, the larger one scales down better.
        const uint64_t score = ((dw + dh) << 32) | (0xFFFFFFFFu - (w + h));
        // Distance sits in the high half, so it decides first. With want 16, entries of 8x8 and
        // 24x24 are both 16 away; the low half is smaller for the sum 48 than for 16, so 24x24
        // wins.
        if (score < bestScore) {
            bestScore = score;
            bestPos = pos;
            bestW = w;
            bestH = h;
        }
        pos += 2 + area;
    }
    if (bestScore == UINT64_MAX)
        return std::nullopt;
    IconPixels icon;
    icon.width = bestW;
    icon.height = bestH;
    icon.pixels.resize(size_t{bestW} * bestH);
    std::memcpy(icon.pixels.data(), static_cast<const unsigned char*>(p.data) + (bestPos + 2) * 4,
                icon.pixels.size() * 4);
    return icon;
}

std::optional<std::string> DecodeUtf8Title(const RawProperty& p, uint32_t utf8Atom) {
    if (utf8Atom == 0 || !Is(p, utf8Atom, 8))
        return std::nullopt;
    std::string_view text = CutAtNul(p, kTitleMaxBytes);
    size_t n = text.size();
    // Only a title cut by the cap can end in half a character through our doing. Without the trim,
    // the validity check below would reject the whole title.
    if (n == kTitleMaxBytes && p.bytes > kTitleMaxBytes)
        n = TrimPartialTail(text.data(), n);
    if (!IsValidUtf8(text.data(), n))
        return std::nullopt;
    return std::string(text.data(), n);
}

std::optional<std::string> DecodeLatin1Title(const RawProperty& p, uint32_t utf8Atom) {
    if (auto utf8 = DecodeUtf8Title(p, utf8Atom))
        return utf8;
    if (!Is(p, kAtomString, 8))
        return std::nullopt;
    std::string out;
    // The cap is given twice because conversion can double the length: the first bounds the input,
    // the second the result.
    AppendLatin1(out, CutAtNul(p, kTitleMaxBytes), kTitleMaxBytes);
    return out;
}

std::vector<uint32_t> DecodeAtomList(const RawProperty& p, size_t max) {
    std::vector<uint32_t> out;
    if (!Is(p, kAtomAtom, 32))
        return out;
    const size_t n = Items32(p) < max ? Items32(p) : max;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(Item32(p, i));
    return out;
}

std::vector<uint32_t> DecodeWindowList(const RawProperty& p) {
    std::vector<uint32_t> out;
    if (!Is(p, kAtomWindow, 32))
        return out;
    const size_t n = Items32(p) < kWindowListMax ? Items32(p) : kWindowListMax;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (uint32_t w = Item32(p, i))
            out.push_back(w);
    }
    return out;
}

std::optional<uint32_t> DecodeCardinal(const RawProperty& p) {
    if (!Is(p, kAtomCardinal, 32) || Items32(p) < 1)
        return std::nullopt;
    return Item32(p, 0);
}

std::optional<uint32_t> DecodeWindow(const RawProperty& p) {
    if (!Is(p, kAtomWindow, 32) || Items32(p) < 1)
        return std::nullopt;
    return Item32(p, 0);
}

std::optional<uint32_t> DecodeWmState(const RawProperty& p, uint32_t wmStateAtom) {
    if (wmStateAtom == 0 || !Is(p, wmStateAtom, 32) || Items32(p) < 1)
        return std::nullopt;
    const uint32_t state = Item32(p, 0);
    if (state != kWithdrawnState && state != kNormalState && state != kIconicState)
        return std::nullopt;
    return state;
}

std::optional<WmClass> DecodeWmClass(const RawProperty& p) {
    if (!Is(p, kAtomString, 8) || p.bytes == 0)
        return std::nullopt;
    const char* s = static_cast<const char*>(p.data);
    const void* nul = std::memchr(s, 0, p.bytes);
    const size_t first = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : p.bytes;
    WmClass out;
    AppendLatin1(out.instance, {s, first}, kClassMaxBytes);
    // For "xterm", NUL, "XTerm", NUL (12 bytes) first is 5, and the class is read from offset 6
    // with 6 bytes left. Without a NUL, first equals the length and the class stays empty.
    if (first + 1 < p.bytes) {
        RawProperty rest{s + first + 1, p.bytes - first - 1, p.type, p.format};
        AppendLatin1(out.className, CutAtNul(rest, p.bytes), kClassMaxBytes);
    }
    return out;
}

std::optional<std::string> DecodeClientMachine(const RawProperty& p) {
    if (!Is(p, kAtomString, 8))
        return std::nullopt;
    std::string_view name = CutAtNul(p, p.bytes);
    // A name that is too long is refused, not cut, since a shortened host name could match another
    // host.
    if (name.empty() || name.size() > kMachineMaxBytes)
        return std::nullopt;
    return std::string(name);
}

std::optional<double> DecodeXftDpi(const RawProperty& p) {
    if (!Is(p, kAtomString, 8))
        return std::nullopt;
    std::string_view all = CutAtNul(p, p.bytes);
    constexpr std::string_view kKey = "Xft.dpi:";
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(at, end - at);
        at = end + 1;
        // The key must start the line. The first line that has it decides: a bad value there ends
        // the search with nothing.
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        // The copy gives strtod a terminated string; a string_view into the property has no NUL of
        // its own at the line's end.
        std::string value(line.substr(kKey.size(), 32));
        const char* begin = value.c_str();
        while (*begin == ' ' || *begin == '\t')
            ++begin;
        char* stop = nullptr;
        const double dpi = std::strtod(begin, &stop);
        if (stop == begin)
            return std::nullopt;
        while (*stop == ' ' || *stop == '\t' || *stop == '\r')
            ++stop;
        // Trailing text such as "96 dpi" is refused. The range test is written as a negation so
        // that NaN fails it too.
        if (*stop != '\0' || !(dpi >= 1.0 && dpi <= 2000.0))
            return std::nullopt;
        return dpi;
    }
    return std::nullopt;
}

uint32_t WindowTypeCode(const std::vector<uint32_t>& types, const WindowTypeAtoms& known) {
    for (uint32_t t : types) {
        // Known atoms default to 0, so a zero in the client's list would otherwise match one that
        // was never filled in.
        if (t == 0)
            continue;
        if (t == known.normal)
            return 0;
        if (t == known.dialog)
            return 1026;
        for (size_t i = 0; i < known.others.size(); ++i) {
            if (t == known.others[i])
                return static_cast<uint32_t>(1 + i);
        }
    }
    return 0;
}

}  // namespace platform::x11
