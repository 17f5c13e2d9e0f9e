// trelin's surface read from a compositor's screen where everything around it
// is the backdrop: a window behind everything in a colour trelin never draws.
// Where the backdrop starts right of and below the surface's place is its
// size. The tests of the real trelin on a Wayland compositor and the
// contract's run of it there read the screen through this.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "trelin_rows.h"
#include "wl_session.h"

namespace trelin_test {

inline constexpr uint32_t kBackdrop = 0xFF00FF;  // the test client's windows: a colour trelin never draws

class BackdropScreen {
public:
    // Reads the screen's pixels in a rectangle given in the screen's pixels.
    using Reader = std::function<std::optional<Picture>(int x, int y, int width, int height)>;

    // The surface's top-left corner on the screen and the width it is drawn at.
    BackdropScreen(Reader read, int left, int top, int width)
        : read_(std::move(read)), left_(left), top_(top), width_(width) {}

    // Where the screen cannot be read (a KWin that composites with QPainter):
    // the surface's frame as window management tells it stands in for its
    // size, and Grab gives nothing.
    using Framer = std::function<std::optional<WlClient::Frame>()>;
    BackdropScreen& WithoutPixels(Framer frame) {
        frame_ = std::move(frame);
        return *this;
    }

    // The width along the surface's top row and the height down to the first
    // row that is backdrop all across the surface's width (without pixels:
    // the frame's size once it is at the surface's place).
    std::optional<std::pair<int, int>> Size() const {
        if (frame_) {
            const std::optional<WlClient::Frame> f = frame_();
            if (!f || f->x != left_ || f->y != top_)
                return std::nullopt;
            return std::make_pair(f->width, f->height);
        }
        auto p = read_(left_, top_, width_ + 10, 500);
        if (!p)
            return std::nullopt;
        int width = 0;
        while (width < p->width && p->At(width, 0) != kBackdrop)
            ++width;
        int height = 0;
        for (; height < p->height; ++height) {
            bool backdrop = true;
            for (int x = 0; x < width_ && backdrop; ++x)
                backdrop = p->At(x, height) == kBackdrop;
            if (backdrop)
                break;
        }
        return std::make_pair(width, height);
    }

    // The surface's pixels, as high as it is now.
    Picture Grab() const {
        if (frame_)
            return {};
        auto size = Size();
        if (!size || size->second == 0)
            return {};
        return read_(left_, top_, width_, size->second).value_or(Picture{});
    }

    // Waits for the collapsed surface `width` pixels wide; its row height, or
    // 0 when it did not show.
    int WaitForCollapsed(int width, double seconds) const {
        CollapsedHeight collapsed;
        const bool settled = WaitUntil(
            [&] {
                auto size = Size();
                return collapsed.Settled(size && size->first == width ? std::optional<int>(size->second)
                                                                      : std::nullopt);
            },
            seconds, Pause);
        return settled ? collapsed.RowHeight() : 0;
    }

private:
    Reader read_;
    Framer frame_;
    int left_;
    int top_;
    int width_;
};

}  // namespace trelin_test
