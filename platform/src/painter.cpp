// The pixel primitives: rounding, clipping and the pixel loops.
#include "painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "kit/bitmap.h"
#include "palette.h"

namespace platform {

namespace {

// A coordinate that is not a number names no pixel: such a shape draws nothing.
bool AnyNaN(std::initializer_list<float> values) {
    return std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); });
}

}  // namespace

void Painter::Span(int x0, int x1, int y, uint32_t argb) {
    // The clip starts as the buffer's full height and ClipRows can only narrow it, so this test
    // also keeps y inside the buffer.
    if (y < clipTop_ || y > clipBottom_)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, buffer_.Width() - 1);
    if (x1 < x0)
        return;
    std::fill_n(buffer_.Data() + size_t(y) * buffer_.Stride() + x0, x1 - x0 + 1, argb);
    buffer_.MarkDirty({x0, y, x1 - x0 + 1, 1});
}

void Painter::StrokeLine(BPoint start, BPoint end, uint32_t argb) {
    if (AnyNaN({start.x, start.y, end.x, end.y}))
        return;
    const int x0 = PixelOf(start.x) + originX_, y0 = PixelOf(start.y) + originY_;
    const int x1 = PixelOf(end.x) + originX_, y1 = PixelOf(end.y) + originY_;
    // Also takes the single-point line. With this case and the vertical one gone, major below is
    // at least 1, so the division by 2 * major is never by zero.
    if (y0 == y1) {
        Span(std::min(x0, x1), std::max(x0, x1), y0, argb);
        return;
    }
    if (x0 == x1) {
        if (x0 < 0 || x0 >= buffer_.Width())
            return;
        // Only the column needed a test against the buffer; the clip bounds the rows.
        const int top = std::max(std::min(y0, y1), clipTop_),
                  bottom = std::min(std::max(y0, y1), clipBottom_);
        for (int y = top; y <= bottom; ++y)
            buffer_.Data()[size_t(y) * buffer_.Stride() + x0] = argb;
        if (top <= bottom)
            buffer_.MarkDirty({x0, top, 1, bottom - top + 1});
        return;
    }
    // Bresenham's pixels in closed form: step i along the major axis puts
    // the minor coordinate at round(i * minor / major), so only the steps
    // whose major coordinate lies inside the buffer need visiting.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    // PixelOf keeps coordinates within 2^24 either way, so a length can reach 2^25 and 2 * i *
    // minor about 2^51, which needs 64 bits.
    const int64_t major = xMajor ? std::abs(x1 - x0) : std::abs(y1 - y0);
    const int64_t minor = xMajor ? std::abs(y1 - y0) : std::abs(x1 - x0);
    const int majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    const int majorStep = (xMajor ? x1 > x0 : y1 > y0) ? 1 : -1;
    const int minorStep = (xMajor ? y1 > y0 : x1 > x0) ? 1 : -1;
    const int64_t majorLimit = xMajor ? buffer_.Width() : buffer_.Height();
    // Steps i in [first, last] keep majorStart + majorStep * i within [0, majorLimit).
    int64_t first, last;
    if (majorStep > 0) {
        // Skips the steps before coordinate 0: a start of -5 gives first = 5.
        first = std::max<int64_t>(0, -int64_t(majorStart));
        last = std::min<int64_t>(major, majorLimit - 1 - majorStart);
    } else {
        // Running downwards, the far edge is met first: a start of 105 with a limit of 100 gives
        // first = 6, which lands on 99, and the last possible step is 105, which lands on 0.
        first = std::max<int64_t>(0, int64_t(majorStart) - (majorLimit - 1));
        last = std::min<int64_t>(major, majorStart);
    }
    for (int64_t i = first; i <= last; ++i) {
        const int a = int(majorStart + majorStep * i);
        // Adding major before dividing by 2 * major rounds to nearest, halves away from the start.
        // From (0,0) to (4,2) the minor offsets are 0, 1, 1, 2, 2. Since i counts from the line's
        // true start, cutting off steps does not shift the remaining pixels.
        const int b = int(minorStart + minorStep * ((2 * i * minor + major) / (2 * major)));
        // a runs along the major axis, so it is x only when xMajor holds. Plot still drops rows
        // outside the clip, which first and last do not take into account.
        if (xMajor) {
            Plot(a, b, argb);
        } else {
            Plot(b, a, argb);
        }
    }
}

void Painter::FillRect(BRect rect, uint32_t argb) {
    if (AnyNaN({rect.left, rect.top, rect.right, rect.bottom}))
        return;
    // Edges are rounded and shifted first and clamped after, so a rectangle wholly outside ends up
    // inverted and is dropped by the test below.
    const int left = std::max(PixelOf(rect.left) + originX_, 0);
    const int right = std::min(PixelOf(rect.right) + originX_, buffer_.Width() - 1);
    const int top = std::max(PixelOf(rect.top) + originY_, clipTop_);
    const int bottom = std::min(PixelOf(rect.bottom) + originY_, clipBottom_);
    if (right < left || bottom < top)
        return;
    const size_t stride = size_t(buffer_.Stride()), width = size_t(right - left + 1);
    uint32_t* row = buffer_.Data() + size_t(top) * stride + size_t(left);
    // At full stride the rows follow one another in memory without a gap, so one fill covers them
    // all.
    if (width == stride) {
        std::fill_n(row, width * size_t(bottom - top + 1), argb);
    } else {
        for (int y = top; y <= bottom; ++y, row += stride)
            std::fill_n(row, width, argb);
    }
    buffer_.MarkDirty({left, top, right - left + 1, bottom - top + 1});
}

void Painter::DrawBitmap(const BBitmap& bitmap, BPoint leftTop) {
    if (!bitmap.IsValid())
        return;
    DrawBits({static_cast<const uint8*>(bitmap.Bits()), bitmap.BytesPerRow(), bitmap.Width(), bitmap.Height(),
              bitmap.ColorSpace()},
             leftTop);
}

void Painter::DrawBits(const BitsView& bitmap, BPoint leftTop) {
    if (bitmap.bits == nullptr)
        return;
    const int originX = PixelOf(leftTop.x) + originX_, originY = PixelOf(leftTop.y) + originY_;
    // Only the part of the bitmap that lands inside the buffer.
    const int64_t colFirst = std::max<int64_t>(0, -int64_t(originX));
    // For a 10-wide bitmap at column 95 of a 100-wide buffer this is min(10, 5) - 1 = 4, the last
    // column that fits.
    const int64_t colLast = std::min<int64_t>(bitmap.width, int64_t(buffer_.Width()) - originX) - 1;
    // Rows are cut to the clip rather than to the buffer, so a clipped draw reads only the source
    // rows it needs.
    const int64_t rowFirst = std::max<int64_t>(0, int64_t(clipTop_) - originY);
    const int64_t rowLast = std::min<int64_t>(bitmap.height, int64_t(clipBottom_) + 1 - originY) - 1;
    if (colLast < colFirst || rowLast < rowFirst)
        return;
    const uint8* bits = bitmap.bits;
    const uint32_t* palette = Palette();
    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        const uint8* source = bits + size_t(row) * bitmap.bytesPerRow;
        // Indexed by bitmap column: with originX at -3, colFirst is 3 and target[3] is buffer
        // column 0.
        uint32_t* target = buffer_.Data() + size_t(originY + row) * buffer_.Stride() + originX;
        for (int64_t col = colFirst; col <= colLast; ++col) {
            if (bitmap.space == B_CMAP8) {
                const uint8 index = source[col];
                if (index != B_TRANSPARENT_MAGIC_CMAP8)
                    target[col] = palette[index] | 0xff000000u;
            } else {
                uint32_t pixel;
                // Copied bytewise because source is a byte pointer with no promise of uint32_t
                // alignment.
                std::copy_n(source + col * 4, 4, reinterpret_cast<uint8*>(&pixel));
                if (pixel >> 24 >= 128)
                    target[col] = pixel | 0xff000000u;  // alpha below half: nothing
            }
        }
    }
    // Marks the whole visible rectangle, including transparent pixels that were left alone.
    buffer_.MarkDirty({int(originX + colFirst), int(originY + rowFirst), int(colLast - colFirst + 1),
                       int(rowLast - rowFirst + 1)});
}

}  // namespace platform
