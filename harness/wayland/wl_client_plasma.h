// The test client's view of KWin: its window list through Plasma window
// management and its pointer through KWin's fake input, where KWin offers them
// (to a client its desktop entry allows). Used by wl_client.cpp only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wl_registry;

namespace wl_client_plasma {

// Takes the global when it is one of KWin's; true when it was.
bool Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

bool HasWindowList();
struct Window {
    std::string title, appId;
    bool activated = false, minimized = false, child = false;
    uint32_t pid = 0;
    // Its frame on the screen, once KWin has told it.
    bool placed = false;
    int x = 0, y = 0;
    uint32_t width = 0, height = 0;
};
// Every window KWin has told of in full, its own order.
std::vector<Window> Windows();
// Asks KWin to activate (or to minimise) the window with that title; false: none has it.
bool Activate(const std::string& title);
bool Minimize(const std::string& title);

bool HasPointer();
// The pointer to a point of the screen; a press and release of a button (evdev code).
void Move(int x, int y);
void Click(uint32_t button);

}  // namespace wl_client_plasma
