// What a BWindow keeps besides its loop: its surface on the desktop, its
// frame buffer and its child view. Lives on the window's thread.
#pragma once

#include "frame_buffer.h"

class BView;
class BWindow;

namespace platform {

class WindowCore {
public:
    FrameBuffer& Buffer() { return buffer_; }

    // (The loop helper fills in the rest: surface, listener, child view,
    // presenting what changed after each hook.)

private:
    FrameBuffer buffer_;
};

}  // namespace platform
