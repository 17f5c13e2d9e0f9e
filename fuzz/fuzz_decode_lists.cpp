// The 32-bit item properties: atom lists (window type and state), window
// lists, cardinals, single windows and WM_STATE, and the window-type code
// made from a type list. Input: the atom list's cap, type index, format,
// then the items.
#include <algorithm>
#include <cstring>

#include "fuzz_property.h"

using namespace platform::x11;

namespace {

std::vector<uint32_t> Items(const RawProperty& p) {
    std::vector<uint32_t> out(p.bytes / 4);
    if (!out.empty())
        std::memcpy(out.data(), p.data, out.size() * 4);
    return out;
}

bool Is32(const RawProperty& p, uint32_t type) {
    return p.type == type && p.format == 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const size_t atomCap = in.Byte();
    const RawProperty p = fuzz::TakeProperty(in);
    const std::vector<uint32_t> items = Items(p);

    const std::vector<uint32_t> atoms = DecodeAtomList(p, atomCap);
    if (Is32(p, kAtomAtom)) {
        const size_t kept = std::min(items.size(), atomCap);
        FUZZ_CHECK(atoms == std::vector<uint32_t>(items.begin(), items.begin() + kept));
    } else {
        FUZZ_CHECK(atoms.empty());
    }

    const std::vector<uint32_t> windows = DecodeWindowList(p);
    if (Is32(p, kAtomWindow)) {
        std::vector<uint32_t> nonZero;
        for (size_t i = 0; i < items.size() && i < kWindowListMax; ++i) {
            if (items[i] != 0)
                nonZero.push_back(items[i]);
        }
        FUZZ_CHECK(windows == nonZero);
    } else {
        FUZZ_CHECK(windows.empty());
    }

    const std::optional<uint32_t> first = items.empty() ? std::nullopt : std::optional(items[0]);
    FUZZ_CHECK(DecodeCardinal(p) == (Is32(p, kAtomCardinal) ? first : std::nullopt));
    FUZZ_CHECK(DecodeWindow(p) == (Is32(p, kAtomWindow) ? first : std::nullopt));

    const std::optional<uint32_t> state = DecodeWmState(p, fuzz::kWmStateAtom);
    if (Is32(p, fuzz::kWmStateAtom) && first &&
        (*first == kWithdrawnState || *first == kNormalState || *first == kIconicState))
        FUZZ_CHECK(state == first);
    else
        FUZZ_CHECK(!state);

    // The type code: 0 for normal or none, 1026 for a dialog, otherwise one
    // more than the index of the known type that decided it.
    WindowTypeAtoms known;
    known.normal = 0x100;
    known.dialog = 0x101;
    known.others = {0x102, 0x103, 0x104, 0x105};
    const uint32_t code = WindowTypeCode(atoms, known);
    FUZZ_CHECK(code == 0 || code == 1026 || (code >= 1 && code <= known.others.size()));
    if (code >= 1 && code <= known.others.size())
        FUZZ_CHECK(std::find(atoms.begin(), atoms.end(), known.others[code - 1]) != atoms.end());
    if (code == 1026)
        FUZZ_CHECK(std::find(atoms.begin(), atoms.end(), known.dialog) != atoms.end());
    return 0;
}
