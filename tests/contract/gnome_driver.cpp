// The contract on GNOME Shell: the GNOME source (our shell extension's list
// over the session bus) in this process, on a private headless shell with the
// extension and the harness's driver extension; one of our wl_client
// processes per application (a team is a process there). What the shell
// itself says of a window (focused, minimised) comes from the driver
// extension; activating a window is what a click on it in the overview does
// (the shell's own activation, asked through our extension's bus interface,
// which is not the source under test). The rule for the order: the most
// recently activated first.
#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <set>

#include "contract_driver.h"
#include "gnome_session.h"
#include "mirror_wait.h"
#include "wayland_desktop.h"

namespace trelin_contract {
namespace {

using platform::wayland::WaylandDesktop;
using trelin_test::GnomeSession;
using trelin_test::TitleHex;
using trelin_test::WlClient;

// As on every Wayland compositor: a message holds at most 4 KiB.
constexpr size_t kTitleAtLimit = 4096 - 8 - 4 - 1;

class GnomeDriver : public Driver {
public:
    ~GnomeDriver() override {
        desktop_.reset();
        clients_.clear();
        shell_.reset();
    }
    bool Start(std::string* why) override {
        shell_ = std::make_unique<GnomeSession>();
        if (!shell_->Ok()) {
            *why = shell_->Error();
            return false;
        }
        // The source finds the shell's bus where a program of the session would.
        setenv("DBUS_SESSION_BUS_ADDRESS", shell_->Wayland().SessionBus().c_str(), 1);
        desktop_ = WaylandDesktop::Connect(shell_->Wayland().Socket().c_str(), why, "gnome");
        return desktop_ != nullptr;
    }
    Source& Windows() override { return desktop_->Windows(); }
    bool Until(const std::function<bool()>& check, double seconds) override {
        return trelin_test::UntilMirror(*desktop_, check, seconds);
    }
    int StartApp(const std::string& appId) override {
        clients_.push_back(std::make_unique<WlClient>(shell_->Wayland(), TRELIN_WL_CLIENT));
        if (!clients_.back()->Ok())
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
        if (!clients_[app]->Send("window " + name + " " + apps_[app] + " " + TitleHex(title)))
            return -1;
        // A new window takes the focus, so its application is the one reported.
        int32_t token = -1;
        Until(
            [&] {
                for (const platform::WindowDescription& d : desktop_->AllToplevels())
                    if (!before.count(d.token))
                        token = d.token;
                return token >= 0;
            },
            20);
        if (token >= 0) {
            windows_[token] = {app, name, title};
            activated_.insert(activated_.begin(), token);
        }
        return token;
    }
    bool SetTitle(int32_t token, const std::string& title) override {
        auto found = windows_.find(token);
        if (found == windows_.end() ||
            !clients_[found->second.app]->Send("title " + found->second.name + " " + TitleHex(title)))
            return false;
        found->second.title = title;
        return true;
    }
    bool Close(int32_t token) override {
        auto found = windows_.find(token);
        if (found == windows_.end() || !clients_[found->second.app]->Send("close " + found->second.name))
            return false;
        windows_.erase(found);
        std::erase(activated_, token);
        return true;
    }
    bool Activate(int32_t token) override {
        std::optional<trelin_test::ShellWindow> w = Shell(token);
        if (!w)
            return false;
        GVariant* reply =
            shell_->Call(trelin_test::kTrelinBusName, "/org/trelin/WindowList", "org.trelin.WindowList1",
                         "Activate", g_variant_new("(tu)", static_cast<guint64>(w->id), 0u), "()");
        if (!reply)
            return false;
        g_variant_unref(reply);
        if (!trelin_test::WaitUntil([&] { return IsActive(token); }, 20, trelin_test::Pause))
            return false;
        std::erase(activated_, token);
        activated_.insert(activated_.begin(), token);
        return true;
    }
    bool IsActive(int32_t token) override {
        std::optional<trelin_test::ShellWindow> w = Shell(token);
        return w && w->focused;
    }
    bool IsMinimised(int32_t token) override {
        std::optional<trelin_test::ShellWindow> w = Shell(token);
        return w && w->minimized;
    }
    bool Minimises() override { return true; }
    std::vector<int32_t> FrontFirst(const std::vector<int32_t>& tokens) override {
        std::vector<int32_t> order;
        for (int32_t token : activated_)
            if (std::count(tokens.begin(), tokens.end(), token))
                order.push_back(token);
        return order;
    }
    size_t LongestTitle() override { return kTitleAtLimit; }

private:
    struct Window {
        int app;
        std::string name;
        std::string title;
    };
    // The shell's own record of a window: the one of our client's process
    // with that title.
    std::optional<trelin_test::ShellWindow> Shell(int32_t token) {
        auto found = windows_.find(token);
        if (found == windows_.end())
            return std::nullopt;
        const auto pid = static_cast<uint32_t>(clients_[found->second.app]->Proc().pid);
        for (const trelin_test::ShellWindow& w : shell_->Windows())
            if (w.pid == pid && w.title == found->second.title)
                return w;
        return std::nullopt;
    }

    std::unique_ptr<GnomeSession> shell_;
    std::unique_ptr<WaylandDesktop> desktop_;
    std::vector<std::unique_ptr<WlClient>> clients_;
    std::vector<std::string> apps_;
    std::map<int32_t, Window> windows_;
    std::vector<int32_t> activated_;  // most recent first
};

}  // namespace

std::vector<DriverKind> ContractKinds() {
    return {DriverKind{"gnome", [] { return std::unique_ptr<Driver>(std::make_unique<GnomeDriver>()); }}};
}

}  // namespace trelin_contract
