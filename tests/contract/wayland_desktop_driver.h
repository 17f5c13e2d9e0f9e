// What every driver of a Wayland desktop shares (a compositor of ours or
// theirs, GNOME Shell): the source in this process, the applications and
// windows the checks opened, finding the token of a window just opened, and
// the order of activations, the most recently activated first. A driver says
// how a window is opened, renamed, closed and activated on its desktop and
// what the desktop says of it.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "contract_driver.h"
#include "mirror_wait.h"
#include "wayland_desktop.h"
#include "wl_session.h"

namespace trelin_contract {

// The longest title one message carries: libwayland's 4096 bytes less the
// header (8), the string's length (4) and its closing NUL.
inline constexpr size_t kTitleAtLimit = 4096 - 8 - 4 - 1;

class WaylandDesktopDriver : public Driver {
public:
    Source& Windows() override { return desktop_->Windows(); }
    bool Until(const std::function<bool()>& check, double seconds) override {
        return trelin_test::UntilMirror(*desktop_, check, seconds);
    }
    int StartApp(const std::string& appId) override {
        if (!StartClient(apps_.size()))
            return -1;
        apps_.push_back(appId);
        return static_cast<int>(apps_.size()) - 1;
    }
    int32_t OpenWindow(int app, const std::string& title) override {
        if (app < 0 || app >= static_cast<int>(apps_.size()))
            return -1;
        std::set<int32_t> before;
        for (const platform::WindowDescription& d : desktop_->AllToplevels())
            before.insert(d.token);
        const std::string name = "w" + std::to_string(windows_.size() + 1);
        if (!Open(app, name, apps_[app], title))
            return -1;
        int32_t token = -1;
        Until(
            [&] {
                for (const platform::WindowDescription& d : desktop_->AllToplevels())
                    if (!before.count(d.token))
                        token = d.token;
                return token >= 0;
            },
            20);
        if (token < 0)
            return -1;
        windows_[token] = {app, name, title};
        if (!Opened(token)) {
            windows_.erase(token);
            return -1;
        }
        return token;
    }
    bool SetTitle(int32_t token, const std::string& title) override {
        auto found = windows_.find(token);
        if (found == windows_.end() || !Retitle(found->second, title))
            return false;
        found->second.title = title;
        return true;
    }
    bool Close(int32_t token) override {
        auto found = windows_.find(token);
        if (found == windows_.end() || !Shut(found->second))
            return false;
        windows_.erase(found);
        std::erase(activated_, token);
        return true;
    }
    bool Activate(int32_t token) override {
        auto found = windows_.find(token);
        if (found == windows_.end() || !Click(found->second))
            return false;
        if (!trelin_test::WaitUntil([&] { return IsActive(token); }, 20, trelin_test::Pause))
            return false;
        std::erase(activated_, token);
        activated_.insert(activated_.begin(), token);
        return true;
    }
    std::vector<int32_t> FrontFirst(const std::vector<int32_t>& tokens) override {
        std::vector<int32_t> order;
        for (int32_t token : activated_)
            if (std::count(tokens.begin(), tokens.end(), token))
                order.push_back(token);
        return order;
    }
    size_t LongestTitle() override { return kTitleAtLimit; }

protected:
    struct Window {
        int app;
        std::string name;
        std::string title;
    };
    // What a new application needs on this desktop (a client of its own); false when it did not start.
    virtual bool StartClient(size_t) { return true; }
    virtual bool Open(int app, const std::string& name, const std::string& appId,
                      const std::string& title) = 0;
    virtual bool Retitle(const Window& w, const std::string& title) = 0;
    virtual bool Shut(const Window& w) = 0;
    // Asks the desktop to activate the window (IsActive tells when it has).
    virtual bool Click(const Window& w) = 0;
    // A window just opened and listed by the source; false when the desktop
    // never shows it as it should.
    virtual bool Opened(int32_t) { return true; }

    std::unique_ptr<platform::wayland::WaylandDesktop> desktop_;
    std::vector<std::string> apps_;
    std::map<int32_t, Window> windows_;
    std::vector<int32_t> activated_;  // most recent first
};

}  // namespace trelin_contract
