// Helpers for the tests that drive the whole program along its roads: a
// hold on the window's loop, the row geometry, the pressed-bevel probe and
// the program's application with its windows on the sim desktop.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kit_testing.h"
#include "program_fixture.h"

namespace program_test {

// Keeps the window's loop from taking anything while it lives, so that
// several inputs queue up before the first is handled. Never wait for idle
// while one is held.
class LoopHold {
public:
    explicit LoopHold(BLooper* looper) : token_(looper->Token()) { held_ = platform::testing::Hold(token_); }
    ~LoopHold() { Release(); }
    LoopHold(const LoopHold&) = delete;
    LoopHold& operator=(const LoopHold&) = delete;
    bool Held() const { return held_; }
    void Release() {
        if (held_)
            platform::testing::Release(token_);
        held_ = false;
    }

private:
    uint64 token_;
    bool held_ = false;
};

// The application a test works with: its team and its windows, titles in
// the order they were opened (the last one opened is front-most).
struct App {
    int32_t team = 0;
    std::vector<int32_t> tokens;
    std::vector<std::string> titles;

    static App Open(const std::string& path, const std::vector<std::string>& titles) {
        App app;
        app.team = Sim().AddTeam(path);
        for (const std::string& title : titles) {
            app.tokens.push_back(Sim().AddWindow(app.team, title));
            app.titles.push_back(title);
        }
        return app;
    }
    int32_t FrontToken() const { return Sim().TokensOf(team).front(); }
    // The titles as the view sorts them.
    std::vector<std::string> SortedTitles() const {
        std::vector<std::string> sorted = titles;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    // The token of the window whose button is row `row` (1 for the first).
    int32_t TokenOfRow(int row) const {
        const std::string title = SortedTitles().at(static_cast<size_t>(row - 1));
        auto at = std::find(titles.begin(), titles.end(), title) - titles.begin();
        return tokens.at(static_cast<size_t>(at));
    }
    int RowOf(int32_t token) const {
        auto at = std::find(tokens.begin(), tokens.end(), token) - tokens.begin();
        std::vector<std::string> sorted = SortedTitles();
        return static_cast<int>(std::find(sorted.begin(), sorted.end(), titles.at(static_cast<size_t>(at))) -
                                sorted.begin()) +
               1;
    }
};

// The row height the view works with, from the desktop's current font.
inline float RowHeightOf(const platform::FontSpec& font) {
    return font.testAscent + font.testDescent + 2 * global::g_ButtonPad;
}

// The window's height in rows: truncated row height plus one, as the window
// resizes; the surface is one pixel taller since bounds include their edges.
inline int SurfaceHeightFor(const platform::FontSpec& font, int rows) {
    return static_cast<int>(RowHeightOf(font) + 1) * rows + 1;
}

// The grey of a bevel's left edge: dark on a pressed button, white on a
// raised one.
constexpr uint32_t kPressedEdge = 0xFF828282u;
constexpr uint32_t kRaisedEdge = 0xFFFFFFFFu;

// The pixel on the left edge of row `row`, half a row down.
inline uint32_t LeftEdgeOfRow(platform::SurfaceId surface, int row, float rowHeight) {
    return Sim().Pixel(surface, 0, static_cast<int>(static_cast<float>(row) * rowHeight + rowHeight / 2));
}

// The rows drawn pressed on the surface, among rows 0 to `rows`.
inline std::vector<int> PressedRows(platform::SurfaceId surface, int rows, float rowHeight) {
    std::vector<int> pressed;
    for (int row = 0; row <= rows; ++row) {
        if (LeftEdgeOfRow(surface, row, rowHeight) == kPressedEdge)
            pressed.push_back(row);
    }
    return pressed;
}

inline std::vector<std::string> ViewTitles() {
    std::vector<std::string> titles;
    for (int32 i = 0; i < TrelinViewState::numWindowData; ++i)
        titles.emplace_back(TrelinViewState::wData[i].name);
    return titles;
}

inline std::vector<std::string> WindowTitles(TrelinWindow* window) {
    std::vector<std::string> titles;
    for (const window_data& d : TrelinWindowTestAccess::List(window))
        titles.emplace_back(d.name);
    return titles;
}

}  // namespace program_test
