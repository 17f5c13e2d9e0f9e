// BView's drawing calls: each draws at once into its window's frame buffer,
// shifted by the view's frame corner; a view without a window draws nothing.
// The window presents what changed after the hook returns. What falls wholly
// outside the buffer costs no more than a comparison: the painter clips
// before it loops, and a string there is not even laid out.
#include <cstring>
#include <string_view>

#include "kit/bitmap.h"
#include "kit/view.h"
#include "kit/window.h"
#include "painter.h"
#include "text.h"
#include "window_core.h"

namespace {

// At most this many bytes of a string are looked at: the font lays out no
// more, and a string without its NUL never gets walked to its end.
constexpr size_t kStringScan = platform::kMaxTextBytes + 1;

std::string_view Bounded(const char* text) {
    return std::string_view(text, strnlen(text, kStringScan));
}

bool IsSolidLow(const pattern& p) {
    return std::memcmp(p.data, B_SOLID_LOW.data, sizeof p.data) == 0;
}

}  // namespace

void BView::GetFontHeight(font_height* height) const {
    if (height)
        *height = platform::ViewFont()->Height();
}

float BView::StringWidth(const char* text) const {
    return text ? platform::ViewFont()->Width(Bounded(text)) : 0.0f;
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p) {
    if (!window_)
        return;
    platform::Painter painter(platform::WindowCore::Of(*window_).Buffer(), platform::PixelOf(frame_.left),
                              platform::PixelOf(frame_.top));
    painter.StrokeLine(start, end, platform::OpaqueArgb(IsSolidLow(p) ? low_ : high_));
}

void BView::FillRect(BRect rect, pattern p) {
    if (!window_)
        return;
    platform::Painter painter(platform::WindowCore::Of(*window_).Buffer(), platform::PixelOf(frame_.left),
                              platform::PixelOf(frame_.top));
    painter.FillRect(rect, platform::OpaqueArgb(IsSolidLow(p) ? low_ : high_));
}

BPoint BView::PenLocation() const {
    if (penText_) {
        pen_.x += penText_->Width(penPending_);
        penText_.reset();
    }
    return pen_;
}

void BView::DrawString(const char* text, BPoint baseline, escapement_delta*) {
    if (!text)
        return;
    std::shared_ptr<const platform::TextFace> face = platform::ViewFont();
    float advance;
    if (window_) {
        // The face takes buffer pixels: shift by the view's corner as drawn.
        const float x = baseline.x + float(platform::PixelOf(frame_.left));
        const float y = baseline.y + float(platform::PixelOf(frame_.top));
        platform::FrameBuffer& buffer = platform::WindowCore::Of(*window_).Buffer();
        if (!face->Reaches(buffer, x, y)) {
            pen_ = baseline;
            penPending_.assign(Bounded(text));
            penText_ = std::move(face);
            return;
        }
        advance = face->Draw(buffer, Bounded(text), x, y, platform::OpaqueArgb(high_));
    } else {
        advance = face->Width(Bounded(text));
    }
    pen_ = BPoint(baseline.x + advance, baseline.y);
    penText_.reset();
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint leftTop) {
    if (!bitmap || !window_)
        return;
    platform::Painter painter(platform::WindowCore::Of(*window_).Buffer(), platform::PixelOf(frame_.left),
                              platform::PixelOf(frame_.top));
    painter.DrawBitmap(*bitmap, leftTop);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint leftTop) {
    DrawBitmapAsync(bitmap, leftTop);
}

// Drawing is done by the time each call returns, so there is nothing to wait for.
void BView::Sync() {}
