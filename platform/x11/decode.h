// Decoders of the window properties the X11 desktop reads. Every one is a pure
// function over what a GetProperty reply holds (the value bytes, their type
// atom and format), because other programs set these properties and any of
// them may be wrong, truncated, oversized or hostile: a decoder gives a safe
// value or nothing, never reads past `bytes`, and caps what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "caps.h"
#include "utf8.h"

namespace platform::x11 {

// The value of one property as the server returned it. `bytes` is the length
// of `data` in bytes; format-32 items are in host byte order (as XCB hands
// them over), but `data` need not be aligned.
struct RawProperty {
    const void* data = nullptr;
    size_t bytes = 0;
    uint32_t type = 0;  // type atom; 0 (None) when the property is absent
    uint8_t format = 0;
};

// Predefined atoms the decoders check types against.
inline constexpr uint32_t kAtomAtom = 4;
inline constexpr uint32_t kAtomCardinal = 6;
inline constexpr uint32_t kAtomString = 31;
inline constexpr uint32_t kAtomWindow = 33;

// Caps: what a decoder keeps at most, whatever a client claims.
using platform::kTitleMaxBytes;                  // UTF-8 bytes of a title, as on every desktop
inline constexpr size_t kMachineMaxBytes = 255;  // a host name
inline constexpr size_t kClassMaxBytes = 255;    // each WM_CLASS part
inline constexpr size_t kAtomListMax = 64;       // types or states of one window
inline constexpr size_t kWindowListMax = 65536;  // clients of one screen
inline constexpr uint32_t kIconSideMax = 1024;   // width or height of one icon entry

// An icon as 0xAARRGGBB pixels, row by row, not premultiplied.
struct IconPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// _NET_WM_ICON: CARDINAL/32, entries of width, height and width*height pixels.
// Picks the entry nearest `want` x `want` (ties go to the larger). An entry
// with a side of 0 or above kIconSideMax, or one that claims more pixels than
// the data holds, ends the walk: nothing after it can be located safely.
std::optional<IconPixels> DecodeIcon(const RawProperty& p, uint32_t want = 16);

// _NET_WM_NAME: UTF8_STRING/8, kept only when valid UTF-8. Cut at the first
// NUL, then to kTitleMaxBytes on a character boundary.
std::optional<std::string> DecodeUtf8Title(const RawProperty& p, uint32_t utf8Atom);

// WM_NAME: STRING/8 as Latin-1, converted to UTF-8 (also a valid UTF8_STRING,
// which some clients set). Cut at the first NUL and capped like the above.
std::optional<std::string> DecodeLatin1Title(const RawProperty& p, uint32_t utf8Atom);

// ATOM/32 lists (_NET_WM_WINDOW_TYPE, _NET_WM_STATE, _NET_SUPPORTED when
// `max` is raised); a trailing partial item is dropped.
std::vector<uint32_t> DecodeAtomList(const RawProperty& p, size_t max = kAtomListMax);

// WINDOW/32 lists (_NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING), in the order
// given; zero XIDs are dropped.
std::vector<uint32_t> DecodeWindowList(const RawProperty& p);

// The first item of a CARDINAL/32 (_NET_WM_PID, _NET_WM_DESKTOP) or a
// WINDOW/32 (_NET_ACTIVE_WINDOW, _NET_SUPPORTING_WM_CHECK) property.
std::optional<uint32_t> DecodeCardinal(const RawProperty& p);
std::optional<uint32_t> DecodeWindow(const RawProperty& p);

// WM_STATE: type WM_STATE, format 32, state then icon window. Only the
// ICCCM states Withdrawn (0), Normal (1) and Iconic (3) are accepted.
inline constexpr uint32_t kWithdrawnState = 0;
inline constexpr uint32_t kNormalState = 1;
inline constexpr uint32_t kIconicState = 3;
std::optional<uint32_t> DecodeWmState(const RawProperty& p, uint32_t wmStateAtom);

// WM_CLASS: STRING/8, instance NUL class NUL (Latin-1, returned as UTF-8).
struct WmClass {
    std::string instance;
    std::string className;
};
std::optional<WmClass> DecodeWmClass(const RawProperty& p);

// WM_CLIENT_MACHINE: STRING/8 host name, cut at the first NUL.
std::optional<std::string> DecodeClientMachine(const RawProperty& p);

// Xft.dpi from the RESOURCE_MANAGER string (STRING/8, lines "name:\tvalue").
// Only a plain number between 1 and 2000 is accepted.
std::optional<double> DecodeXftDpi(const RawProperty& p);

// Whether `text` is well-formed UTF-8: the check every desktop shares.
using platform::IsValidUtf8;

// The window-type code the window list gets: normal or none 0, dialog 1026,
// every other kind a code of its own. `types` is _NET_WM_WINDOW_TYPE in the
// client's order of preference; the first type this desktop knows decides.
struct WindowTypeAtoms {
    uint32_t normal = 0;
    uint32_t dialog = 0;
    std::vector<uint32_t> others;  // every other known type, each gets 1 + its index
};
uint32_t WindowTypeCode(const std::vector<uint32_t>& types, const WindowTypeAtoms& known);

}  // namespace platform::x11
