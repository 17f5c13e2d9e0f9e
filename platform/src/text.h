// The view's font: its metrics, the width of a string, and drawing a string
// into a FrameBuffer with the left end of its baseline at a point.
//
// Two faces:
// - a real face, laid out with Pango and drawn with cairo straight into the
//   buffer's pixels; text is always plain text (never markup), invalid UTF-8
//   is made valid first, newlines do not break the line, and at most
//   kMaxTextBytes bytes of a string are laid out, so any bytes draw safely
//   and in bounded time;
// - the test face, exact to the pixel for tests: ascent and descent as the
//   FontSpec sets them, leading 0. Each UTF-8 code point, and each byte that
//   is not part of a valid one, is a glyph advancing kTestAdvance pixels.
//   A space draws nothing; every other glyph is a box kTestBoxWidth pixels
//   wide whose first column is PixelOf(pen x), covering the rows from
//   PixelOf(baseline - ascent) to PixelOf(baseline) - 1, in the given colour.
//   The same kMaxTextBytes cap applies.
//
// A face's ink stays within kInkReach line heights (ascent + descent +
// leading) above and below its baseline: a string whose band that wide does
// not meet the buffer draws nothing, and Reaches says so before anything is
// laid out. The real face cuts what a string's glyphs would ink beyond that
// band (only stacks of marks go so far); the test face's boxes never do.
//
// A real face keeps the layout of each string it was asked about, so the
// next paint of the same string neither lays it out nor shapes it again. The
// layouts kept are the least recently used first let go, at most
// kCachedLayouts and kCachedLayoutBytes bytes of their text, or, when more
// strings than that were drawn into a buffer in this paint and the one
// before (NextPaint separates paints), as many as those, up to
// kMaxCachedLayouts and kMaxCachedLayoutBytes: a paint that draws the same
// strings as the last lays none out again, however many fit on the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "desktop.h"
#include "frame_buffer.h"
#include "kit/types.h"

namespace platform {

inline constexpr size_t kMaxTextBytes = 4096;
inline constexpr int kTestAdvance = 7;
inline constexpr int kTestBoxWidth = 5;
inline constexpr size_t kCachedLayouts = 128;
inline constexpr size_t kCachedLayoutBytes = 64 * 1024;
inline constexpr size_t kMaxCachedLayouts = 2048;
inline constexpr size_t kMaxCachedLayoutBytes = 512 * 1024;
inline constexpr float kInkReach = 2.0f;

// The bytes a face lays out: cut at the first NUL and at kMaxTextBytes (on
// a character boundary), each invalid byte replaced by U+FFFD.
std::string SafeText(std::string_view text);

class TextFace {
public:
    explicit TextFace(const FontSpec& font);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    const FontSpec& Font() const { return font_; }
    font_height Height() const { return height_; }
    float Width(std::string_view text) const;
    // Draws `text` at a baseline's left end, in buffer pixels; returns the
    // advance (the pen moves by it). Marks what it drew dirty.
    float Draw(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb) const;
    // The same, changing only buffer rows `top` to `bottom` (both included);
    // within them the pixels are what the whole string draws.
    float Draw(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb, int top,
               int bottom) const;
    // The buffer rows a string drawn at baseline `y` may change: its band and
    // a row's margin for anti-aliasing, not cut to any buffer.
    void InkRows(float y, int* top, int* bottom) const;
    // Told apart from every other face made in this process, even one made
    // later at the same address.
    uint64_t Serial() const { return serial_; }
    // False when a string drawn at this baseline's left end cannot change a
    // pixel of `buffer`, whatever its text: its band lies above or below the
    // buffer, it starts right of it, or a coordinate is not finite.
    bool Reaches(const FrameBuffer& buffer, float x, float y) const;
    // A new paint begins: the strings drawn in the last one stay kept.
    void NextPaint() const;

    // What the real face's layout cache did, counted from its making: layouts
    // made (each one a string laid out and shaped), and layouts kept now.
    // Both 0 for the test face.
    uint64_t LayoutsMade() const;
    size_t LayoutsKept() const;

private:
    struct Pango;
    float InkReach() const { return kInkReach * (height_.ascent + height_.descent + height_.leading); }
    float DrawTestFace(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb, int top,
                       int bottom) const;
    float DrawPango(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb, int top,
                    int bottom) const;

    const uint64_t serial_;
    FontSpec font_;
    font_height height_;
    std::unique_ptr<Pango> pango_;  // null for the test face
    mutable std::mutex mutex_;      // Pango objects are used by one thread at a time
};

// The view's font, made from TheDesktop().Surfaces().DefaultFont(). The same face is
// handed out for as long as the desktop names the same font.
std::shared_ptr<const TextFace> ViewFont();

}  // namespace platform
