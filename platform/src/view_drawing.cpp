// BView's drawing calls into its window's frame buffer, shifted by the view's
// frame corner; a view without a window draws nothing. Inside the window's
// paint they are recorded and drawn when the hook returns, over the rows
// they change (paint_record.h); anywhere else each draws at once. The
// window presents what changed after the hook returns. What falls wholly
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
    platform::WindowCore& core = platform::WindowCore::Of(*window_);
    const uint32_t argb = platform::OpaqueArgb(IsSolidLow(p) ? low_ : high_);
    const int x = platform::PixelOf(frame_.left), y = platform::PixelOf(frame_.top);
    if (core.Record().Recording()) {
        core.Record().StrokeLine(start, end, argb, x, y);
        return;
    }
    platform::Painter(core.Buffer(), x, y).StrokeLine(start, end, argb);
    core.Record().Forget();
}

void BView::FillRect(BRect rect, pattern p) {
    if (!window_)
        return;
    platform::WindowCore& core = platform::WindowCore::Of(*window_);
    const uint32_t argb = platform::OpaqueArgb(IsSolidLow(p) ? low_ : high_);
    const int x = platform::PixelOf(frame_.left), y = platform::PixelOf(frame_.top);
    if (core.Record().Recording()) {
        core.Record().FillRect(rect, argb, x, y);
        return;
    }
    platform::Painter(core.Buffer(), x, y).FillRect(rect, argb);
    core.Record().Forget();
}

BPoint BView::PenLocation() const {
    if (penOwed_) {
        pen_.x += penText_->Width(penPending_);
        penOwed_ = false;
    }
    return pen_;
}

void BView::DrawString(const char* text, BPoint baseline, escapement_delta*) {
    if (!text)
        return;
    platform::WindowCore* core = window_ ? &platform::WindowCore::Of(*window_) : nullptr;
    const bool recording = core != nullptr && core->Record().Recording();
    // A paint looks the face up once.
    std::shared_ptr<const platform::TextFace> looked;
    const std::shared_ptr<const platform::TextFace>& face =
        recording ? core->PaintFace() : (looked = platform::ViewFont());
    float advance;
    if (core != nullptr) {
        // The face takes buffer pixels: shift by the view's corner as drawn.
        const float x = baseline.x + float(platform::PixelOf(frame_.left));
        const float y = baseline.y + float(platform::PixelOf(frame_.top));
        platform::FrameBuffer& buffer = core->Buffer();
        const bool reaches = face->Reaches(buffer, x, y);
        if (!reaches || recording) {
            if (reaches)
                core->Record().DrawString(face, Bounded(text), x, y, platform::OpaqueArgb(high_));
            // The pen moves past the string; its width is taken only if asked for.
            pen_ = baseline;
            penPending_.assign(Bounded(text));
            if (penText_ != face)
                penText_ = face;
            penOwed_ = true;
            return;
        }
        advance = face->Draw(buffer, Bounded(text), x, y, platform::OpaqueArgb(high_));
        core->Record().Forget();
    } else {
        advance = face->Width(Bounded(text));
    }
    pen_ = BPoint(baseline.x + advance, baseline.y);
    penOwed_ = false;
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint leftTop) {
    if (!bitmap || !window_)
        return;
    platform::WindowCore& core = platform::WindowCore::Of(*window_);
    const int x = platform::PixelOf(frame_.left), y = platform::PixelOf(frame_.top);
    if (core.Record().Recording()) {
        core.Record().DrawBitmap(*bitmap, leftTop, x, y);  // its pixels are copied
        return;
    }
    platform::Painter(core.Buffer(), x, y).DrawBitmap(*bitmap, leftTop);
    core.Record().Forget();
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint leftTop) {
    DrawBitmapAsync(bitmap, leftTop);
}

// A call's pixels are taken by the time it returns (drawn, or copied into the
// paint's record), so there is nothing to wait for.
void BView::Sync() {}
