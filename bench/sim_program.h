// The whole program, through its real main, running on the sim desktop for
// the benchmarks: one application with a given number of windows, made
// current before the program starts, and a way to reach the program's window
// and view. Everything is torn down and the desktop reset on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"

class TrelinView;
class TrelinWindow;

namespace trelin_bench {

struct SimProgramOptions {
    int windows = 20;
    bool realFont = false;  // the desktop's sans-serif face through Pango; else the box test face
};

class SimProgram {
public:
    explicit SimProgram(const SimProgramOptions& options);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    TrelinWindow* Window() const { return window_; }
    TrelinView* View() const;
    platform::SurfaceId Surface() const { return surface_; }
    const std::vector<int32_t>& Tokens() const { return tokens_; }
    int32_t Team() const { return team_; }

    // One pulse of the application's clock, then every loop idle.
    bool Pulse();
    bool Idle();
    // The row height the program computes from the view's font.
    float RowHeight() const;

    // One acquisition, called while the window's loop is idle.
    bool UpdateWindowList();

private:
    std::string error_;
    std::thread runner_;
    TrelinWindow* window_ = nullptr;
    platform::SurfaceId surface_ = 0;
    int32_t team_ = 0;
    std::vector<int32_t> tokens_;
};

}  // namespace trelin_bench
