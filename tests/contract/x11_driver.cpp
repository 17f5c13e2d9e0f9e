// The contract on X11: a private Xvfb under the window manager TRELIN_TEST_WM
// names (openbox by default), the X11 desktop in this process, and one of our
// prop_client processes per application. What the desktop says is read from
// the server: the root's active window and stacking list, a window's
// WM_STATE.
#include <algorithm>
#include <map>

#include "contract_driver.h"
#include "mirror_wait.h"
#include "trelin_probe.h"
#include "x11_desktop.h"
#include "x_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace trelin_contract {
namespace {

using platform::x11::X11Desktop;
using trelin_test::Hex;
using trelin_test::PropClient;
using trelin_test::TrelinProbe;
using trelin_test::XSession;

// Longer titles than this go on undecorated windows: a window manager lays a
// title out in its frame, and some take seconds over a huge one.
constexpr size_t kDecoratedTitleMax = 1024;
constexpr uint32_t kIconicState = 3;

// The real trelin, through the probe the X11 tests read it with.
class X11Program : public Program {
public:
    explicit X11Program(std::unique_ptr<TrelinProbe> probe) : probe_(std::move(probe)) {}
    trelin_test::Picture Grab() override { return probe_->Grab(); }
    std::optional<std::pair<int, int>> Size() override { return probe_->Size(); }
    int Width() override { return 101; }
    int RowHeight() override { return probe_->RowHeight(); }
    bool MovePointerInto(int x, int y) override { return probe_->MovePointerInto(x, y); }
    bool MovePointerAway() override { return probe_->MovePointerAway(); }
    bool Click() override { return probe_->Click(); }
    int CountLines(const std::string& line) override { return probe_->CountLines(line); }

private:
    std::unique_ptr<TrelinProbe> probe_;
};

class X11Driver : public Driver {
public:
    ~X11Driver() override {
        desktop_.reset();
        apps_.clear();
        session_.reset();
    }
    bool Start(std::string* why) override {
        session_ = std::make_unique<XSession>();
        if (!session_->Ok()) {
            *why = session_->Error();
            return false;
        }
        desktop_ = X11Desktop::Connect(session_->Display().c_str(), why);
        return desktop_ != nullptr;
    }
    Source& Windows() override { return desktop_->Windows(); }
    bool Until(const std::function<bool()>& check, double seconds) override {
        return trelin_test::UntilMirror(*desktop_, check, seconds);
    }

    int StartApp(const std::string& appId) override {
        auto client = std::make_unique<PropClient>(*session_);
        if (!client->Ok())
            return -1;
        apps_.push_back({std::move(client), appId});
        return static_cast<int>(apps_.size()) - 1;
    }
    int32_t OpenWindow(int app, const std::string& title) override {
        if (app < 0 || app >= static_cast<int>(apps_.size()))
            return -1;
        PropClient& client = *apps_[app].client;
        const std::string name = "w" + std::to_string(++windowCount_);
        const xcb_window_t w = client.NewWindow(name);
        if (w == 0)
            return -1;
        const std::string& id = apps_[app].appId;
        std::vector<std::string> commands{"prop " + name + " WM_CLASS STRING 8 " +
                                          Hex(id + '\0' + id + '\0')};
        if (title.size() > kDecoratedTitleMax)
            commands.push_back("prop " + name + " _MOTIF_WM_HINTS _MOTIF_WM_HINTS 32 2 0 0 0 0");
        commands.push_back(TitleCommand(name, title));
        commands.push_back("map " + name);
        for (const std::string& command : commands)
            if (!client.Send(command))
                return -1;
        const auto token = static_cast<int32_t>(w);
        windows_[token] = {app, name};
        // Open means on screen: a manager may list a window well before it
        // shows it (mutter shows it when it next gets to it, and then gives
        // a window that brought no user time the focus), so a test that went
        // on at the listing could see that focus taken from the window it
        // had just activated.
        const bool shown = session_->WaitFor([&] {
            auto list = session_->ClientList();
            return std::count(list.begin(), list.end(), w) > 0 && session_->Viewable(w);
        });
        return shown && Until([&] { return desktop_->Describe(token).has_value(); }, 20) ? token : -1;
    }
    bool SetTitle(int32_t token, const std::string& title) override {
        auto found = windows_.find(token);
        return found != windows_.end() &&
               apps_[found->second.app].client->Send(TitleCommand(found->second.name, title));
    }
    bool Close(int32_t token) override {
        auto found = windows_.find(token);
        if (found == windows_.end() ||
            !apps_[found->second.app].client->Send("destroy " + found->second.name))
            return false;
        windows_.erase(found);
        return true;
    }
    bool Activate(int32_t token) override {
        const auto w = static_cast<xcb_window_t>(token);
        session_->Activate(w);
        if (!session_->WaitFor([&] { return session_->ActiveWindow() == w; }))
            return false;
        lastActivated_ = token;
        return true;
    }
    bool IsActive(int32_t token) override {
        return session_->ActiveWindow() == static_cast<xcb_window_t>(token);
    }
    // Iconic, or not on screen.
    bool IsMinimised(int32_t token) override {
        const auto w = static_cast<xcb_window_t>(token);
        const auto state = session_->Property32(w, "WM_STATE");
        return (!state.empty() && state[0] == kIconicState) || !session_->Viewable(w);
    }
    bool Minimises() override { return session_->WindowManagerMinimises(); }
    bool HasOwnIcon(int32_t token) override {
        return !session_->Property32(static_cast<xcb_window_t>(token), "_NET_WM_ICON").empty();
    }
    std::vector<int32_t> FrontFirst(const std::vector<int32_t>& tokens) override {
        std::vector<xcb_window_t> stacking = session_->Stacking();
        if (stacking.empty())
            stacking = session_->ClientList();
        std::vector<int32_t> order;
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
            if (std::count(tokens.begin(), tokens.end(), static_cast<int32_t>(*it)))
                order.push_back(static_cast<int32_t>(*it));
        // The window activated last is in front, wherever a manager that
        // raises without saying so leaves it in the stacking list.
        auto at = std::find(order.begin(), order.end(), lastActivated_);
        if (at != order.end())
            std::rotate(order.begin(), at, at + 1);
        return order;
    }
    size_t LongestTitle() override { return 64 << 10; }
    bool RunsTrelin() override { return true; }
    std::unique_ptr<Program> StartTrelin(std::string* why) override {
        auto probe = std::make_unique<TrelinProbe>(*session_, TRELIN_EXECUTABLE);
        if (!probe->WaitForWindow()) {
            *why = "trelin's window did not show at 101 pixels wide";
            return nullptr;
        }
        return std::make_unique<X11Program>(std::move(probe));
    }

private:
    static std::string TitleCommand(const std::string& name, const std::string& title) {
        return "prop " + name + " _NET_WM_NAME UTF8_STRING 8 " + Hex(title);
    }

    struct App {
        std::unique_ptr<PropClient> client;
        std::string appId;
    };
    struct Window {
        int app;
        std::string name;
    };
    std::unique_ptr<XSession> session_;
    std::unique_ptr<X11Desktop> desktop_;
    std::vector<App> apps_;
    std::map<int32_t, Window> windows_;
    int windowCount_ = 0;
    int32_t lastActivated_ = -1;
};

}  // namespace

std::vector<DriverKind> ContractKinds() {
    return {DriverKind{"x11", [] { return std::make_unique<X11Driver>(); }}};
}

}  // namespace trelin_contract
