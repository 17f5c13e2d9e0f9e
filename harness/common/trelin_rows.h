// What trelin's pixels say, read back from a real screen (an X server's
// window, a Wayland compositor's screen copy): the picture and its rows. Used
// by the tests of the real program on every desktop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelin_test {

// One read of pixels (0xRRGGBB each).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<size_t>(y) * width + x];
    }
    int Grey(int x, int y) const { return static_cast<int>(At(x, y) >> 16 & 0xFF); }
};

// What the window's pixels say about its rows, given the row height R the
// window's collapsed height reveals (collapsed height = R + 1). A row's float
// height lies in [R - 1, R); rows are sampled at their middle.
struct RowReading {
    int listed = 0;             // button rows with a bevel at x = 0
    int pressed = -1;           // the row whose left edge is the shaded grey (0: the header)
    std::vector<int> inkRight;  // per button row: the rightmost dark column of its label, or -1
};

// A reading as a line for a failed expectation.
inline std::string Describe(const RowReading& r) {
    std::string s = "listed " + std::to_string(r.listed) + ", pressed " + std::to_string(r.pressed) + ", ink";
    for (int x : r.inkRight)
        s += " " + std::to_string(x);
    return s;
}

// The middle of row `row` (0 = the header, 1 = the first button) in window coordinates.
inline std::pair<int, int> RowMiddle(int rowHeight, int row) {
    const double top = row * (rowHeight - 0.5);
    return {50, static_cast<int>(top + (rowHeight - 1) / 2.0)};
}

// trelin's collapsed height, read again and again until it settles: one row
// + 1 high, and a row holds text with pads of 5 above and below, so a height
// under 12 (or over `highest`) is not the collapsed one yet, and the same
// height read twice in a row is not one in passing.
class CollapsedHeight {
public:
    explicit CollapsedHeight(int highest = 400) : highest_(highest) {}
    // One reading (nothing: none this time); true once the height has
    // settled, and then RowHeight() is the row it reveals.
    bool Settled(std::optional<int> height) {
        if (!height || *height < 12 || *height > highest_)
            return false;
        if (first_ != height) {
            first_ = height;
            return false;
        }
        return true;
    }
    int RowHeight() const { return first_.value_or(1) - 1; }

private:
    int highest_;
    std::optional<int> first_;
};

inline RowReading ReadRows(const Picture& picture, int rowHeight) {
    constexpr int kLight = 255;    // a raised bevel's left edge
    constexpr int kShade = 130;    // a pressed bevel's left edge
    constexpr int kLabelCut = 95;  // where the strip cuts labels (0.95 x the width)
    RowReading reading;
    if (rowHeight <= 0 || picture.width == 0)
        return reading;
    if (picture.Grey(0, RowMiddle(rowHeight, 0).second) == kShade)
        reading.pressed = 0;
    for (int row = 1;; ++row) {
        const int y = RowMiddle(rowHeight, row).second;
        if (y >= picture.height)
            break;
        const int grey = picture.Grey(0, y);
        if (grey != kLight && grey != kShade)
            break;
        ++reading.listed;
        if (grey == kShade)
            reading.pressed = row;
        // The label's ink: dark pixels between the bevel's edges, left of the strip.
        const int top = static_cast<int>(row * (rowHeight - 0.5)) + 2;
        int right = -1;
        for (int yy = top; yy < top + rowHeight - 5 && yy < picture.height; ++yy) {
            for (int x = 2; x < kLabelCut; ++x) {
                if (picture.Grey(x, yy) < 128)
                    right = std::max(right, x);
            }
        }
        reading.inkRight.push_back(right);
    }
    return reading;
}

}  // namespace trelin_test
