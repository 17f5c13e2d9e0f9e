// What every window-list source must do, checked the same way on every
// desktop: the checks (test_contract.cpp) see the source under test through
// the seam and put applications and windows on its desktop through a driver,
// one small class per desktop. A driver reads back what the desktop itself
// says of a window (the X server's root and properties, the compositor's own
// list), never through the source, so a source that lies is caught.
//
// Adding a desktop: a driver file here (a class deriving from Driver and one
// INSTANTIATE_TEST_SUITE_P of Contract with its kinds) and a few lines in
// CMakeLists.txt that build test_contract.cpp with it and label its runs.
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

namespace trelin_contract {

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

    std::unique_ptr<Driver> driver_;
    Notices notices_;
};

}  // namespace trelin_contract
