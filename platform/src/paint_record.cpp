// See paint_record.h.
#include "paint_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "kit/bitmap.h"
#include "painter.h"
#include "text.h"

namespace platform {
namespace {

// Rows no call of this paint changes, between two runs of rows to draw, are
// drawn with them when the gap is this small: drawing a row again over the
// same calls changes nothing, and one clipped draw costs less than two.
constexpr int kJoinGap = 16;

// The text and bitmap bytes kept for the next paint, at most, unless it used more.
constexpr size_t kKeptBytes = 256 * 1024;

uint64_t Mix(uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebu;
    return h ^ (h >> 31);
}

// A digest of the values, in order.
template <typename... Values>
uint64_t Digest(Values... values) {
    uint64_t h = 0x6a09e667f3bcc909u;
    ((h = Mix(h ^ uint64_t(values))), ...);
    return h;
}

uint64_t Bytes(std::string_view bytes) {
    return Digest(std::hash<std::string_view>{}(bytes), bytes.size());
}

uint64_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

}  // namespace

void PaintRecord::Begin(FrameBuffer& buffer) {
    buffer_ = &buffer;
    beganWidth_ = buffer.Width();
    beganHeight_ = buffer.Height();
    calls_.clear();
    bytes_.clear();
    faces_.clear();
    const size_t rows = size_t(std::max(buffer.Height(), 0));
    if (forget_ || buffer.Width() != width_) {
        drawn_.assign(rows, 0);
        width_ = buffer.Width();
        forget_ = false;
    } else {
        drawn_.resize(rows, 0);
    }
    now_.assign(rows, 0);
    fills_.assign(rows, 0);
}

void PaintRecord::Resized(int width, int height) {
    if (width != width_) {
        forget_ = true;
        return;
    }
    // The rows kept hold what they held; rows added are unknown.
    drawn_.resize(std::min(drawn_.size(), size_t(std::max(height, 0))));
}

void PaintRecord::Add(const Call& call, uint64_t digest, bool fills) {
    Call kept = call;
    kept.top = std::max(call.top, 0);
    kept.bottom = std::min(call.bottom, int(now_.size()) - 1);
    if (kept.bottom < kept.top)
        return;
    for (int y = kept.top; y <= kept.bottom; ++y) {
        uint64_t& row = now_[size_t(y)];
        if (row == 0)
            fills_[size_t(y)] = fills;
        row = Mix(row ^ digest);
        if (row == 0)
            row = 1;  // 0 is "no call"
    }
    calls_.push_back(kept);
}

void PaintRecord::FillRect(BRect rect, uint32_t argb, int originX, int originY) {
    const int top = PixelOf(rect.top) + originY, bottom = PixelOf(rect.bottom) + originY;
    if (!Meets(top, bottom))
        return;
    if (std::isnan(rect.left) || std::isnan(rect.top) || std::isnan(rect.right) || std::isnan(rect.bottom))
        return;
    Call call{};
    call.top = top;
    call.bottom = bottom;
    const int left = std::max(PixelOf(rect.left) + originX, 0);
    const int right = std::min(PixelOf(rect.right) + originX, buffer_->Width() - 1);
    if (right < left)
        return;
    call.kind = Kind::Fill;
    call.a = rect.left, call.b = rect.top, call.c = rect.right, call.d = rect.bottom;
    call.originX = originX, call.originY = originY;
    call.argb = argb;
    // Each row it reaches takes the colour from left to right, whatever its height.
    Add(call, Digest(1, left, right, argb), left == 0 && right == buffer_->Width() - 1);
}

void PaintRecord::StrokeLine(BPoint start, BPoint end, uint32_t argb, int originX, int originY) {
    const int y0 = PixelOf(start.y) + originY, y1 = PixelOf(end.y) + originY;
    if (!Meets(std::min(y0, y1), std::max(y0, y1)))
        return;  // off the buffer's rows (most calls of a collapsed window): before anything else
    if (std::isnan(start.x) || std::isnan(start.y) || std::isnan(end.x) || std::isnan(end.y))
        return;
    const int x0 = PixelOf(start.x) + originX, x1 = PixelOf(end.x) + originX;
    if (std::max(x0, x1) < 0 || std::min(x0, x1) >= buffer_->Width())
        return;
    Call call{};
    call.kind = Kind::Line;
    call.top = std::min(y0, y1);
    call.bottom = std::max(y0, y1);
    call.a = start.x, call.b = start.y, call.c = end.x, call.d = end.y;
    call.originX = originX, call.originY = originY;
    call.argb = argb;
    if (y0 == y1) {
        const int left = std::max(std::min(x0, x1), 0),
                  right = std::min(std::max(x0, x1), buffer_->Width() - 1);
        Add(call, Digest(2, left, right, argb), left == 0 && right == buffer_->Width() - 1);
    } else if (x0 == x1) {
        Add(call, Digest(3, x0, argb), false);
    } else {
        Add(call, Digest(4, x0, y0, x1, y1, argb), false);  // which pixel a row gets depends on both ends
    }
}

void PaintRecord::DrawBitmap(const BBitmap& bitmap, BPoint leftTop, int originX, int originY) {
    if (!bitmap.IsValid())
        return;
    const int x = PixelOf(leftTop.x) + originX, y = PixelOf(leftTop.y) + originY;
    if (x >= buffer_->Width() || int64_t(x) + bitmap.Width() <= 0)
        return;
    // Only the rows that land in the buffer are kept.
    const int64_t first = std::max<int64_t>(0, -int64_t(y));
    const int64_t last = std::min<int64_t>(bitmap.Height(), int64_t(now_.size()) - y) - 1;
    if (last < first)
        return;
    Call call{};
    call.kind = Kind::Bits;
    call.top = int(y + first);
    call.bottom = int(y + last);
    call.a = leftTop.x, call.b = leftTop.y;
    call.originX = originX, call.originY = int(originY + first);
    call.at = bytes_.size();
    call.size = size_t(last - first + 1) * size_t(bitmap.BytesPerRow());
    call.bytesPerRow = bitmap.BytesPerRow(), call.width = bitmap.Width(),
    call.height = int32(last - first + 1);
    call.space = bitmap.ColorSpace();
    bytes_.append(static_cast<const char*>(bitmap.Bits()) + size_t(first) * size_t(bitmap.BytesPerRow()),
                  call.size);
    const std::string_view bits(bytes_.data() + call.at, call.size);
    Add(call,
        Digest(5, x, call.top, call.width, call.height, call.bytesPerRow, uint32_t(call.space), Bytes(bits)),
        false);
}

void PaintRecord::DrawString(std::shared_ptr<const TextFace> face, std::string_view text, float x, float y,
                             uint32_t argb) {
    if (!face || !(x <= float(buffer_->Width())) || !std::isfinite(y))
        return;
    Call call{};
    call.kind = Kind::Text;
    face->InkRows(y, &call.top, &call.bottom);
    if (!Meets(call.top, call.bottom))
        return;
    call.a = x, call.b = y;
    call.argb = argb;
    call.at = bytes_.size();
    call.size = text.size();
    bytes_.append(text);
    if (faces_.empty() || faces_.back() != face)
        faces_.push_back(face);
    call.face = faces_.size() - 1;
    Add(call, Digest(6, face->Serial(), Bytes(text), Bits(x), Bits(y), argb), false);
}

void PaintRecord::End() {
    if (buffer_ == nullptr)
        return;
    if (buffer_->Width() != beganWidth_ || buffer_->Height() != beganHeight_) {
        // Resized while the hook ran: every call over every row, nothing known.
        for (const Call& call : calls_)
            Draw(call, 0, buffer_->Height() - 1);
        rowsDrawn_ = buffer_->Height();
        forget_ = true;
        faces_.clear();
        buffer_ = nullptr;
        return;
    }
    // The rows to draw: those a call reaches whose pixels are not known to
    // be what this paint's calls give.
    runs_.clear();
    const int rows = int(now_.size());
    for (int y = 0; y < rows; ++y) {
        const uint64_t digest = now_[size_t(y)];
        if (digest == 0)
            continue;
        const bool known = fills_[size_t(y)] && drawn_[size_t(y)] == digest;
        drawn_[size_t(y)] = fills_[size_t(y)] ? digest : 0;
        if (known)
            continue;
        if (!runs_.empty() && y - runs_.back().bottom <= kJoinGap) {
            runs_.back().bottom = y;
        } else {
            runs_.push_back({y, y});
        }
    }
    rowsDrawn_ = 0;
    for (const Run& run : runs_)
        rowsDrawn_ += run.bottom - run.top + 1;
    for (const Call& call : calls_) {
        // The first run ending at or below the call's top, then each one it meets.
        auto run = std::lower_bound(runs_.begin(), runs_.end(), call.top,
                                    [](const Run& r, int top) { return r.bottom < top; });
        for (; run != runs_.end() && run->top <= call.bottom; ++run)
            Draw(call, std::max(call.top, run->top), std::min(call.bottom, run->bottom));
    }
    faces_.clear();
    buffer_ = nullptr;
    // A paint of many long strings leaves no lasting block behind.
    if (bytes_.capacity() > kKeptBytes && bytes_.size() < bytes_.capacity() / 4) {
        bytes_.clear();
        bytes_.shrink_to_fit();
    }
}

void PaintRecord::Draw(const Call& call, int top, int bottom) {
    if (call.kind == Kind::Text) {
        faces_[call.face]->Draw(*buffer_, std::string_view(bytes_.data() + call.at, call.size), call.a,
                                call.b, call.argb, top, bottom);
        return;
    }
    Painter painter(*buffer_, call.originX, call.originY);
    painter.ClipRows(top, bottom);
    switch (call.kind) {
        case Kind::Fill:
            painter.FillRect(BRect(call.a, call.b, call.c, call.d), call.argb);
            break;
        case Kind::Line:
            painter.StrokeLine(BPoint(call.a, call.b), BPoint(call.c, call.d), call.argb);
            break;
        case Kind::Bits:
            painter.DrawBits({reinterpret_cast<const uint8*>(bytes_.data() + call.at), call.bytesPerRow,
                              call.width, call.height, call.space},
                             BPoint(call.a, call.b));
            break;
        case Kind::Text:
            break;
    }
}

}  // namespace platform
