// Window titles as clients set them: _NET_WM_NAME (UTF-8) and WM_NAME
// (Latin-1, or UTF-8 by mistake), with invalid sequences, NULs and sizes
// past the cap. Input: type index, format, then the title's bytes.
#include "fuzz_property.h"

using namespace platform::x11;

namespace {

// Latin-1 back from the UTF-8 the decoder made of it, or false if it is not
// such a conversion.
bool FromLatin1Utf8(std::string_view utf8, std::string& latin1) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1.push_back(char(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            const unsigned char next = static_cast<unsigned char>(utf8[++i]);
            if ((next & 0xC0) != 0x80)
                return false;
            latin1.push_back(char((c & 0x03) << 6 | (next & 0x3F)));
        } else {
            return false;
        }
    }
    return true;
}

void CheckUtf8Title(const RawProperty& p, const std::optional<std::string>& title) {
    if (p.type != fuzz::kUtf8StringAtom || p.format != 8) {
        FUZZ_CHECK(!title);
        return;
    }
    const std::string_view text = fuzz::BeforeNul(p);
    if (title) {
        FUZZ_CHECK(fuzz::ValidUtf8(*title));
        FUZZ_CHECK(title->size() <= kTitleMaxBytes);
        FUZZ_CHECK(text.substr(0, title->size()) == *title);
    }
    // A valid title is kept: whole when it fits, otherwise cut by less than
    // one character.
    if (fuzz::ValidUtf8(text)) {
        FUZZ_CHECK(title.has_value());
        if (text.size() <= kTitleMaxBytes)
            FUZZ_CHECK(title->size() == text.size());
        else
            FUZZ_CHECK(title->size() + 4 > kTitleMaxBytes);
    }
}

void CheckLatin1Title(const RawProperty& p, const std::optional<std::string>& title) {
    if (p.format != 8 || (p.type != kAtomString && p.type != fuzz::kUtf8StringAtom)) {
        FUZZ_CHECK(!title);
        return;
    }
    if (p.type == fuzz::kUtf8StringAtom) {
        FUZZ_CHECK(title == DecodeUtf8Title(p, fuzz::kUtf8StringAtom));
        return;
    }
    FUZZ_CHECK(title.has_value());
    FUZZ_CHECK(fuzz::ValidUtf8(*title));
    FUZZ_CHECK(title->size() <= kTitleMaxBytes);
    // A prefix of the Latin-1 text, cut only where the next character would
    // pass the cap.
    std::string latin1;
    FUZZ_CHECK(FromLatin1Utf8(*title, latin1));
    const std::string_view text = fuzz::BeforeNul(p);
    FUZZ_CHECK(text.substr(0, latin1.size()) == latin1);
    if (latin1.size() < text.size())
        FUZZ_CHECK(title->size() + 2 > kTitleMaxBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const RawProperty p = fuzz::TakeProperty(in);
    CheckUtf8Title(p, DecodeUtf8Title(p, fuzz::kUtf8StringAtom));
    CheckLatin1Title(p, DecodeLatin1Title(p, fuzz::kUtf8StringAtom));

    // The validator agrees with glib's wherever glib has an opinion (glib
    // also refuses NUL, which a title never holds past the cut).
    const std::string_view all(static_cast<const char*>(p.data), p.bytes);
    if (!fuzz::HasNul(all))
        FUZZ_CHECK(IsValidUtf8(all.data(), all.size()) == fuzz::ValidUtf8(all));
    return 0;
}
