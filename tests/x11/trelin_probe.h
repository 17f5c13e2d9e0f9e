// The real trelin process on a test X session, seen from outside: its window
// found by WM_CLASS, its size and pixels read back from the server, its trace
// lines on standard output collected as they come, and the pointer moved and
// clicked through xdotool as a user would.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trelin_rows.h"
#include "x_session.h"

namespace trelin_test {

class TrelinProbe {
public:
    // Starts trelin on `session` with its boot folder under a private
    // directory, and `env` added to its environment.
    explicit TrelinProbe(XSession& session, const std::string& executable,
                         const std::map<std::string, std::string>& env = {});
    ~TrelinProbe();
    TrelinProbe(const TrelinProbe&) = delete;
    TrelinProbe& operator=(const TrelinProbe&) = delete;

    // Waits until trelin's window is mapped at its own width; false on the deadline.
    bool WaitForWindow(double seconds = 20);
    xcb_window_t Window() const { return window_; }
    Process& Proc() { return process_; }

    std::optional<std::pair<int, int>> Size();
    // The window's top-left corner in root coordinates.
    std::optional<std::pair<int, int>> Origin();
    Picture Grab();
    // The row height R, from the collapsed window's height (R + 1).
    int RowHeight() const { return rowHeight_; }
    bool WaitForCollapsed(double seconds = 20);
    RowReading Read(const Picture& picture) const;

    // Trace lines read so far (and whatever arrives within `seconds`).
    int CountLines(const std::string& line, double seconds = 0);
    bool WaitForLines(const std::string& line, int count, double seconds = 20);

    // The pointer, through xdotool: to a point of our window, or far away.
    bool MovePointerInto(int x, int y);
    bool MovePointerAway();
    bool Click(int button = 1);  // 1-3 the buttons, 4-7 the wheel, 8 and 9 side buttons
    // The middle of button row `row` (1 = the first button) in window coordinates.
    std::pair<int, int> RowMiddle(int row) const;

private:
    bool Xdotool(std::vector<std::string> args);
    void DrainOutput(double seconds);

    XSession& session_;
    Process process_;
    std::string stateDir_;
    xcb_window_t window_ = 0;
    int rowHeight_ = 0;
    std::string partial_;
    std::vector<std::string> lines_;
};

}  // namespace trelin_test
