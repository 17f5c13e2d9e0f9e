// The painter under any coordinates: a run of lines, rectangles and bitmaps
// into a small buffer with an offset origin. Input: buffer width and height
// and the origin (one byte each), then operations of 21 bytes: kind, four
// floats, a colour; a bitmap takes its size and colour space from the
// floats' low bytes and its pixels from the input that follows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "kit/bitmap.h"
#include "src/painter.h"

using platform::FrameBuffer;
using platform::Painter;
using platform::PixelOf;

namespace {

bool Inside(const platform::PixelRect& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Every pixel that changed lies in the dirty region and in `bounds` (the
// shape's own pixels, in buffer coordinates).
void CheckChanges(const std::vector<uint32_t>& before, FrameBuffer& buffer, platform::PixelRect bounds) {
    const platform::PixelRect dirty = buffer.TakeDirty();
    for (int y = 0; y < buffer.Height(); ++y) {
        for (int x = 0; x < buffer.Width(); ++x) {
            if (buffer.Pixel(x, y) == before[size_t(y) * buffer.Width() + x])
                continue;
            FUZZ_CHECK(Inside(dirty, x, y));
            FUZZ_CHECK(Inside(bounds, x, y));
        }
    }
}

platform::PixelRect Span(int x0, int y0, int x1, int y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int width = in.Byte() % 65, height = in.Byte() % 65;
    const int originX = int8_t(in.Byte()), originY = int8_t(in.Byte());
    FrameBuffer buffer;
    buffer.Resize(width, height, 0xff000000);
    Painter painter(buffer, originX, originY);
    // Bounded work however long the input: at most 32 shapes.
    for (int op = 0; op < 32 && in.RestSize() >= 21; ++op) {
        const uint8_t kind = in.Byte() % 3;
        const float a = in.F32(), b = in.F32(), c = in.F32(), d = in.F32();
        const uint32_t argb = in.U32() | 0xff000000u;
        buffer.TakeDirty();
        const std::vector<uint32_t> before(buffer.Data(), buffer.Data() + size_t(width) * height);
        const bool nan = std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
        if (kind == 0) {
            painter.StrokeLine({a, b}, {c, d}, argb);
            if (nan) {
                CheckChanges(before, buffer, {});
                continue;
            }
            const int x0 = PixelOf(a) + originX, y0 = PixelOf(b) + originY;
            const int x1 = PixelOf(c) + originX, y1 = PixelOf(d) + originY;
            CheckChanges(before, buffer, Span(x0, y0, x1, y1));
            // Both end points are drawn.
            for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
                if (buffer.Contains(x, y))
                    FUZZ_CHECK(buffer.Pixel(x, y) == argb);
            }
        } else if (kind == 1) {
            painter.FillRect(BRect(a, b, c, d), argb);
            if (nan) {
                CheckChanges(before, buffer, {});
                continue;
            }
            const int left = PixelOf(a) + originX, top = PixelOf(b) + originY;
            const int right = PixelOf(c) + originX, bottom = PixelOf(d) + originY;
            const platform::PixelRect rect{left, top, right - left + 1, bottom - top + 1};
            CheckChanges(before, buffer, rect);
            // Every pixel of the rectangle inside the buffer is filled.
            for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
                for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x)
                    FUZZ_CHECK(buffer.Pixel(x, y) == argb);
            }
        } else {
            uint32_t bits[2];
            std::memcpy(&bits[0], &c, 4);
            std::memcpy(&bits[1], &d, 4);
            const int w = int(bits[0] % 17), h = int(bits[1] % 17);
            const color_space space = (bits[0] >> 8) & 1 ? B_RGB32 : B_CMAP8;
            if (w == 0 || h == 0)
                continue;
            BBitmap bitmap(BRect(0, 0, float(w - 1), float(h - 1)), space);
            const size_t length = std::min<size_t>(in.RestSize(), size_t(bitmap.BitsLength()));
            std::memcpy(bitmap.Bits(), in.Rest(), length);
            painter.DrawBitmap(bitmap, {a, b});
            const platform::PixelRect area =
                bitmap.IsValid() && !std::isnan(a) && !std::isnan(b)
                    ? platform::PixelRect{PixelOf(a) + originX, PixelOf(b) + originY, w, h}
                    : platform::PixelRect{};
            CheckChanges(before, buffer, area);
        }
    }
    return 0;
}
