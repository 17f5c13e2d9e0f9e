// See own_icon.h.
#include "own_icon.h"

namespace platform::x11 {

namespace {
const uint32_t kOwnIcon[] = {
#include "own_icon_data.inc"
};
}  // namespace

std::span<const uint32_t> OwnIconProperty() {
    return kOwnIcon;
}

}  // namespace platform::x11
