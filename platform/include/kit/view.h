// BView: draws into its window's frame buffer and receives the pointer.
//
// Pixel rules: coordinates are floats, y down; a coordinate names the pixel
// it rounds to (halves round up). A BRect includes its edges, StrokeLine
// covers both end points with a one-pixel pen, FillRect covers its edges.
// DrawString starts at the left end of the baseline, in the high colour.
// After a hook returns the kit shows what changed.
#pragma once

#include <memory>
#include <string>

#include "kit/handler.h"
#include "kit/types.h"

class BBitmap;
class BMessage;
class BWindow;

namespace platform {
class TextFace;
class WindowCore;
}  // namespace platform

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    BWindow* Window() const { return window_; }
    BRect Bounds() const;
    BRect Frame() const { return frame_; }

    void SetViewColor(rgb_color color) { viewColor_ = color; }
    rgb_color ViewColor() const { return viewColor_; }
    void SetHighColor(rgb_color color) { high_ = color; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { high_ = {r, g, b, a}; }
    rgb_color HighColor() const { return high_; }
    void SetLowColor(rgb_color color) { low_ = color; }
    rgb_color LowColor() const { return low_; }

    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* text) const;

    void MovePenTo(BPoint point) {
        pen_ = point;
        penOwed_ = false;
    }
    void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
    BPoint PenLocation() const;

    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void DrawString(const char* text, BPoint baseline, escapement_delta* delta = nullptr);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint leftTop);
    void DrawBitmap(const BBitmap* bitmap, BPoint leftTop);
    void Sync();

    void Invalidate();
    void Invalidate(BRect rect);

    // Hooks, called on the window's thread.
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void FrameResized(float width, float height);

private:
    friend class BWindow;
    friend class platform::WindowCore;
    BWindow* window_ = nullptr;
    BRect frame_;
    uint32 resizingMode_;
    uint32 flags_;
    rgb_color viewColor_{255, 255, 255, 255};
    rgb_color high_{0, 0, 0, 255};
    rgb_color low_{255, 255, 255, 255};
    // A string drawn in a paint or wholly off the window is not measured:
    // the pen moves past it (penPending_ in penText_'s face) only when asked
    // where it is. The face stays held between strings.
    mutable BPoint pen_;
    mutable bool penOwed_ = false;
    mutable std::shared_ptr<const platform::TextFace> penText_;
    mutable std::string penPending_;
};
