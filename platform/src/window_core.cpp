// See window_core.h. Sizes: a BRect includes its edges, so a window of
// Bounds() (0, 0, w, h) is round(w) + 1 by round(h) + 1 pixels.
#include "window_core.h"

#include <algorithm>
#include <cmath>

#include "action_cause.h"
#include "kit/message.h"
#include "kit/view.h"
#include "kit/window.h"
#include "looper_core.h"
#include "text.h"

namespace platform {
namespace {

// Turns desktop callbacks into messages for the window's thread, and the child's drawing into
// pixels for the desktop. The callbacks only post; DispatchKit later takes those messages and
// calls the child's hooks, Paint or the quit sequence. Paints are merged through paintPending_,
// and what they change collects as the buffer's dirty area until PresentDirty hands it over.
// Geometry is kept as float extents under a mutex while the buffer has the rounded pixel size;
// TakeExtent changes both.
constexpr float kMaxExtent = 16383.0f;  // no window is larger than this

// A width or height as the caller gave it, made safe: never negative or NaN.
float SaneExtent(float extent) {
    // Written as a negated comparison so that NaN, for which >= is false, also becomes 0.
    if (!(extent >= 0.0f))
        return 0.0f;
    return std::min(extent, kMaxExtent);
}

int Pixels(float extent) {
    // Both edges count: an extent of 99 gives 100 pixels, and 0 still gives 1, so a buffer is
    // never empty.
    return static_cast<int>(std::lround(SaneExtent(extent))) + 1;
}

int Coordinate(float value) {
    // Tested first because clamp would let NaN through, and lround has no defined result for it.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, -kMaxExtent, kMaxExtent)));
}

uint32_t Argb(rgb_color c) {
    // Alpha lands in the top byte: alpha 255, red 16, green 32, blue 48 gives 0xFF102030.
    return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

}  // namespace

WindowCore::WindowCore(BWindow* window, BRect frame, const char* title, uint32 look, uint32 feel,
                       uint32 flags)
    : window_(window),
      token_(window->Token()),
      title_(title != nullptr ? title : ""),
      look_(look),
      feel_(feel),
      flags_(flags) {
    float left = std::isfinite(frame.left) ? frame.left : 0.0f;
    float top = std::isfinite(frame.top) ? frame.top : 0.0f;
    left_ = left;
    top_ = top;
    width_ = SaneExtent(frame.Width());
    height_ = SaneExtent(frame.Height());
    buffer_.Resize(Pixels(width_), Pixels(height_), 0xFFFFFFFFu);
}

WindowCore::~WindowCore() {
    Close();
}

WindowCore& WindowCore::Of(BWindow& window) {
    return *window.window_;
}

BRect WindowCore::Frame() const {
    std::lock_guard lock(geometryMutex_);
    return BRect(left_, top_, left_ + width_, top_ + height_);
}

BRect WindowCore::Bounds() const {
    std::lock_guard lock(geometryMutex_);
    return BRect(0, 0, width_, height_);
}

uint32_t WindowCore::FillColour() const {
    // A colour that is not fully opaque falls back to white, so a resized buffer is filled with
    // opaque pixels.
    if (child_ != nullptr && child_->ViewColor().alpha == 255)
        return Argb(child_->ViewColor());
    return 0xFFFFFFFFu;
}

void WindowCore::Show() {
    // A second call while the surface exists must not create another one or run the loop again.
    if (surface_)
        return;
    BRect frame = Frame();
    SurfaceSpec surfaceSpec;
    surfaceSpec.frame = {Coordinate(frame.left), Coordinate(frame.top), Pixels(frame.Width()),
                         Pixels(frame.Height())};
    surfaceSpec.title = title_;
    surfaceSpec.look = look_;
    surfaceSpec.feel = feel_;
    surfaceSpec.flags = flags_;
    if (buffer_.Width() != surfaceSpec.frame.width || buffer_.Height() != surfaceSpec.frame.height) {
        buffer_.Resize(surfaceSpec.frame.width, surfaceSpec.frame.height, FillColour());
        record_.Resized(buffer_.Width(), buffer_.Height());
    }
    surface_ = TheDesktop().Surfaces().CreateSurface(surfaceSpec, this);
    TheDesktop().Surfaces().ShowSurface(*surface_);
    // Asked for before the loop starts, so it joins any paint already queued
    // instead of following it: a window's first showing is one paint.
    RequestPaint();
    window_->Run();
}

void WindowCore::ResizeTo(float width, float height) {
    width = SaneExtent(width);
    height = SaneExtent(height);
    TakeExtent(width, height);
    // Before Show there is no surface to resize; Show reads the new size from Frame() when it
    // creates one.
    if (surface_)
        TheDesktop().Surfaces().ResizeSurface(*surface_, Pixels(width), Pixels(height));
    RequestPaint();
}

void WindowCore::TakeExtent(float width, float height) {
    {
        // The lock covers just these two writes. Held any longer, a FrameResized hook that calls
        // Bounds() would lock the same non-recursive mutex again on this thread.
        std::lock_guard lock(geometryMutex_);
        width_ = width;
        height_ = height;
    }
    int pixelWidth = Pixels(width), pixelHeight = Pixels(height);
    buffer_.Resize(pixelWidth, pixelHeight, FillColour());
    record_.Resized(buffer_.Width(), buffer_.Height());
    // The child keeps its corner and takes the window's whole extent: with left 10 and width 200,
    // its right edge becomes 210. Its frame is set before the hook, which therefore sees the new
    // Bounds().
    if (child_ != nullptr && child_->resizingMode_ == B_FOLLOW_ALL_SIDES) {
        child_->frame_ = BRect(child_->frame_.left, child_->frame_.top, child_->frame_.left + width,
                               child_->frame_.top + height);
        if (child_->flags_ & B_FRAME_EVENTS)
            child_->FrameResized(width, height);
    }
}

void WindowCore::RequestPaint() {
    // The exchange lets one of several concurrent callers post; the others rely on the paint
    // already queued.
    if (paintPending_.exchange(true))
        return;
    // If the post failed no paint will come to clear the flag, and leaving it set would swallow
    // later requests.
    if (LooperCore::Post(token_, BMessage(kPaint)) != B_OK)
        paintPending_ = false;
}

void WindowCore::PresentDirty() {
    // Without a surface the dirty area is not taken, so changes drawn before Show are still there
    // to present.
    if (!surface_ || !buffer_.HasDirty())
        return;
    PixelRect area = buffer_.TakeDirty();
    TheDesktop().Surfaces().Present(*surface_, buffer_.Data(), buffer_.Stride(), buffer_.Width(),
                                    buffer_.Height(), area);
}

void WindowCore::Close() {
    if (!surface_)
        return;
    TheDesktop().Surfaces().CloseSurface(*surface_);
    // An empty surface_ makes a later Close do nothing; BWindow's destructor closes first and
    // ~WindowCore calls it again.
    surface_.reset();
}

void WindowCore::Paint() {
    paintPending_ = false;  // a request made while drawing queues the next paint
    // An expose needs the whole buffer presented again, even if the hook draws little. This comes
    // before the child test, so a window without a child is also restored.
    if (exposed_.exchange(false))
        buffer_.MarkAllDirty();
    if (child_ == nullptr)
        return;
    // With a transparent view colour nothing is erased, and what the hook does not draw over stays
    // from earlier paints.
    if (!(child_->ViewColor() == B_TRANSPARENT_COLOR)) {
        // Erased before the hook runs, whatever it draws: every row is new.
        std::fill_n(buffer_.Data(), size_t(buffer_.Width()) * size_t(buffer_.Height()),
                    Argb(child_->ViewColor()));
        buffer_.MarkAllDirty();
        record_.Forget();
    }
    // Set before recording begins, because BView::DrawString takes PaintFace() whenever the record
    // is recording.
    face_ = ViewFont();
    face_->NextPaint();
    record_.Begin(buffer_);
    child_->Draw(child_->Bounds());
    // The recorded calls reach the buffer here, before BWindow::DispatchMessage calls
    // PresentDirty.
    record_.End();
    face_.reset();
}

bool WindowCore::DispatchKit(BMessage* message) {
    switch (message->what) {
        case kPaint:
            Paint();
            return true;
        case kPointerDown: {
            BPoint where;
            int64 when = 0;
            message->FindPoint("where", &where);
            message->FindInt64("when", &when);
            // A window action the hook asks for carries this press back.
            ActionCauseScope cause({surface_.value_or(0), static_cast<uint32_t>(when)});
            if (child_ != nullptr)
                child_->MouseDown(where);
            return true;
        }
        case kResized: {
            int32 width = 0, height = 0;
            if (message->FindInt32("width", &width) != B_OK || message->FindInt32("height", &height) != B_OK)
                return true;
            // An unchanged pixel size needs no repaint, and skipping it keeps a fractional extent:
            // ResizeTo with 99.4 gives 100 pixels, and taking 100 back would turn the width into
            // 99.
            if (width == buffer_.Width() && height == buffer_.Height())
                return true;
            // The desktop's size in pixels; Bounds() is one less, edges included.
            TakeExtent(SaneExtent(static_cast<float>(width - 1)), SaneExtent(static_cast<float>(height - 1)));
            RequestPaint();
            return true;
        }
        case kPointerMotion: {
            BPoint where;
            int32 transit = B_INSIDE_VIEW;
            message->FindPoint("where", &where);
            message->FindInt32("transit", &transit);
            if (child_ != nullptr)
                child_->MouseMoved(where, static_cast<uint32>(transit), nullptr);
            return true;
        }
        case kCloseRequest:
            // A subclass may refuse by returning false, and the window then stays open.
            if (window_->QuitRequested())
                window_->Quit();
            return true;
        default:
            // Anything else goes on to BLooper::DispatchMessage.
            return false;
    }
}

void WindowCore::OnPointerDown(const PointerPress& press) {
    // Only the primary, middle and secondary buttons press; a wheel turn or a
    // side button is no click.
    if (press.button < 1 || press.button > 3)
        return;
    BMessage message(kPointerDown);
    message.AddPoint("where", BPoint(press.x, press.y));
    message.AddInt32("button", press.button);
    message.AddInt64("when", press.time);
    LooperCore::Post(token_, message);
}

void WindowCore::OnPointerMotion(float x, float y, PointerTransit transit) {
    BMessage message(kPointerMotion);
    message.AddPoint("where", BPoint(x, y));
    uint32 code = transit == PointerTransit::Entered  ? B_ENTERED_VIEW
                  : transit == PointerTransit::Exited ? B_EXITED_VIEW
                                                      : B_INSIDE_VIEW;
    message.AddInt32("transit", static_cast<int32>(code));
    LooperCore::Post(token_, message);
}

void WindowCore::OnExpose(PixelRect) {
    // Set before the request: if a paint is already pending, it clears paintPending_ first and
    // reads this flag afterwards, so the expose is not lost.
    exposed_ = true;
    RequestPaint();
}

void WindowCore::OnCloseRequest() {
    LooperCore::Post(token_, BMessage(kCloseRequest));
}

void WindowCore::OnResized(int width, int height) {
    if (width < 1 || height < 1)
        return;
    BMessage message(kResized);
    message.AddInt32("width", width);
    message.AddInt32("height", height);
    LooperCore::Post(token_, message);
}

}  // namespace platform
