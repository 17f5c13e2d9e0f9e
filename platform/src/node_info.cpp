// BNodeInfo::GetTrackerIcon: the desktop's icon for the application a
// reference stands for (by the team the roster put into it; a reference made
// by path has none), scaled and mapped to the palette, written into a square
// B_CMAP8 bitmap.
#include "kit/node_info.h"

#include <algorithm>

#include "desktop.h"
#include "icon_scale.h"
#include "kit/bitmap.h"
#include "team_refs.h"

status_t BNodeInfo::GetTrackerIcon(const entry_ref* ref, BBitmap* bitmap, icon_size size) {
    const int side = int(size);
    if (!ref || !bitmap || !bitmap->IsValid() || bitmap->ColorSpace() != B_CMAP8)
        return B_BAD_VALUE;
    if (side < 1 || side > platform::kMaxIconTargetSide || bitmap->Width() != side ||
        bitmap->Height() != side) {
        return B_BAD_VALUE;
    }
    const std::optional<int32_t> team = platform::TeamRefs::TeamOf(*ref);
    if (!team)
        return B_NAME_NOT_FOUND;
    const std::optional<platform::ArgbImage> image = platform::TheDesktop().Windows().IconFor(*team);
    if (!image)
        return B_NAME_NOT_FOUND;
    // An image that cannot be scaled is no icon at all; the bitmap stays as it was.
    const std::optional<std::vector<uint8_t>> indices = platform::IconToPalette(*image, side);
    if (!indices)
        return B_NAME_NOT_FOUND;
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    for (int row = 0; row < side; ++row) {
        std::copy_n(indices->begin() + size_t(row) * side, side, bits + size_t(row) * bitmap->BytesPerRow());
    }
    return B_OK;
}
