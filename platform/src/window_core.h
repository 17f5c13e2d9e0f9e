// What a BWindow keeps besides its loop: its surface on the desktop, its
// frame buffer, its geometry and its child view. The desktop's callbacks
// arrive here on any thread and only become messages on the window's queue;
// everything else runs on the window's thread (or before Show).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop.h"
#include "frame_buffer.h"
#include "kit/types.h"
#include "paint_record.h"

class BMessage;
class BView;
class BWindow;

namespace platform {

class TextFace;

class WindowCore : public SurfaceListener {
public:
    WindowCore(BWindow* window, BRect frame, const char* title, uint32 look, uint32 feel, uint32 flags);
    ~WindowCore() override;

    static WindowCore& Of(BWindow& window);

    FrameBuffer& Buffer() { return buffer_; }
    // The paint under way, if one is: drawing calls go to its record.
    PaintRecord& Record() { return record_; }
    // The view's font, looked up once per paint (only while one is under way).
    const std::shared_ptr<const TextFace>& PaintFace() const { return face_; }

    // Geometry; safe from any thread.
    BRect Frame() const;
    BRect Bounds() const;
    const char* Title() const { return title_.c_str(); }

    // Makes and shows the surface, starts the window's loop, queues a paint.
    void Show();
    bool Shown() const { return surface_.has_value(); }
    std::optional<SurfaceId> Surface() const { return surface_; }
    void ResizeTo(float width, float height);

    void SetChild(BView* view) { child_ = view; }
    BView* Child() const { return child_; }

    // At most one paint waits in the queue; further requests join it.
    void RequestPaint();
    // Hands the frame buffer's changed region to the desktop.
    void PresentDirty();
    // Closes the surface; the desktop calls nothing of ours afterwards.
    void Close();

    // On the window's thread: true when `message` was one of the kit's own
    // (paint, pointer, close request) and has been handled.
    bool DispatchKit(BMessage* message);

    // SurfaceListener, called by the desktop from any thread.
    void OnPointerDown(const PointerPress& press) override;
    void OnPointerMotion(float x, float y, PointerTransit transit) override;
    void OnExpose(PixelRect area) override;
    void OnCloseRequest() override;
    void OnResized(int width, int height) override;

private:
    void Paint();
    // Bounds, frame buffer and child view to `width` x `height` (extents as
    // in a BRect, already made sane).
    void TakeExtent(float width, float height);
    uint32_t FillColour() const;

    BWindow* window_;
    const uint64_t token_;
    const std::string title_;
    const uint32 look_, feel_, flags_;
    mutable std::mutex geometryMutex_;
    float left_ = 0, top_ = 0;      // on screen
    float width_ = 0, height_ = 0;  // as asked, so Bounds() gives them back exactly
    std::optional<SurfaceId> surface_;
    std::atomic<bool> paintPending_{false};
    std::atomic<bool> exposed_{false};
    BView* child_ = nullptr;
    FrameBuffer buffer_;
    PaintRecord record_;
    std::shared_ptr<const TextFace> face_;
};

}  // namespace platform
