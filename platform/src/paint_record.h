// A window's paint, held back until the view's hook returns, then drawn only
// over the rows whose pixels it changes.
//
// While a paint records, each drawing call is kept (its text and bitmap
// bytes copied) with the buffer rows it can change. Each row gets a digest
// of the calls that reach it, in order. A row whose first call fills it from
// edge to edge with one colour ends up the same whatever it held before, so
// when its digest is the one of the last paint that drew it, its pixels are
// already right and it is neither drawn nor marked changed. Every other row
// a call reaches is drawn, each call clipped to the rows being drawn: inside
// them a call gives the pixels it gives unclipped, so what the buffer holds
// is always what drawing every call at once would have left.
//
// What is known of the buffer is forgotten wherever it changes by other
// means: a resize (rows beyond the old height, or all of them when the
// width changed) and any drawing outside a paint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame_buffer.h"
#include "kit/types.h"

class BBitmap;

namespace platform {

class TextFace;

class PaintRecord {
public:
    bool Recording() const { return buffer_ != nullptr; }
    void Begin(FrameBuffer& buffer);
    // The calls, in a view's coordinates shifted by `originX`, `originY`.
    void FillRect(BRect rect, uint32_t argb, int originX, int originY);
    void StrokeLine(BPoint start, BPoint end, uint32_t argb, int originX, int originY);
    void DrawBitmap(const BBitmap& bitmap, BPoint leftTop, int originX, int originY);
    // In buffer pixels; `face` is kept until the paint ends.
    void DrawString(std::shared_ptr<const TextFace> face, std::string_view text, float x, float y,
                    uint32_t argb);
    // Draws what changed and stops recording.
    void End();

    // The buffer is now `width` x `height`, its old content kept where it fits.
    void Resized(int width, int height);
    // The buffer was drawn into by other means: no row's content is known.
    void Forget() { forget_ = true; }

    // Rows drawn at the last End, for tests and benchmarks.
    int RowsDrawn() const { return rowsDrawn_; }

private:
    enum class Kind : uint8_t { Fill, Line, Bits, Text };
    struct Call {
        Kind kind;
        int top, bottom;   // the buffer rows it can change
        float a, b, c, d;  // rect (left, top, right, bottom), line ends, bitmap corner, baseline
        int originX, originY;
        uint32_t argb;
        size_t at, size;  // text or bitmap bytes
        int32 bytesPerRow, width, height;
        color_space space;
        size_t face;
    };
    struct Run {
        int top, bottom;
    };
    // Adds a call reaching rows top..bottom (cut to the buffer) whose effect
    // on each of them is `digest`; `fills` when it covers them edge to edge.
    void Add(const Call& call, uint64_t digest, bool fills);
    // Rows top..bottom meet the buffer's.
    bool Meets(int top, int bottom) const { return bottom >= 0 && top < int(now_.size()) && top <= bottom; }
    void Draw(const Call& call, int top, int bottom);

    FrameBuffer* buffer_ = nullptr;
    int beganWidth_ = 0, beganHeight_ = 0;
    std::vector<Call> calls_;
    std::string bytes_;  // the calls' text and bitmap bytes
    std::vector<std::shared_ptr<const TextFace>> faces_;
    std::vector<uint64_t> now_;    // per row: this paint's digest, 0 when no call reached it
    std::vector<uint8_t> fills_;   // per row: this paint's first call filled it
    std::vector<uint64_t> drawn_;  // per row: the digest its pixels are known to be, or 0
    std::vector<Run> runs_;
    int width_ = -1;
    bool forget_ = true;
    int rowsDrawn_ = 0;
};

}  // namespace platform
