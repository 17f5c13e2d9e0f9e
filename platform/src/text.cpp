// The view's font over Pango and cairo, and the box-glyph test face.
#include "text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <unordered_map>

#include "painter.h"

namespace platform {

namespace {

uint64_t NextFaceSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when its
// first byte does not begin one (overlong forms and surrogates included).
size_t ValidSequenceLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length;
    uint32_t cp;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, cp = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, cp = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(i) & 0x3f);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000))
        return 0;
    if ((cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
        return 0;
    return length;
}

std::string_view Capped(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (text.size() <= kMaxTextBytes)
        return text;
    size_t cut = kMaxTextBytes;
    // Back off to the start of a character, if the cut lands inside one.
    while (cut > kMaxTextBytes - 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Calls glyph(isSpace) once per code point or invalid byte of capped text.
template <typename Glyph>
void ForEachTestGlyph(std::string_view text, Glyph glyph) {
    text = Capped(text);
    while (!text.empty()) {
        const size_t length = std::max<size_t>(ValidSequenceLength(text), 1);
        glyph(text[0] == ' ');
        text.remove_prefix(length);
    }
}

bool SameFont(const FontSpec& a, const FontSpec& b) {
    return a.testFont == b.testFont && a.family == b.family && a.sizePoints == b.sizePoints &&
           a.dpi == b.dpi && a.testAscent == b.testAscent && a.testDescent == b.testDescent;
}

float Sane(float value, float low, float high, float otherwise) {
    return std::isfinite(value) && value >= low && value <= high ? value : otherwise;
}

}  // namespace

std::string SafeText(std::string_view text) {
    text = Capped(text);
    std::string safe;
    safe.reserve(text.size());
    while (!text.empty()) {
        const size_t length = ValidSequenceLength(text);
        if (length == 0) {
            safe += "\xef\xbf\xbd";  // U+FFFD for the byte that begins no character
            text.remove_prefix(1);
        } else {
            safe.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return safe;
}

// Pango's objects for one real face: a font map of its own (so faces never
// share mutable Pango state), a context at the face's resolution, a layout
// set up with the face's font that each new layout copies, and the layouts
// of the strings asked about lately.
struct TextFace::Pango {
    // One string laid out: the layout keeps its lines and glyphs, so showing
    // it again only draws them.
    struct Laid {
        std::string key;  // the capped bytes asked about (before they were made valid)
        PangoLayout* layout = nullptr;
        float advance = 0.0f;   // logical width in pixels
        PangoRectangle ink{};   // in pixels, from the layout's top left
        double baseline = 0.0;  // in pixels, from the layout's top
        uint64_t paint = 0;     // the last paint that drew it into a buffer, 0 for none
    };

    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* prototype = nullptr;
    std::list<Laid> laid;                                                   // most recently used first
    std::unordered_map<std::string_view, std::list<Laid>::iterator> index;  // keys view into Laid::key
    size_t laidBytes = 0;
    uint64_t made = 0;

    // Distinct strings drawn into a buffer in this paint and in the last,
    // and the bytes of their text: the cache holds at least as many.
    uint64_t paint = 1;
    size_t drawnNow = 0, drawnLast = 0;
    size_t drawnBytesNow = 0, drawnBytesLast = 0;

    // A cairo context on the pixels last drawn into, kept while the next
    // string goes into the same pixels (a paint draws all its strings into
    // one buffer).
    cairo_t* cairo = nullptr;
    const void* cairoPixels = nullptr;
    int cairoWidth = 0, cairoHeight = 0, cairoStride = 0;

    ~Pango() {
        DropCairo();
        for (Laid& entry : laid)
            g_object_unref(entry.layout);
        if (prototype)
            g_object_unref(prototype);
        if (context)
            g_object_unref(context);
        if (fontMap)
            g_object_unref(fontMap);
    }

    void DropCairo() {
        if (cairo == nullptr)
            return;
        cairo_destroy(cairo);  // and the surface it holds, which never owned the pixels
        cairo = nullptr;
        cairoPixels = nullptr;
    }

    // A context drawing into `buffer`'s pixels, or null when cairo cannot
    // make one. The pixels may have been changed since the last string.
    cairo_t* CairoOn(FrameBuffer& buffer) {
        if (cairo != nullptr && cairoPixels == buffer.Data() && cairoWidth == buffer.Width() &&
            cairoHeight == buffer.Height() && cairoStride == buffer.Stride()) {
            cairo_surface_mark_dirty(cairo_get_target(cairo));
            return cairo;
        }
        DropCairo();
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(buffer.Data()), CAIRO_FORMAT_ARGB32, buffer.Width(),
            buffer.Height(), buffer.Stride() * 4);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo = cairo_create(surface);
        cairo_surface_destroy(surface);  // the context holds it
        if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cairo);
            cairo = nullptr;
            return nullptr;
        }
        cairoPixels = buffer.Data();
        cairoWidth = buffer.Width();
        cairoHeight = buffer.Height();
        cairoStride = buffer.Stride();
        return cairo;
    }

    void NextPaint() {
        ++paint;
        drawnLast = drawnNow;
        drawnBytesLast = drawnBytesNow;
        drawnNow = drawnBytesNow = 0;
    }

    void Drawn(Laid& entry) {
        if (entry.paint == paint)
            return;
        entry.paint = paint;
        ++drawnNow;
        drawnBytesNow += entry.key.size();
    }

    // The layout of `text` (already capped), made now if none is kept.
    Laid& Layout(std::string_view text) {
        if (auto found = index.find(text); found != index.end()) {
            laid.splice(laid.begin(), laid, found->second);
            return laid.front();
        }
        // Room for everything drawn in this paint and the last, and one more.
        const size_t most = std::clamp(drawnNow + drawnLast + 1, kCachedLayouts, kMaxCachedLayouts);
        const size_t mostBytes = std::clamp(drawnBytesNow + drawnBytesLast + text.size(), kCachedLayoutBytes,
                                            kMaxCachedLayoutBytes);
        while (!laid.empty() && (laid.size() >= most || laidBytes + text.size() > mostBytes)) {
            Laid& oldest = laid.back();
            index.erase(oldest.key);
            laidBytes -= oldest.key.size();
            g_object_unref(oldest.layout);
            laid.pop_back();
        }
        Laid entry;
        entry.key.assign(text);
        entry.layout = pango_layout_copy(prototype);
        const std::string safe = SafeText(text);
        pango_layout_set_text(entry.layout, safe.data(), int(safe.size()));
        PangoRectangle logical;
        pango_layout_get_extents(entry.layout, nullptr, &logical);
        entry.advance = float(logical.width) / PANGO_SCALE;
        pango_layout_get_pixel_extents(entry.layout, &entry.ink, nullptr);
        entry.baseline = double(pango_layout_get_baseline(entry.layout)) / PANGO_SCALE;
        ++made;
        laidBytes += entry.key.size();
        laid.push_front(std::move(entry));
        index.emplace(laid.front().key, laid.begin());
        return laid.front();
    }
};

TextFace::TextFace(const FontSpec& font) : serial_(NextFaceSerial()), font_(font) {
    if (font.testFont) {
        height_.ascent = Sane(font.testAscent, 0.0f, 1000.0f, 10.0f);
        height_.descent = Sane(font.testDescent, 0.0f, 1000.0f, 3.0f);
        height_.leading = 0.0f;
        return;
    }
    pango_ = std::make_unique<Pango>();
    pango_->fontMap = pango_cairo_font_map_new();
    pango_->context = pango_font_map_create_context(pango_->fontMap);
    pango_cairo_context_set_resolution(pango_->context, Sane(float(font.dpi), 10.0f, 1000.0f, 96.0f));
    // Measure with the same font options that drawing on an image surface uses.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(probe);
    pango_cairo_update_context(cr, pango_->context);
    cairo_destroy(cr);
    cairo_surface_destroy(probe);

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.empty() ? "sans-serif" : font.family.c_str());
    pango_font_description_set_size(description,
                                    int(Sane(float(font.sizePoints), 1.0f, 500.0f, 9.0f) * PANGO_SCALE));
    pango_->prototype = pango_layout_new(pango_->context);
    pango_layout_set_font_description(pango_->prototype, description);
    pango_layout_set_single_paragraph_mode(pango_->prototype, TRUE);
    pango_layout_set_width(pango_->prototype, -1);  // one line, never wrapped

    PangoFontMetrics* metrics = pango_context_get_metrics(pango_->context, description, nullptr);
    height_.ascent = float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    height_.descent = float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    const float lineHeight = float(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
    height_.leading = std::max(0.0f, lineHeight - height_.ascent - height_.descent);
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
}

TextFace::~TextFace() = default;

float TextFace::Width(std::string_view text) const {
    if (!pango_) {
        float width = 0.0f;
        ForEachTestGlyph(text, [&](bool) { width += kTestAdvance; });
        return width;
    }
    std::lock_guard lock(mutex_);
    return pango_->Layout(Capped(text)).advance;
}

uint64_t TextFace::LayoutsMade() const {
    if (!pango_)
        return 0;
    std::lock_guard lock(mutex_);
    return pango_->made;
}

size_t TextFace::LayoutsKept() const {
    if (!pango_)
        return 0;
    std::lock_guard lock(mutex_);
    return pango_->laid.size();
}

bool TextFace::Reaches(const FrameBuffer& buffer, float x, float y) const {
    if (!std::isfinite(x) || !std::isfinite(y) || buffer.Width() <= 0 || buffer.Height() <= 0)
        return false;
    const float reach = InkReach();
    return x <= float(buffer.Width()) && y + reach >= 0.0f && y - reach <= float(buffer.Height());
}

void TextFace::NextPaint() const {
    if (!pango_)
        return;
    std::lock_guard lock(mutex_);
    pango_->NextPaint();
}

float TextFace::Draw(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb) const {
    return Draw(buffer, text, x, y, argb, 0, buffer.Height() - 1);
}

float TextFace::Draw(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb, int top,
                     int bottom) const {
    top = std::max(top, 0);
    bottom = std::min(bottom, buffer.Height() - 1);
    return pango_ ? DrawPango(buffer, text, x, y, argb, top, bottom)
                  : DrawTestFace(buffer, text, x, y, argb, top, bottom);
}

void TextFace::InkRows(float y, int* top, int* bottom) const {
    // Reaches holds y within a few line heights of a buffer, so these fit.
    const float reach = InkReach();
    *top = int(std::floor(y - reach)) - 1;
    *bottom = int(std::ceil(y + reach)) + 1;
}

float TextFace::DrawTestFace(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb,
                             int clipTop, int clipBottom) const {
    Painter painter(buffer);
    painter.ClipRows(clipTop, clipBottom);
    const int top = PixelOf(y - height_.ascent);
    const int bottom = PixelOf(y) - 1;
    // The advance is summed on its own: pen - x is NaN or 0 at a pen far off
    // or not finite, and the advance must not depend on where the text goes.
    float advance = 0.0f;
    ForEachTestGlyph(text, [&](bool isSpace) {
        if (!isSpace && top <= bottom) {
            const int left = PixelOf(x + advance);
            painter.FillRect(BRect(float(left), float(top), float(left + kTestBoxWidth - 1), float(bottom)),
                             argb);
        }
        advance += kTestAdvance;
    });
    return advance;
}

float TextFace::DrawPango(FrameBuffer& buffer, std::string_view text, float x, float y, uint32_t argb,
                          int clipTop, int clipBottom) const {
    std::lock_guard lock(mutex_);
    Pango::Laid& laid = pango_->Layout(Capped(text));
    const float advance = laid.advance;
    if (!Reaches(buffer, x, y) || clipBottom < clipTop)
        return advance;
    const PangoRectangle& ink = laid.ink;
    const double top = double(y) - laid.baseline;
    // The band the ink may cover (cairo is never handed coordinates beyond
    // what its fixed point holds: Reaches keeps y near the buffer).
    const double reach = InkReach();
    const double bandTop = std::max(double(y) - reach, top + ink.y);
    const double bandBottom = std::min(double(y) + reach, top + ink.y + ink.height);
    if (top + ink.y + ink.height < 0.0 || double(x) + ink.x + ink.width < 0.0 || bandBottom <= bandTop ||
        bandTop > double(buffer.Height()) || bandBottom < 0.0) {
        return advance;
    }
    pango_->Drawn(laid);
    cairo_t* cr = pango_->CairoOn(buffer);
    if (cr != nullptr) {
        cairo_set_source_rgb(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
                             (argb & 0xff) / 255.0);
        const bool cut = top + ink.y < double(y) - reach || top + ink.y + ink.height > double(y) + reach;
        // Whole rows: within them cairo gives the pixels it gives unclipped.
        const bool rows = clipTop > 0 || clipBottom < buffer.Height() - 1;
        if (cut || rows)
            cairo_save(cr);
        if (rows) {
            cairo_rectangle(cr, 0, clipTop, buffer.Width(), clipBottom - clipTop + 1);
            cairo_clip(cr);
        }
        if (cut) {
            cairo_rectangle(cr, 0, double(y) - reach, buffer.Width(), 2 * reach);
            cairo_clip(cr);
        }
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, laid.layout);
        cairo_new_path(cr);
        if (cut || rows)
            cairo_restore(cr);
        cairo_surface_flush(cairo_get_target(cr));
        // The ink within its band, with a pixel's margin for anti-aliasing.
        const int left = int(std::floor(x)) + ink.x - 1;
        const int inkTop = std::max(int(std::floor(bandTop)) - 1, clipTop);
        const int inkBottom = std::min(int(std::ceil(bandBottom)) + 1, clipBottom);
        buffer.MarkDirty({left, inkTop, ink.width + 3, inkBottom - inkTop + 1});
    }
    return advance;
}

std::shared_ptr<const TextFace> ViewFont() {
    // Never destroyed, so windows drawing while the process exits stay safe.
    static auto* mutex = new std::mutex;
    static auto* face = new std::shared_ptr<const TextFace>;
    const FontSpec font = TheDesktop().Surfaces().DefaultFont();
    std::lock_guard lock(*mutex);
    if (!*face || !SameFont((*face)->Font(), font))
        *face = std::make_shared<const TextFace>(font);
    return *face;
}

}  // namespace platform

// g++ says __SANITIZE_ADDRESS__; clang only answers __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELIN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TRELIN_ADDRESS_SANITIZER)
// Fontconfig keeps parts of its configuration for the life of the process,
// which the leak checker reports at exit; it is none of ours, and every
// program and test that draws text would carry the same report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
