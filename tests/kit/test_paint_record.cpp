// A paint's record: after every paint the buffer holds exactly what drawing
// every call at once gives, every pixel that changed is marked changed, and
// rows whose calls are the same as last time are neither drawn nor marked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/bitmap.h"
#include "src/paint_record.h"
#include "src/painter.h"
#include "src/text.h"
#include "test_helpers.h"

namespace {

using platform::FrameBuffer;
using platform::PaintRecord;
using platform::TextFace;
using trelin_test::Argb;

constexpr int kWidth = 100, kRow = 20, kRows = 12, kHeight = kRows * kRow;
constexpr uint32_t kBack = Argb(230, 230, 230), kInk = Argb(0, 0, 0), kLight = Argb(255, 255, 255),
                   kShade = Argb(130, 130, 130);

platform::FontSpec Font(bool real) {
    if (!real)
        return trelin_test::TestFont(10, 3);
    platform::FontSpec font;
    font.family = "DejaVu Sans";
    font.sizePoints = 9.0;
    return font;
}

// What a paint draws: a list of rows in the shape the program paints them.
struct Scene {
    std::vector<std::string> titles;
    int pressed = 0;
    uint32_t strip = kBack;
    uint8 iconIndex = 40;  // written into the icon's pixels before the paint
    bool fill = true;      // false: only the pressed row's bevel, over what is there
};

// Draws either at once (record null) or into a record.
class Canvas {
public:
    Canvas(FrameBuffer& buffer, PaintRecord* record) : buffer_(buffer), record_(record) {}
    void Fill(BRect r, uint32_t argb) {
        record_ ? record_->FillRect(r, argb, 0, 0) : platform::Painter(buffer_).FillRect(r, argb);
    }
    void Line(BPoint a, BPoint b, uint32_t argb) {
        record_ ? record_->StrokeLine(a, b, argb, 0, 0) : platform::Painter(buffer_).StrokeLine(a, b, argb);
    }
    void Bitmap(const BBitmap& bitmap, BPoint at) {
        record_ ? record_->DrawBitmap(bitmap, at, 0, 0) : platform::Painter(buffer_).DrawBitmap(bitmap, at);
    }
    void Text(const std::shared_ptr<const TextFace>& face, const std::string& text, float x, float y) {
        if (!face->Reaches(buffer_, x, y))
            return;  // as the view does
        if (record_) {
            record_->DrawString(face, text, x, y, kInk);
        } else {
            face->Draw(buffer_, text, x, y, kInk);
        }
    }

private:
    FrameBuffer& buffer_;
    PaintRecord* record_;
};

void Bevel(Canvas& c, int row, bool pressed) {
    const float top = float(row * kRow), bottom = top + kRow - 1;
    const uint32_t high = pressed ? kLight : kShade, low = pressed ? kShade : kLight;
    c.Line(BPoint(0, top), BPoint(kWidth - 1, top), low);
    c.Line(BPoint(0, bottom), BPoint(kWidth - 1, bottom), high);
    c.Line(BPoint(0, bottom), BPoint(0, top), low);
    c.Line(BPoint(kWidth - 1, bottom), BPoint(kWidth - 1, top), high);
}

void Paint(Canvas& c, const Scene& s, const std::shared_ptr<const TextFace>& face, BBitmap& icon) {
    std::memset(icon.Bits(), s.iconIndex, size_t(icon.BitsLength()));
    if (!s.fill) {
        Bevel(c, s.pressed, true);
        return;
    }
    c.Fill(BRect(0, 0, kWidth - 1, kHeight - 1), kBack);
    for (size_t i = 0; i < s.titles.size(); ++i) {
        const int row = int(i) + 1;
        c.Text(face, s.titles[i], 6, float(row * kRow + kRow - 5));
        c.Fill(BRect(90, float(row * kRow), kWidth - 1, float(row * kRow + kRow - 1)), s.strip);
        Bevel(c, row, row == s.pressed);
        c.Line(BPoint(84, float(row * kRow + 3)), BPoint(88, float(row * kRow + 12)), kInk);  // a slant
    }
    c.Bitmap(icon, BPoint(70, 2));
    c.Bitmap(icon, BPoint(56, -5));                  // its top rows above the buffer
    c.Bitmap(icon, BPoint(40, float(kHeight - 3)));  // its bottom rows below
    c.Text(face, "header", 6, kRow - 5);
}

Scene Rows(int pressed = 1) {
    Scene s;
    for (int i = 0; i < kRows - 1; ++i)
        s.titles.push_back("window " + std::to_string(100 + i));
    s.pressed = pressed;
    return s;
}

class Recorded : public testing::TestWithParam<bool> {
protected:
    Recorded()
        : face_(std::make_shared<const TextFace>(Font(GetParam()))), icon_(BRect(0, 0, 7, 7), B_CMAP8) {
        buffer_.Resize(kWidth, kHeight, 0xFF123456u);
        reference_.Resize(kWidth, kHeight, 0xFF123456u);
    }

    // One paint through the record; the reference draws the same at once.
    // Checks the buffer against it and that every changed pixel is marked.
    void Through(const Scene& scene) {
        const int width = buffer_.Width(), height = buffer_.Height();
        const std::vector<uint32_t> before(buffer_.Data(), buffer_.Data() + size_t(width) * height);
        buffer_.TakeDirty();
        record_.Begin(buffer_);
        Canvas recording(buffer_, &record_);
        Paint(recording, scene, face_, icon_);
        record_.End();
        Canvas atOnce(reference_, nullptr);
        Paint(atOnce, scene, face_, icon_);
        const platform::PixelRect dirty = buffer_.TakeDirty();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t now = buffer_.Pixel(x, y);
                ASSERT_EQ(now, reference_.Pixel(x, y)) << x << "," << y;
                if (now != before[size_t(y) * width + x]) {
                    ASSERT_TRUE(x >= dirty.x && x < dirty.x + dirty.width && y >= dirty.y &&
                                y < dirty.y + dirty.height)
                        << x << "," << y << " changed and is not marked";
                }
            }
        }
        dirty_ = dirty;
    }

    std::shared_ptr<const TextFace> face_;
    BBitmap icon_;
    FrameBuffer buffer_, reference_;
    PaintRecord record_;
    platform::PixelRect dirty_;
};

struct Change {
    const char* name;
    Scene (*second)();
    int fewestRows, mostRows;  // drawn by the second paint
};

Scene Same() {
    return Rows();
}
Scene OneTitle() {
    Scene s = Rows();
    s.titles[5] = "a new title";
    return s;
}
Scene PressedMoves() {
    return Rows(4);
}
Scene StripColour() {
    Scene s = Rows();
    s.strip = Argb(200, 10, 10);
    return s;
}
Scene IconPixels() {
    Scene s = Rows();
    s.iconIndex = 41;
    return s;
}
Scene ARowLess() {
    Scene s = Rows();
    s.titles.pop_back();
    return s;
}
Scene BevelOnly() {
    Scene s = Rows(7);
    s.fill = false;
    return s;
}

const Change kChanges[] = {
    {"the same calls", Same, 0, 0},
    // Its band and its neighbours' calls over it, clipped: a few rows' worth.
    {"one title", OneTitle, 1, 7 * kRow},
    {"the pressed row", PressedMoves, 2, 4 * kRow + 2 * 16},
    {"every strip", StripColour, kHeight - kRow, kHeight},
    {"the icon's pixels, same bitmap", IconPixels, 8 + 3, kRow + 3 + 16},
    {"a row less", ARowLess, kRow, 6 * kRow},
    {"a bevel over what is there", BevelOnly, kRow, kRow},
};

TEST_P(Recorded, ASecondPaintDrawsOnlyTheRowsItChangesAndLeavesWhatDrawingAllGives) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        record_.Forget();
        Through(Rows());
        EXPECT_EQ(record_.RowsDrawn(), kHeight);  // nothing known: all of it
        Through(change.second());
        EXPECT_GE(record_.RowsDrawn(), change.fewestRows);
        EXPECT_LE(record_.RowsDrawn(), change.mostRows);
        if (change.mostRows == 0) {
            EXPECT_EQ(dirty_.height, 0);
        }
        // And back: what the first paint drew is drawn again where it changed.
        Through(Rows());
    }
}

TEST_P(Recorded, RowsDrawnOutsideAPaintOrNewAfterAResizeAreDrawnAgain) {
    Through(Rows());
    // Drawing at once, then a paint of the same calls: nothing is known.
    platform::Painter(buffer_).FillRect(BRect(10, 50, 20, 60), kInk);
    platform::Painter(reference_).FillRect(BRect(10, 50, 20, 60), kInk);
    record_.Forget();
    Through(Rows());
    EXPECT_EQ(record_.RowsDrawn(), kHeight);

    // Shorter, then the old height again: the rows cut off and given back
    // hold the fill colour, and are drawn again; the rows kept are not.
    for (FrameBuffer* b : {&buffer_, &reference_})
        b->Resize(kWidth, 3 * kRow, 0xFF00FF00u);
    record_.Resized(kWidth, 3 * kRow);
    for (FrameBuffer* b : {&buffer_, &reference_})
        b->Resize(kWidth, kHeight, 0xFF00FF00u);
    record_.Resized(kWidth, kHeight);
    Through(Rows());
    EXPECT_EQ(record_.RowsDrawn(), kHeight - 3 * kRow);

    // Another width: nothing is known.
    for (FrameBuffer* b : {&buffer_, &reference_})
        b->Resize(kWidth - 10, kHeight, 0xFF00FF00u);
    record_.Resized(kWidth - 10, kHeight);
    Through(Rows());
    EXPECT_EQ(record_.RowsDrawn(), kHeight);
}

TEST_P(Recorded, AnotherFaceDrawsItsTextAgainEvenWithTheSameFont) {
    Through(Rows());
    face_ = std::make_shared<const TextFace>(Font(GetParam()));
    Through(Rows());
    EXPECT_GE(record_.RowsDrawn(), kHeight / 2);
}

INSTANTIATE_TEST_SUITE_P(Faces, Recorded, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Real" : "Test";
                         });

}  // namespace
