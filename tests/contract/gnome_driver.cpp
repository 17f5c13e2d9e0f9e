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

#include <map>
#include <optional>
#include <set>
#include <string>

#include "gnome_session.h"
#include "wayland_desktop_driver.h"

namespace trelin_contract {
namespace {

using platform::wayland::WaylandDesktop;
using trelin_test::GnomeSession;
using trelin_test::TitleHex;
using trelin_test::WlClient;

class GnomeDriver : public WaylandDesktopDriver {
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
    bool IsActive(int32_t token) override {
        std::optional<trelin_test::ShellWindow> w = Shell(token);
        return w && w->focused;
    }
    bool IsMinimised(int32_t token) override {
        std::optional<trelin_test::ShellWindow> w = Shell(token);
        return w && w->minimized;
    }
    bool Minimises() override { return true; }

protected:
    bool StartClient(size_t) override {
        clients_.push_back(std::make_unique<WlClient>(shell_->Wayland(), TRELIN_WL_CLIENT));
        return clients_.back()->Ok();
    }
    bool Open(int app, const std::string& name, const std::string& appId, const std::string& title) override {
        // The new window is the client's one the shell did not hold before.
        before_.clear();
        for (const trelin_test::ShellWindow& w : shell_->Windows())
            if (w.pid == Pid(app))
                before_.insert(w.id);
        return clients_[app]->Send("window " + name + " " + appId + " " + TitleHex(title));
    }
    // Listed is not yet shown: the shell reports a window from its creation
    // but focuses it only as it maps, which would undo an activation asked
    // for in between. A new window takes the focus, so its application is the
    // one reported.
    bool Opened(int32_t token) override {
        const Window& window = windows_[token];
        uint64_t id = 0;
        const bool focused = trelin_test::WaitUntil(
            [&] {
                for (const trelin_test::ShellWindow& w : shell_->Windows())
                    if (w.pid == Pid(window.app) && !before_.count(w.id)) {
                        id = w.id;
                        return w.focused;
                    }
                return false;
            },
            20, trelin_test::Pause);
        if (!focused)
            return false;
        ids_[window.name] = id;
        activated_.insert(activated_.begin(), token);
        return true;
    }
    bool Retitle(const Window& w, const std::string& title) override {
        return clients_[w.app]->Send("title " + w.name + " " + TitleHex(title));
    }
    bool Shut(const Window& w) override { return clients_[w.app]->Send("close " + w.name); }
    bool Click(const Window& w) override {
        std::optional<trelin_test::ShellWindow> shell = Shell(w);
        if (!shell)
            return false;
        GVariant* reply =
            shell_->Call(trelin_test::kTrelinBusName, "/org/trelin/WindowList", "org.trelin.WindowList1",
                         "Activate", g_variant_new("(tu)", static_cast<guint64>(shell->id), 0u), "()");
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }

private:
    uint32_t Pid(int app) const { return static_cast<uint32_t>(clients_[app]->Proc().pid); }
    // The shell's own record of a window, by its id there (the shell may
    // change a title: invalid bytes, overlong ones).
    std::optional<trelin_test::ShellWindow> Shell(const Window& window) {
        auto found = ids_.find(window.name);
        if (found == ids_.end())
            return std::nullopt;
        for (const trelin_test::ShellWindow& w : shell_->Windows())
            if (w.id == found->second)
                return w;
        return std::nullopt;
    }
    std::optional<trelin_test::ShellWindow> Shell(int32_t token) {
        auto found = windows_.find(token);
        if (found == windows_.end())
            return std::nullopt;
        return Shell(found->second);
    }

    std::unique_ptr<GnomeSession> shell_;
    std::vector<std::unique_ptr<WlClient>> clients_;
    std::set<uint64_t> before_;            // the shell's windows of the client opening one
    std::map<std::string, uint64_t> ids_;  // the shell's id of each window, by our name
};

}  // namespace

std::vector<DriverKind> ContractKinds() {
    return {DriverKind{"gnome", [] { return std::unique_ptr<Driver>(std::make_unique<GnomeDriver>()); }}};
}

}  // namespace trelin_contract
