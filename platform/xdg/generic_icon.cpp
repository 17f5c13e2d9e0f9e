// The icon shown when neither the window nor the theme has one.
#include "xdg.h"

namespace platform::xdg {

ArgbImage GenericIcon() {
    constexpr uint32_t kClear = 0x00000000, kFrame = 0xFF404040, kBar = 0xFF3060C0, kBody = 0xFFF0F0F0;
    ArgbImage image;
    image.width = 16;
    image.height = 16;
    image.pixels.assign(256, kClear);
    for (int y = 1; y <= 14; ++y) {
        for (int x = 1; x <= 14; ++x) {
            uint32_t c = kBody;
            if (x == 1 || x == 14 || y == 1 || y == 14)
                c = kFrame;
            else if (y <= 4)
                c = kBar;
            image.pixels[static_cast<size_t>(y) * 16 + x] = c;
        }
    }
    return image;
}

}  // namespace platform::xdg
