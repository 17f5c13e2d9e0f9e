// Any bytes as a window title, drawn with the Pango face and with the test
// face into a small buffer. Input: the pen's x and y (raw floats, so NaN,
// infinities and huge values come up), then the title's bytes.
#include <glib.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "src/text.h"

using platform::FrameBuffer;
using platform::TextFace;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 24;
constexpr uint32_t kBackground = 0xff202020;
constexpr uint32_t kInk = 0xffe0c040;

const TextFace& RealFace() {
    static const auto* face = new TextFace(platform::FontSpec{});
    return *face;
}

const TextFace& TestFace() {
    static const auto* face = [] {
        platform::FontSpec fontSpec;
        fontSpec.testFont = true;
        return new TextFace(fontSpec);
    }();
    return *face;
}

bool Inside(const platform::PixelRect& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Draws, then checks what changed: only pixels inside the dirty region, and
// the advance is the measured width.
void DrawAndCheck(const TextFace& face, std::string_view title, float x, float y, bool boxes) {
    FrameBuffer buffer;
    buffer.Resize(kWidth, kHeight, kBackground);
    buffer.TakeDirty();
    const float advance = face.Draw(buffer, title, x, y, kInk);
    FUZZ_CHECK(std::isfinite(advance) && advance >= 0.0f);
    FUZZ_CHECK(advance == face.Width(title));
    const platform::PixelRect dirty = buffer.TakeDirty();
    FUZZ_CHECK(dirty.x >= 0 && dirty.y >= 0 && dirty.x + dirty.width <= kWidth &&
               dirty.y + dirty.height <= kHeight);
    for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            const uint32_t pixel = buffer.Pixel(px, py);
            if (pixel == kBackground)
                continue;
            FUZZ_CHECK(Inside(dirty, px, py));
            if (boxes)
                FUZZ_CHECK(pixel == kInk);  // the test face draws solid boxes only
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const float x = in.F32();
    const float y = in.F32();
    const std::string_view title(reinterpret_cast<const char*>(in.Rest()), in.RestSize());

    // What the faces lay out: valid UTF-8, no NUL, bounded; a valid title
    // that fits is kept as it is.
    const std::string safe = platform::SafeText(title);
    FUZZ_CHECK(g_utf8_validate(safe.data(), gssize(safe.size()), nullptr));
    FUZZ_CHECK(safe.size() <= 3 * platform::kMaxTextBytes);
    const std::string_view beforeNul = title.substr(0, title.find('\0'));
    if (beforeNul.size() <= platform::kMaxTextBytes &&
        g_utf8_validate(beforeNul.data(), gssize(beforeNul.size()), nullptr))
        FUZZ_CHECK(safe == beforeNul);

    DrawAndCheck(TestFace(), title, x, y, true);
    DrawAndCheck(RealFace(), title, x, y, false);
    return 0;
}
