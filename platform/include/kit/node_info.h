// BNodeInfo: what the file browser knows about a file; here, its icon.
#pragma once

#include "kit/types.h"

class BBitmap;

class BNodeInfo {
public:
    // Writes the icon of the file `ref` names, scaled to `size`, into
    // `bitmap` (B_CMAP8, size x size). Leaves the bitmap as it was and
    // returns an error when there is no icon or the bitmap does not fit.
    static status_t GetTrackerIcon(const entry_ref* ref, BBitmap* bitmap, icon_size size = B_MINI_ICON);
};
