// What every window-list source must do, checked the same way on every
// desktop: the checks (test_contract.cpp) see the source under test through
// the seam and put applications and windows on its desktop through a driver,
// one small class per desktop. A driver reads back what the desktop itself
// says of a window (the X server's root and properties, the compositor's own
// list), never through the source, so a source that lies is caught.
//
// Adding a desktop: a driver file here (a class deriving from Driver, and
// ContractKinds() naming it) and a few lines in CMakeLists.txt that build the
// checks with it and label its runs. A driver that can run the real trelin
// there (StartTrelin) gets the checks of test_program.cpp too.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop.h"
#include "trelin_rows.h"

namespace trelin_contract {

struct EntryCase;
class Program;

// The half of a desktop the checks are about: the roster, the window lists,
// the actions.
using Source = platform::WindowListSource;

class Driver {
public:
    virtual ~Driver() = default;

    // Starts the desktop (a server and its manager, a compositor, or nothing
    // at all) and the source on it; false, with why, when it cannot.
    virtual bool Start(std::string* why) = 0;
    virtual Source& Windows() = 0;
    // Until `check` holds or `seconds` have passed; `check` runs again after
    // each change the source sees (a desktop whose changes are all made by
    // the driver's own calls needs no wait at all).
    virtual bool Until(const std::function<bool()>& check, double seconds = 20) = 0;

    // An application of its own (a process, or an app id on a shared
    // connection: whatever is one application on this desktop) whose windows
    // say they are `appId` (the Wayland app id, the X11 WM_CLASS). Its
    // number for OpenWindow, or -1.
    virtual int StartApp(const std::string& appId) = 0;
    // A new window of application `app` titled with these bytes (any bytes),
    // shown, and listed by the source: its token, or -1.
    virtual int32_t OpenWindow(int app, const std::string& title) = 0;
    virtual bool SetTitle(int32_t token, const std::string& title) = 0;
    virtual bool Close(int32_t token) = 0;
    // What another program asks of the desktop (a pager, a click on the
    // window): activate it. Returns once the desktop says it is active.
    virtual bool Activate(int32_t token) = 0;

    // What the desktop itself says of a window.
    virtual bool IsActive(int32_t token) = 0;
    virtual bool IsMinimised(int32_t token) = 0;
    // Whether the desktop minimises windows at all (sway, phoc and i3 do not).
    virtual bool Minimises() = 0;
    // `tokens` (one team's windows, each activated through Activate at least
    // once) in the order the desktop's rule puts them, front first, from the
    // desktop's own account: the stacking order on X11 with the window
    // activated last in front, the order of activation on Wayland.
    virtual std::vector<int32_t> FrontFirst(const std::vector<int32_t>& tokens) = 0;

    // The longest title the desktop carries from a client (a Wayland message
    // holds at most 4 KiB; X11 has no limit worth the name).
    virtual size_t LongestTitle() = 0;
    // Whether the source hands titles over bounded and valid. The sim hands
    // them as a test set them, so that the kit's own tests can feed it raw
    // bytes.
    virtual bool RepairsTitles() { return true; }
    // Whether the source finds each application's desktop entry.
    virtual bool FindsEntries() { return true; }
    // Whether the desktop gives the window an icon of its own although its
    // program set none (openbox puts its default one in _NET_WM_ICON); a
    // window's own icon comes before its entry's.
    virtual bool HasOwnIcon(int32_t) { return false; }
    // Whether the desktop passes a title's control characters on as they were
    // (KWin makes tabs and newlines spaces before any client sees them).
    virtual bool KeepsControls() { return true; }
    // Whether a title that is not UTF-8 reaches the desktop at all (wlroots
    // 0.18 and later disconnect the client that sets one).
    virtual bool PassesAnyTitle() { return true; }

    // Whether the driver runs the real trelin on its desktop, and then that
    // trelin started, its window shown collapsed (null, with why, when it
    // did not show).
    virtual bool RunsTrelin() { return false; }
    // Why a click on trelin's rows is not yet a check on this desktop ("": it is).
    virtual std::string ClicksNotChecked() { return {}; }
    virtual std::unique_ptr<Program> StartTrelin(std::string* why) {
        *why = "no trelin here";
        return nullptr;
    }
};

// The real trelin on a driver's desktop, seen from outside as a user sees
// it: its window's pixels, the pointer over it, its trace lines.
class Program {
public:
    virtual ~Program() = default;
    virtual trelin_test::Picture Grab() = 0;  // the whole window, as it is now
    // Whether Grab can read the screen (a KWin that composites with QPainter
    // cannot: Size then comes from window management, Grab gives nothing).
    virtual bool ReadsPixels() { return true; }
    virtual std::optional<std::pair<int, int>> Size() = 0;  // the window's, in pixels
    virtual int Width() = 0;                                // what its width must be
    virtual int RowHeight() = 0;                            // from the collapsed height (a row + 1)
    // The pointer to a point of the window, or far away from it; a press and
    // release of the first button where it is.
    virtual bool MovePointerInto(int x, int y) = 0;
    virtual bool MovePointerAway() = 0;
    virtual bool Click() = 0;
    // How many of its trace lines so far were `line`.
    virtual int CountLines(const std::string& line) = 0;
};

// One desktop the checks run on.
struct DriverKind {
    std::string name;
    std::function<std::unique_ptr<Driver>()> make;
};

inline void PrintTo(const DriverKind& kind, std::ostream* os) {
    *os << kind.name;
}

inline std::string KindName(const testing::TestParamInfo<DriverKind>& info) {
    return info.param.name;
}

// The desktops of this test program: each driver file defines it.
std::vector<DriverKind> ContractKinds();

// Every activation notice the source gives, in order.
class Notices : public platform::RosterListener {
public:
    void OnActiveTeamChanged(const platform::Activation& activation) override {
        std::lock_guard lock(mutex_);
        seen_.push_back(activation);
    }
    std::vector<platform::Activation> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<platform::Activation> seen_;
};

// Each check starts its desktop afresh and listens to the source's notices.
class Contract : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override;
    void TearDown() override;

    Source& Windows() { return driver_->Windows(); }
    bool Until(const std::function<bool()>& check, double seconds = 20) {
        return driver_->Until(check, seconds);
    }
    // The team of a listed window (-1: not described).
    int32_t TeamOf(int32_t token);
    // What the source says of the application of `token`'s team (test_identity.cpp).
    void ExpectIdentity(int32_t token, const EntryCase& c);

    std::unique_ptr<Driver> driver_;
    Notices notices_;
};

}  // namespace trelin_contract
