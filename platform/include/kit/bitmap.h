// BBitmap: an off-screen image. B_CMAP8 bitmaps hold one index a pixel into
// the kit's 256-colour palette, in which B_TRANSPARENT_MAGIC_CMAP8 means
// "draw nothing here". A new bitmap is all transparent.
#pragma once

#include <vector>

#include "kit/types.h"

inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

class BBitmap {
public:
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false, bool needsContiguous = false);
    BBitmap(const BBitmap& other);
    BBitmap& operator=(const BBitmap& other) = default;
    virtual ~BBitmap();

    BRect Bounds() const { return bounds_; }
    color_space ColorSpace() const { return space_; }
    int32 BytesPerRow() const { return bytesPerRow_; }
    int32 BitsLength() const { return static_cast<int32>(bits_.size()); }
    void* Bits() { return bits_.data(); }
    const void* Bits() const { return bits_.data(); }
    bool IsValid() const { return !bits_.empty(); }
    int32 Width() const { return width_; }    // in pixels
    int32 Height() const { return height_; }  // in pixels

private:
    BRect bounds_;
    color_space space_;
    int32 width_ = 0;
    int32 height_ = 0;
    int32 bytesPerRow_ = 0;
    std::vector<uint8> bits_;
};
