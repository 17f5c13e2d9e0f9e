// The Latin-1 string properties other than titles: WM_CLASS,
// WM_CLIENT_MACHINE and Xft.dpi in RESOURCE_MANAGER. Input: type index,
// format, then the property's bytes.
#include <cmath>

#include "fuzz_property.h"

using namespace platform::x11;

namespace {

bool IsString8(const RawProperty& p) {
    return p.type == kAtomString && p.format == 8;
}

void CheckClassPart(const std::string& part) {
    FUZZ_CHECK(part.size() <= kClassMaxBytes);
    FUZZ_CHECK(fuzz::ValidUtf8(part));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const RawProperty p = fuzz::TakeProperty(in);

    const std::optional<WmClass> wmClass = DecodeWmClass(p);
    FUZZ_CHECK(wmClass.has_value() == (IsString8(p) && p.bytes > 0));
    if (wmClass) {
        CheckClassPart(wmClass->instance);
        CheckClassPart(wmClass->className);
        // Plain ASCII comes through unchanged (up to the cap).
        const std::string_view instance = fuzz::BeforeNul(p);
        bool ascii = true;
        for (char c : instance)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii)
            FUZZ_CHECK(wmClass->instance == instance.substr(0, kClassMaxBytes));
    }

    const std::optional<std::string> machine = DecodeClientMachine(p);
    const std::string_view name = fuzz::BeforeNul(p);
    if (IsString8(p) && !name.empty() && name.size() <= kMachineMaxBytes)
        FUZZ_CHECK(machine == std::string(name));
    else
        FUZZ_CHECK(!machine);

    const std::optional<double> dpi = DecodeXftDpi(p);
    if (dpi) {
        FUZZ_CHECK(IsString8(p));
        FUZZ_CHECK(std::isfinite(*dpi) && *dpi >= 1.0 && *dpi <= 2000.0);
    }
    return 0;
}
