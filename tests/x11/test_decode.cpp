// Hostile and ordinary cases for the X11 property decoders: what a client
// can set on its windows must decode to a safe value or to nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "decode.h"

namespace platform::x11 {
namespace {

// The title decoders take the UTF8_STRING atom as an argument, because the server numbers it at
// run time. This value and kWmState must differ from each other and from the predefined atoms the
// cases use, or a case of the wrong type would pass as the right one.
constexpr uint32_t kUtf8 = 300;  // a stand-in for the interned UTF8_STRING
constexpr uint32_t kWmState = 301;

// A property value that owns its bytes.
struct Prop {
    std::vector<unsigned char> bytes;
    uint32_t type = 0;
    uint8_t format = 0;
    // Hands the decoder a pointer into bytes, so the Prop must outlive the RawProperty. An empty
    // vector may give a null data(); the static byte supplies a real address to go with length 0.
    RawProperty Raw() const {
        static const unsigned char kNone = 0;
        return {bytes.empty() ? &kNone : bytes.data(), bytes.size(), type, format};
    }
};

// Takes a std::string so that bytes after a NUL survive. Cases with an inner NUL must build it
// with an explicit length, since a plain literal would end at the first NUL.
Prop Text(std::string s, uint32_t type = kAtomString) {
    return {std::vector<unsigned char>(s.begin(), s.end()), type, 8};
}

// Stores four bytes per item in host order whatever the format says. A format of 8 or 16 therefore
// changes only what the property claims, and a wrong-format case differs from a good one in that
// field alone.
Prop Items(std::vector<uint32_t> v, uint32_t type = kAtomCardinal, uint8_t format = 32) {
    Prop p{std::vector<unsigned char>(v.size() * 4), type, format};
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!v.empty())
        std::memcpy(p.bytes.data(), v.data(), v.size() * 4);
    return p;
}

// Builds one icon as the property stores it: width, height, then the pixels row by row.
// IconEntry(2, 2, 5) gives {2, 2, 5, 5, 5, 5}. The product is widened to size_t first, so that it
// is not computed in 32 bits.
std::vector<uint32_t> IconEntry(uint32_t w, uint32_t h, uint32_t fill) {
    std::vector<uint32_t> v{w, h};
    v.resize(2 + size_t{w} * h, fill);
    return v;
}

// Joins entries end to end, the way one _NET_WM_ICON value carries several sizes; the next header
// is found only by stepping over the pixels of the entry before it.
std::vector<uint32_t> Concat(std::vector<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- _NET_WM_ICON

struct IconCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
    // instead of a dump of the struct's bytes.
    friend void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }
    Prop prop;
    std::optional<uint32_t> width;  // of the entry picked; nullopt: rejected
    uint32_t height = 0;
    uint32_t fill = 0;  // the picked entry's pixel value
};

class IconDecode : public testing::TestWithParam<IconCase> {};

// A case without a width expects no icon, and its height and fill are not looked at. For the
// others the pixel count is asserted before the loop, and the loop's own ASSERT stops at the first
// wrong pixel instead of reporting hundreds.
TEST_P(IconDecode, PicksTheSafeNearestEntryOrNothing) {
    const IconCase& c = GetParam();
    std::optional<IconPixels> icon = DecodeIcon(c.prop.Raw());
    if (!c.width) {
        EXPECT_FALSE(icon.has_value());
        return;
    }
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, *c.width);
    EXPECT_EQ(icon->height, c.height);
    ASSERT_EQ(icon->pixels.size(), size_t{icon->width} * icon->height);
    for (uint32_t px : icon->pixels)
        ASSERT_EQ(px, c.fill);
}

// The expected picks are the entries nearest to 16 pixels. Where a value has several entries, each
// has its own fill, so the pixels show which one was taken even if the size were reported wrongly.
std::vector<IconCase> IconCases() {
    std::vector<IconCase> cases;
    cases.push_back({"single_16", Items(IconEntry(16, 16, 0xFF112233)), 16, 16, 0xFF112233});
    cases.push_back({"nearest_of_three",
                     Items(Concat({IconEntry(48, 48, 1), IconEntry(16, 16, 2), IconEntry(32, 32, 3)})), 16,
                     16, 2});
    // 14 and 18 are both 2 away from 16, so only the tie rule decides between them.
    cases.push_back(
        {"tie_prefers_larger", Items(Concat({IconEntry(14, 14, 1), IconEntry(18, 18, 2)})), 18, 18, 2});
    cases.push_back({"non_square", Items(IconEntry(20, 10, 7)), 20, 10, 7});
    cases.push_back({"wrong_type", Items(IconEntry(16, 16, 1), kAtomAtom), std::nullopt});
    cases.push_back({"wrong_format", Items(IconEntry(16, 16, 1), kAtomCardinal, 8), std::nullopt});
    cases.push_back({"empty", Items({}), std::nullopt});
    cases.push_back({"only_width", Items({16}), std::nullopt});
    cases.push_back({"header_only", Items({16, 16}), std::nullopt});
    {
        // The entry is 2 + 256 words; without the last one, 255 pixels stand behind a claim of
        // 256.
        auto v = IconEntry(16, 16, 1);
        v.pop_back();
        cases.push_back({"truncated_by_one_pixel", Items(v), std::nullopt});
    }
    {
        // 24 bytes become 23, which is five whole words: the header and three of the four pixels
        // it claims.
        Prop p = Items(IconEntry(2, 2, 5));
        p.bytes.resize(p.bytes.size() - 1);  // a trailing partial item
        cases.push_back({"partial_trailing_item", p, std::nullopt});
    }
    // A sound 16 x 16 entry follows the zero-width header, yet nothing is expected: a bad header
    // ends the reading and is not skipped in search of a later entry.
    cases.push_back({"zero_width", Items(Concat({{0, 16}, IconEntry(16, 16, 1)})), std::nullopt});
    cases.push_back({"zero_height", Items({16, 0, 1, 2, 3}), std::nullopt});
    // 0xFFFFFFFF * 2 wraps to 0xFFFFFFFE in 32 bits; the claim must still be refused.
    cases.push_back({"width_ffffffff_height_2", Items({0xFFFFFFFFu, 2, 1, 2, 3, 4}), std::nullopt});
    // 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits; a 32-bit check would find that the claim
    // fits the two words present.
    cases.push_back({"wrapping_product", Items({0x10000, 0x10000, 1, 2}), std::nullopt});
    // A 64 MiB claim (4096 x 4096 x 4 bytes) over a few bytes of data.
    cases.push_back({"claimed_64_mib", Items({4096, 4096, 1, 2, 3}), std::nullopt});
    // All the pixels claimed are there, so only the limit on the side can refuse this one. The
    // next case shows that the limit itself is still allowed.
    cases.push_back({"above_side_cap", Items(IconEntry(kIconSideMax + 1, 1, 9)), std::nullopt});
    cases.push_back({"at_side_cap", Items(IconEntry(kIconSideMax, 2, 9)), kIconSideMax, 2, 9});
    // The second header claims 256 pixels and has two. What was read before a bad entry is kept,
    // so the 32 x 32 icon is still the answer.
    cases.push_back(
        {"good_then_lying_entry", Items(Concat({IconEntry(32, 32, 4), {16, 16, 1, 1}})), 32, 32, 4});
    cases.push_back({"good_then_garbage_words", Items(Concat({IconEntry(24, 24, 6), {7}})), 24, 24, 6});
    return cases;
}

// The case names become part of the test names, so they must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IconDecode, testing::ValuesIn(IconCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconDecodeBounds, ClaimedSixtyFourMebibytesOverRealDataIsReadOnlyWithinTheData) {
    // Real data of 1 MiB behind a claim of 64 MiB: rejected without reading past the end.
    std::vector<uint32_t> v{4096, 4096};
    v.resize(2 + 256 * 1024, 0xFFFFFFFF);
    // The temporary Prop lives until the end of the full expression, so the pointer from Raw() is
    // valid throughout the decoder's call.
    EXPECT_FALSE(DecodeIcon(Items(v).Raw()).has_value());
}

// ---- titles

struct TitleCase {
    const char* name;
    friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
    Prop prop;
    std::optional<std::string> utf8;    // DecodeUtf8Title
    // DecodeLatin1Title also takes a value of type UTF8_STRING and then returns its text
    // unchanged, without encoding it a second time; that is why the utf8 cases expect the same
    // result in both columns.
    std::optional<std::string> latin1;  // DecodeLatin1Title
};

class TitleDecode : public testing::TestWithParam<TitleCase> {};

// Each property goes through both decoders. Besides the expected text, the loop holds every title
// returned to the common rules: valid UTF-8, no longer than kTitleMaxBytes in bytes, and no NUL
// inside.
TEST_P(TitleDecode, GivesValidUtf8OrNothing) {
    const TitleCase& c = GetParam();
    const auto utf8 = DecodeUtf8Title(c.prop.Raw(), kUtf8);
    const auto latin1 = DecodeLatin1Title(c.prop.Raw(), kUtf8);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(latin1, c.latin1);
    for (const auto* t : {&utf8, &latin1}) {
        if (!t->has_value())
            continue;
        EXPECT_TRUE(IsValidUtf8((*t)->data(), (*t)->size()));
        EXPECT_LE((*t)->size(), kTitleMaxBytes);
        EXPECT_EQ((*t)->find('\0'), std::string::npos);
    }
}

std::vector<TitleCase> TitleCases() {
    const std::string big(1 << 20, 'a');
    const std::string euro = "\xE2\x82\xAC";
    // Three-byte characters do not divide the cap evenly: 1365 of them are 4095 bytes, and a plain
    // cut at 4096 would leave the first byte of another. The expected title is thus one byte short
    // of the cap.
    std::string euros;
    while (euros.size() < (1 << 20))
        euros += euro;
    // 4096 / 3 = 1365 whole euro signs fit the cap.
    std::string cappedEuros;
    for (int i = 0; i < 1365; ++i)
        cappedEuros += euro;
    // Latin-1 0xE9 becomes two bytes: 2048 of them fill the cap exactly.
    const std::string eacute(3000, '\xE9');
    std::string cappedEacute;
    for (int i = 0; i < 2048; ++i)
        cappedEacute += "\xC3\xA9";

    // Malformed UTF-8 refuses the whole title instead of being repaired: C0 AF is an overlong
    // slash, ED A0 80 is U+D800 and F4 90 80 80 is U+110000. A NUL merely ends the text, so a
    // leading one gives an empty title, which is distinct from no title. The literal after \xFF is
    // split because "b" would otherwise be read as another hex digit.
    return {
        {"utf8_plain", Text("Caf\xC3\xA9 \xF0\x9F\x98\x80", kUtf8), "Caf\xC3\xA9 \xF0\x9F\x98\x80",
         "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"utf8_empty", Text("", kUtf8), "", ""},
        {"utf8_invalid_byte",
         Text("a\xFF"
              "b",
              kUtf8),
         std::nullopt, std::nullopt},
        {"utf8_overlong", Text("\xC0\xAF", kUtf8), std::nullopt, std::nullopt},
        {"utf8_surrogate", Text("\xED\xA0\x80", kUtf8), std::nullopt, std::nullopt},
        {"utf8_above_max", Text("\xF4\x90\x80\x80", kUtf8), std::nullopt, std::nullopt},
        {"utf8_truncated_sequence", Text("ab\xE2\x82", kUtf8), std::nullopt, std::nullopt},
        {"utf8_inner_nul", Text(std::string("left\0right", 10), kUtf8), "left", "left"},
        {"utf8_leading_nul", Text(std::string("\0tail", 5), kUtf8), "", ""},
        {"utf8_megabyte", Text(big, kUtf8), big.substr(0, kTitleMaxBytes), big.substr(0, kTitleMaxBytes)},
        {"utf8_megabyte_cut_on_boundary", Text(euros, kUtf8), cappedEuros, cappedEuros},
        {"utf8_wrong_format", Items({0x41414141}, kUtf8, 32), std::nullopt, std::nullopt},
        {"latin1_plain", Text("xterm"), std::nullopt, "xterm"},
        {"latin1_high_bytes", Text("Caf\xE9 \xFF"), std::nullopt, "Caf\xC3\xA9 \xC3\xBF"},
        {"latin1_inner_nul", Text(std::string("ab\0cd", 5)), std::nullopt, "ab"},
        {"latin1_megabyte", Text(big), std::nullopt, big.substr(0, kTitleMaxBytes)},
        {"latin1_expansion_capped", Text(eacute), std::nullopt, cappedEacute},
        {"latin1_wrong_format", Items({0x41414141}, kAtomString, 32), std::nullopt, std::nullopt},
        {"wrong_type", Text("abc", kAtomCardinal), std::nullopt, std::nullopt},
        {"absent", Prop{{}, 0, 0}, std::nullopt, std::nullopt},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleDecode, testing::ValuesIn(TitleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- lists of atoms and windows

struct ListCase {
    const char* name;
    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
    Prop prop;
    std::vector<uint32_t> atoms;    // DecodeAtomList
    std::vector<uint32_t> windows;  // DecodeWindowList
};

class ListDecode : public testing::TestWithParam<ListCase> {};

// Both decoders return a plain vector, so a wrong type, a wrong format and an absent property all
// look like an empty list. Each property is given to both, which shows that neither accepts the
// other's type.
TEST_P(ListDecode, KeepsWholeItemsOfTheRightType) {
    const ListCase& c = GetParam();
    EXPECT_EQ(DecodeAtomList(c.prop.Raw()), c.atoms);
    EXPECT_EQ(DecodeWindowList(c.prop.Raw()), c.windows);
}

std::vector<ListCase> ListCases() {
    // More items than the 64 expected back. The values run from 1000 to 1099, so the result also
    // shows that the first ones are kept, in order: 1000 to 1063.
    std::vector<uint32_t> many(100);
    for (uint32_t i = 0; i < 100; ++i)
        many[i] = 1000 + i;
    Prop partial = Items({7, 8}, kAtomAtom);
    // Six of eight bytes leave one whole item and half of the second. Unlike an icon, a list keeps
    // its whole items and drops the rest.
    partial.bytes.resize(6);
    Prop partialWin = Items({0x400001, 0x400002}, kAtomWindow);
    partialWin.bytes.resize(7);
    return {
        {"atoms", Items({5, 9, 12}, kAtomAtom), {5, 9, 12}, {}},
        {"atoms_capped", Items(many, kAtomAtom), std::vector<uint32_t>(many.begin(), many.begin() + 64), {}},
        {"atoms_partial_item", partial, {7}, {}},
        {"atoms_wrong_format", Items({5, 9}, kAtomAtom, 8), {}, {}},
        {"windows", Items({0x400001, 0x600003}, kAtomWindow), {}, {0x400001, 0x600003}},
        {"windows_zero_dropped", Items({0, 0x400001, 0}, kAtomWindow), {}, {0x400001}},
        {"windows_partial_item", partialWin, {}, {0x400001}},
        {"windows_as_cardinal", Items({0x400001}, kAtomCardinal), {}, {}},
        {"empty", Items({}, kAtomWindow), {}, {}},
        {"absent", Prop{{}, 0, 0}, {}, {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ListDecode, testing::ValuesIn(ListCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListDecodeBounds, LongWindowListIsCappedNotRefused) {
    // The same id fills the whole list, so the expected size also shows that duplicates are kept.
    std::vector<uint32_t> v(kWindowListMax + 10, 0x400001);
    EXPECT_EQ(DecodeWindowList(Items(v, kAtomWindow).Raw()).size(), kWindowListMax);
}

// ---- single values: cardinals, windows, WM_STATE

struct ValueCase {
    const char* name;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
    Prop prop;
    std::optional<uint32_t> cardinal;
    std::optional<uint32_t> window;
    std::optional<uint32_t> wmState;
};

class ValueDecode : public testing::TestWithParam<ValueCase> {};

// Each property goes through all three decoders, so a value of one kind must also be refused by
// the other two. Items after the first are ignored.
TEST_P(ValueDecode, TakesTheFirstItemOfTheRightKind) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(DecodeCardinal(c.prop.Raw()), c.cardinal);
    EXPECT_EQ(DecodeWindow(c.prop.Raw()), c.window);
    EXPECT_EQ(DecodeWmState(c.prop.Raw(), kWmState), c.wmState);
}

std::vector<ValueCase> ValueCases() {
    // Three bytes are less than one 32-bit item, so there is no value, not a partial one.
    Prop shortCard = Items({1234});
    shortCard.bytes.resize(3);
    // In pid_as_string the text is exactly four bytes long, so its length cannot be the ground for
    // refusal. For WM_STATE only 0, 1 and 3 are states; 2 and 0xFFFFFFFF give nothing instead of
    // being passed on as numbers.
    return {
        {"pid", Items({1234}), 1234u, std::nullopt, std::nullopt},
        {"pid_extra_items", Items({1234, 99, 98}), 1234u, std::nullopt, std::nullopt},
        {"pid_truncated", shortCard, std::nullopt, std::nullopt, std::nullopt},
        {"pid_as_string", Text("1234"), std::nullopt, std::nullopt, std::nullopt},
        {"cardinal_format_16", Items({1234}, kAtomCardinal, 16), std::nullopt, std::nullopt, std::nullopt},
        {"empty_cardinal", Items({}), std::nullopt, std::nullopt, std::nullopt},
        {"active_window", Items({0x400001}, kAtomWindow), std::nullopt, 0x400001u, std::nullopt},
        {"wm_state_normal", Items({1, 0}, kWmState), std::nullopt, std::nullopt, kNormalState},
        {"wm_state_iconic", Items({3, 0}, kWmState), std::nullopt, std::nullopt, kIconicState},
        {"wm_state_withdrawn", Items({0}, kWmState), std::nullopt, std::nullopt, kWithdrawnState},
        {"wm_state_unknown_value", Items({2, 0}, kWmState), std::nullopt, std::nullopt, std::nullopt},
        {"wm_state_huge_value", Items({0xFFFFFFFF}, kWmState), std::nullopt, std::nullopt, std::nullopt},
        {"wm_state_as_cardinal", Items({1, 0}), 1u, std::nullopt, std::nullopt},
        {"wm_state_empty", Items({}, kWmState), std::nullopt, std::nullopt, std::nullopt},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueDecode, testing::ValuesIn(ValueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- WM_CLASS and WM_CLIENT_MACHINE

struct ClassCase {
    const char* name;
    friend void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }
    Prop prop;
    std::optional<std::string> instance;
    // Compared only when an instance is expected; in the cases that expect no class at all, the
    // empty string here is not read.
    std::string className;
    std::optional<std::string> machine;
};

class ClassDecode : public testing::TestWithParam<ClassCase> {};

// Whether there is a value is asserted first, since both optionals are dereferenced after it. The
// same property is also read as a machine name, which is the text up to the first NUL.
TEST_P(ClassDecode, SplitsAtNulAndCaps) {
    const ClassCase& c = GetParam();
    auto cls = DecodeWmClass(c.prop.Raw());
    ASSERT_EQ(cls.has_value(), c.instance.has_value());
    if (cls) {
        EXPECT_EQ(cls->instance, *c.instance);
        EXPECT_EQ(cls->className, c.className);
        EXPECT_TRUE(IsValidUtf8(cls->className.data(), cls->className.size()));
    }
    EXPECT_EQ(DecodeClientMachine(c.prop.Raw()), c.machine);
}

std::vector<ClassCase> ClassCases() {
    // Over the limit for both decoders, which treat it differently: each part of the class is cut
    // to kClassMaxBytes on its own, while the machine name is refused whole.
    const std::string longName(5000, 'x');
    return {
        {"both_parts", Text(std::string("xterm\0XTerm\0", 12)), "xterm", "XTerm", "xterm"},
        {"no_final_nul", Text(std::string("xlogo\0XLogo", 11)), "xlogo", "XLogo", "xlogo"},
        {"instance_only", Text("lonely"), "lonely", "", "lonely"},
        {"extra_parts", Text(std::string("a\0B\0c\0", 6)), "a", "B", "a"},
        {"latin1_class", Text(std::string("a\0Caf\xE9", 6)), "a", "Caf\xC3\xA9", "a"},
        {"huge_parts", Text(longName + std::string(1, '\0') + longName), longName.substr(0, kClassMaxBytes),
         longName.substr(0, kClassMaxBytes), std::nullopt},
        {"empty", Text(""), std::nullopt, "", std::nullopt},
        {"leading_nul", Text(std::string("\0host", 5)), "", "host", std::nullopt},
        {"wrong_type", Text("xterm", kUtf8), std::nullopt, "", std::nullopt},
        {"wrong_format", Items({0x41414141}, kAtomString), std::nullopt, "", std::nullopt},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassDecode, testing::ValuesIn(ClassCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Xft.dpi

struct DpiCase {
    const char* name;
    friend void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }
    Prop prop;
    std::optional<double> dpi;
};

class DpiDecode : public testing::TestWithParam<DpiCase> {};

// Exact comparison of doubles is sound here because 120 and 96.5 both have an exact binary form.
TEST_P(DpiDecode, ReadsOnlyAPlainNumber) {
    EXPECT_EQ(DecodeXftDpi(GetParam().prop.Raw()), GetParam().dpi);
}

// The number must fill the rest of its line, which rules out 96px, and the key must start its
// line, which rules out XXft.dpi although it contains the key. Zero, 1e300 and nan are all forms
// that strtod accepts, so they must be refused by value; NaN fails every ordered comparison, so a
// check for too small or too large alone would let it through.
std::vector<DpiCase> DpiCases() {
    return {
        {"plain", Text("Xft.antialias:\t1\nXft.dpi:\t120\n"), 120.0},
        {"fraction_no_newline", Text("Xft.dpi: 96.5"), 96.5},
        {"missing", Text("Xft.antialias:\t1\n"), std::nullopt},
        {"garbage", Text("Xft.dpi:\tlots\n"), std::nullopt},
        {"trailing_junk", Text("Xft.dpi:\t96px\n"), std::nullopt},
        {"zero", Text("Xft.dpi:\t0\n"), std::nullopt},
        {"absurd", Text("Xft.dpi:\t1e300\n"), std::nullopt},
        {"nan", Text("Xft.dpi:\tnan\n"), std::nullopt},
        {"other_key_prefix", Text("XXft.dpi:\t200\n"), std::nullopt},
        {"wrong_type", Text("Xft.dpi:\t120\n", kUtf8), std::nullopt},
        {"empty", Text(""), std::nullopt},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, DpiDecode, testing::ValuesIn(DpiCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- window types

TEST(WindowTypeCode, FirstKnownTypeDecides) {
    // Atom 10 gives code 0, atom 11 gives 1026, and an atom of the inner list gives its position
    // plus one: 12 gives 1 and 13 gives 2.
    const WindowTypeAtoms known{10, 11, {12, 13}};
    struct Case {
        std::vector<uint32_t> types;
        uint32_t code;
    };
    // Unknown atoms are passed over, so {99, 11} gives 1026, and a list with no known atom gives
    // 0. The client's order decides between known ones: {11, 10} gives 1026 and {12, 11} gives 1.
    const std::vector<Case> cases{
        {{}, 0},          {{10}, 0},        {{11}, 1026},  {{12}, 1},    {{13}, 2},
        {{99, 11}, 1026}, {{11, 10}, 1026}, {{99, 98}, 0}, {{0, 12}, 1}, {{12, 11}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTypeCode(c.types, known), c.code) << c.types.size();
}

}  // namespace
}  // namespace platform::x11
