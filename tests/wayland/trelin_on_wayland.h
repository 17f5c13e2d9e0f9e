// The fixture of the tests of the real trelin on a private headless
// compositor with our test client: the compositor, the client's backdrop (a
// window behind everything, in a colour trelin never draws), trelin itself,
// its surface read back from the screen, the pointer, and trelin's standard
// output. On KWin the backdrop is maximised (KWin does not tile; a full-screen
// window would cover the panel trelin is there), trelin's
// desktop entry lets KWin grant it the window list, and trelin's files are in
// a folder of the compositor's user, as whom it runs there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_cases.h"
#include "app_entries.h"
#include "backdrop_screen.h"
#include "trelin_rows.h"
#include "wl_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace trelin_test {

inline constexpr int kLeft = 10;  // our surface's place on the output: the frame's margins
inline constexpr int kTop = 10;
inline constexpr int kWidth = 101;

inline std::string SystemPath() {
    const char* path = getenv("PATH");
    return path && *path ? path : "/usr/bin:/bin";
}

inline bool Poll(const std::function<bool()>& check, double seconds = 20) {
    return trelin_test::WaitUntil(check, seconds, trelin_test::Pause);
}

class TrelinWaylandTest : public testing::Test {
protected:
    void SetUp() override { StartAll({}); }
    // The compositor, the test client with its backdrop, and trelin.
    void StartAll(WaylandSession::Options options) {
        scale_ = options.scale;
        if (options.compositor == "kwin")
            options.entries.push_back(
                {"trelin-under-test", TRELIN_EXECUTABLE, "org_kde_plasma_window_management"});
        session_ = std::make_unique<WaylandSession>(options);
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        client_ = std::make_unique<WlClient>(*session_, TRELIN_WL_CLIENT);
        ASSERT_TRUE(client_->Ok());
        // A window behind everything, so that what is not trelin reads as the backdrop.
        ASSERT_TRUE(Open("backdrop", "org.trelin.Backdrop", "backdrop"));
        if (OnKwin()) {
            ASSERT_TRUE(client_->Send("maximize backdrop"));
        }
        // The pointer starts wherever the compositor puts it: away from our surface.
        ASSERT_TRUE(MovePointerAway());
        StartTrelin();
        ASSERT_TRUE(WaitForSurface()) << "trelin's surface did not show at " << Width() << " pixels wide";
        ASSERT_TRUE(MovePointerAway());
    }
    void TearDown() override { StopAll(); }
    void StopAll() {
        if (trelin_.pid > 0)
            trelin_test::Stop(trelin_);
        trelin_.pid = -1;
        client_.reset();
        session_.reset();
        if (!stateDir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(stateDir_, ignored);
        }
        stateDir_.clear();
        lines_.clear();
    }

    bool OnKwin() const { return session_ && session_->Compositor() == "kwin"; }
    void StartTrelin() {
        char dir[] = "/tmp/trelin-wayland-state-XXXXXX";
        if (OnKwin())
            stateDir_ = session_->UserFolder("trelin-state");
        else if (mkdtemp(dir))
            stateDir_ = dir;
        ASSERT_TRUE(trelin_test::WriteAppEntries(stateDir_));
        ASSERT_TRUE(trelin_test::WriteAppCaseEntries(stateDir_));
        std::map<std::string, std::string> env = {{"XDG_STATE_HOME", stateDir_},
                                                  {"HOME", stateDir_},
                                                  {"XDG_DATA_HOME", stateDir_ + "/data"},
                                                  {"PATH", stateDir_ + "/bin:" + SystemPath()}};
        env.insert(trelinEnv_.begin(), trelinEnv_.end());
        trelin_ = session_->Start({TRELIN_EXECUTABLE}, {.pipeStdout = true, .pipeStderr = true, .env = env});
        TrelinStarted();
    }
    // Called as soon as trelin was started (before its surface shows).
    virtual void TrelinStarted() {}
    // Added to trelin's environment by a test's SetUp, before StartAll.
    std::map<std::string, std::string> trelinEnv_;

    // ---- the test client's toplevels, as the compositor reports them

    bool Open(const std::string& name, const std::string& appId, const std::string& title) {
        return client_->Send("window " + name + " " + appId + " " + TitleHex(title)) &&
               Poll([&] { return !Listed(title).empty(); });
    }
    std::string Listed(const std::string& title) {
        for (const std::string& line : client_->List()) {
            if (line.rfind(title + " ", 0) == 0)
                return line;
        }
        return {};
    }
    bool Activated(const std::string& title) { return Listed(title).find(" activated") != std::string::npos; }
    void ActivateAndWait(const std::string& title) {
        ASSERT_TRUE(client_->Send("activate " + TitleHex(title)));
        ASSERT_TRUE(Poll([&] { return Activated(title); })) << Listed(title);
    }

    // ---- trelin's surface, read from the screen

    // The output's pixels in a rectangle given in the output's pixels.
    std::optional<Picture> Read(int x, int y, int width, int height) {
        return session_->Read(x / scale_, y / scale_, (width + scale_ - 1) / scale_,
                              (height + scale_ - 1) / scale_);
    }
    // The surface's width in the output's pixels: the program's width rounded
    // up to whole points of the layout.
    int Width() const { return (kWidth + scale_ - 1) / scale_ * scale_; }

    // Whether the screen can be read: not on a KWin that composites with
    // QPainter, where trelin's size and place come from window management.
    bool Pixels() { return session_->ReadsPixels(); }
    // trelin's surface on the screen, at its place and width in the output's pixels.
    BackdropScreen Screen() {
        BackdropScreen screen(
            [this](int x, int y, int width, int height) { return Read(x, y, width, height); }, kLeft, kTop,
            kWidth);
        if (!Pixels())
            screen.WithoutPixels([this] { return client_->FrameOf("trelin"); });
        return screen;
    }
    // The screen under and beside our surface: its width and height are where
    // the backdrop starts.
    std::optional<std::pair<int, int>> Size() { return Screen().Size(); }
    Picture Grab() { return Screen().Grab(); }
    bool WaitForSurface() {
        rowHeight_ = Screen().WaitForCollapsed(Width(), 20);
        return rowHeight_ > 0;
    }
    testing::AssertionResult HeightIs(int pixels) {
        std::optional<std::pair<int, int>> size;
        if (Poll([&] {
                size = Size();
                return size && size->first == Width() && size->second == pixels;
            }))
            return testing::AssertionSuccess();
        if (!size)
            return testing::AssertionFailure() << "the screen could not be read";
        return testing::AssertionFailure()
               << size->first << " x " << size->second << ", not " << Width() << " x " << pixels;
    }
    int Expanded(int buttons) const { return rowHeight_ * (buttons + 1) + 1; }
    int Collapsed() const { return rowHeight_ + 1; }
    bool ShowsRows(const std::function<bool(const RowReading&)>& check, RowReading* last = nullptr) {
        return Poll([&] {
            RowReading r = trelin_test::ReadRows(Grab(), rowHeight_);
            if (last)
                *last = r;
            return check(r);
        });
    }

    // ---- the pointer, through the test client's virtual pointer

    bool MovePointerInto(int x, int y) {
        return client_->Send("move " + std::to_string(kLeft + x) + " " + std::to_string(kTop + y));
    }
    bool MovePointerAway() { return client_->Send("move 900 700"); }
    bool Hover() { return MovePointerInto(50, rowHeight_ / 2); }
    bool Click() { return client_->Send("button 1"); }

    // ---- trelin's standard output

    void Drain(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            std::optional<std::string> line = trelin_test::ReadLine(trelin_.stdoutFd, 0.05);
            if (line)
                lines_.push_back(*line);
            else if (std::chrono::steady_clock::now() >= deadline)
                return;
        } while (true);
    }
    int CountLines(const std::string& line) {
        Drain(0);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }
    bool WaitForLines(const std::string& line, int count) {
        return Poll([&] { return CountLines(line) >= count; });
    }

    std::unique_ptr<WaylandSession> session_;
    std::unique_ptr<WlClient> client_;
    Process trelin_;
    std::string stateDir_;
    int rowHeight_ = 0;
    int scale_ = 1;
    std::vector<std::string> lines_;
};

// The header row: how far its ink (the name) runs, and how many of its pixels
// are the entry icon's green (as drawn, near but not exactly the file's).
struct Header {
    int inkRight = -1;
    int green = 0;
};
inline Header ReadHeader(const Picture& p, int rowHeight) {
    Header h;
    for (int y = 1; y < rowHeight - 1; ++y) {
        for (int x = 0; x < std::min(p.width, kWidth); ++x) {
            const uint32_t c = p.At(x, y);
            if ((c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) > 150 && (c & 0xFF) < 60)
                ++h.green;
            else if (x >= 22 && p.Grey(x, y) < 100)
                h.inkRight = std::max(h.inkRight, x);
        }
    }
    return h;
}

}  // namespace trelin_test
