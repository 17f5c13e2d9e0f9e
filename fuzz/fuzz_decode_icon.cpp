// _NET_WM_ICON as any client may set it: entries whose sizes lie, overflow
// or run past the data. Input: the wanted side, type index, format, then
// the property's bytes.
#include <cstring>

#include "fuzz_property.h"

using namespace platform::x11;

namespace {

struct Entry {
    uint32_t width, height;
    size_t firstPixel;  // item index
};

uint32_t Item(const RawProperty& p, size_t index) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p.data) + index * 4, 4);
    return v;
}

// The entries a reader can locate: each one's sides in range and its pixels
// inside the data; the first that is not ends the list.
std::vector<Entry> Locatable(const RawProperty& p) {
    std::vector<Entry> out;
    const size_t items = p.bytes / 4;
    size_t at = 0;
    while (items - at >= 2) {
        const uint32_t w = Item(p, at), h = Item(p, at + 1);
        if (w == 0 || h == 0 || w > kIconSideMax || h > kIconSideMax)
            break;
        if (uint64_t{w} * h > items - at - 2)
            break;
        out.push_back({w, h, at + 2});
        at += 2 + size_t{w} * h;
    }
    return out;
}

uint64_t Distance(uint32_t side, uint32_t want) {
    return side > want ? side - want : want - side;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint32_t want = in.Byte();
    const RawProperty p = fuzz::TakeProperty(in);

    const std::optional<IconPixels> icon = DecodeIcon(p, want);
    if (p.type != kAtomCardinal || p.format != 32) {
        FUZZ_CHECK(!icon);
        return 0;
    }
    const std::vector<Entry> entries = Locatable(p);
    FUZZ_CHECK(icon.has_value() == !entries.empty());
    if (!icon)
        return 0;
    FUZZ_CHECK(icon->width >= 1 && icon->width <= kIconSideMax);
    FUZZ_CHECK(icon->height >= 1 && icon->height <= kIconSideMax);
    FUZZ_CHECK(icon->pixels.size() == size_t{icon->width} * icon->height);

    // The icon is one of the entries, none of which is nearer the wanted size.
    const uint64_t got = Distance(icon->width, want) + Distance(icon->height, want);
    bool found = false;
    for (const Entry& e : entries) {
        FUZZ_CHECK(Distance(e.width, want) + Distance(e.height, want) >= got);
        if (e.width == icon->width && e.height == icon->height &&
            std::memcmp(static_cast<const uint8_t*>(p.data) + e.firstPixel * 4, icon->pixels.data(),
                        icon->pixels.size() * 4) == 0)
            found = true;
    }
    FUZZ_CHECK(found);
    return 0;
}
