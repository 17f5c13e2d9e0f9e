// Plain value types and constants of the kit: integers, geometry, colours,
// file references and the codes that windows, views and bitmaps take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using status_t = int32;
using team_id = int32;
using thread_id = int32;
using bigtime_t = int64;

// Status codes. Zero is success; every failure is negative.
enum : status_t {
    B_OK = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -2147483647 - 1,
    B_BAD_VALUE = -2147483647,
    B_NAME_NOT_FOUND = -2147483646,
    B_BAD_TEAM_ID = -2147483645,
    B_BAD_PORT_ID = -2147483644,  // the target of a post is gone
    B_BAD_TYPE = -2147483643,
    B_MISMATCHED_VALUES = -2147483642,
};

struct BPoint {
    float x = 0.0f;
    float y = 0.0f;
    constexpr BPoint() = default;
    constexpr BPoint(float x, float y) : x(x), y(y) {}
    bool operator==(const BPoint&) const = default;
};

// A rectangle that includes its edges: BRect(0, 0, 15, 15) covers 16 x 16 pixels.
struct BRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = -1.0f;
    float bottom = -1.0f;
    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr BPoint LeftTop() const { return {left, top}; }
    constexpr BPoint RightBottom() const { return {right, bottom}; }
    bool operator==(const BRect&) const = default;
};

struct rgb_color {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;
    bool operator==(const rgb_color&) const = default;
};

// The view colour that means "never erase before drawing".
inline constexpr rgb_color B_TRANSPARENT_COLOR{0x77, 0x74, 0x77, 0x00};

struct pattern {
    uint8 data[8];
};
inline constexpr pattern B_SOLID_HIGH{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW{{0, 0, 0, 0, 0, 0, 0, 0}};

struct font_height {
    float ascent = 0.0f;
    float descent = 0.0f;
    float leading = 0.0f;
};

struct escapement_delta {
    float nonspace = 0.0f;
    float space = 0.0f;
};

namespace platform {
class TeamRefs;
}

// A reference to a file: its full path; `name` is the leaf (after the last '/').
// The path is immutable and shared by every copy, so copying a reference (a
// roster answer, a message field) allocates nothing; `name` points into that
// shared storage and is never written through. A reference the roster makes
// for a running application also remembers that application's team, for the
// kit alone (its icon is asked for by team, never by path).
struct entry_ref {
    entry_ref();
    explicit entry_ref(const char* path);
    entry_ref(const entry_ref& other) = default;
    entry_ref& operator=(const entry_ref& other) = default;
    ~entry_ref() = default;

    const std::string& Path() const { return stored_->path; }
    bool operator==(const entry_ref& other) const { return Path() == other.Path(); }

    char* name;  // NUL-terminated leaf name

private:
    friend class platform::TeamRefs;
    struct Stored {
        std::string path;
        std::string leaf;
        int32_t team = -1;  // -1: a reference to no running application
    };
    entry_ref(const char* path, int32_t team);
    std::shared_ptr<const Stored> stored_;
};

struct app_info {
    team_id team = -1;
    thread_id thread = -1;
    uint32 flags = 0;
    entry_ref ref;
    std::string signature;
};

enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0,
    B_CMAP8 = 4,
    B_RGB32 = 8,
};

enum icon_size : int32 {
    B_MINI_ICON = 16,
    B_LARGE_ICON = 32,
};

enum window_look : uint32 {
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel : uint32 {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

enum : uint32 {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
};

inline constexpr uint32 B_CURRENT_WORKSPACE = 0;
inline constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

// View resizing modes and flags.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT_TOP = 0x1010,
    B_FOLLOW_ALL_SIDES = 0x1234,
};
enum : uint32 {
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
};

// Pointer transit codes of BView::MouseMoved.
enum : uint32 {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// Four-character message codes the kit itself uses.
enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',
    B_SOME_APP_ACTIVATED = 'BRAW',
    B_PULSE = '_PUL',
};

// Roster watch masks.
enum : uint32 {
    B_REQUEST_LAUNCHED = 0x00000001,
    B_REQUEST_QUIT = 0x00000002,
    B_REQUEST_ACTIVATED = 0x00000004,
};
