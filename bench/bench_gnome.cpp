// Benchmarks of the real trelin on GNOME Shell: a private headless shell on
// Wayland with trelin's extension (harness/gnome: its own session and system
// buses, the overview hidden), started by this binary and stopped when it
// ends, with two applications of our test client of 20 toplevels each (see
// TwoApplications in trelin_trace.h).
//
// BM_GnomeSteadyPulse: trelin shows the first application and has stopped
// sending; over 20 pulses (6 s), the CPU its threads take (schedstat), the
// messages it sends on the session bus (counted by a monitor of the bus), the
// Wayland requests it sends and the events it gets (as WAYLAND_DEBUG=client
// writes them down), per pulse.
//
// BM_GnomeActivationToRepaint/20/GAP: the benchmark asks the extension to
// activate a toplevel of the other application (its Activate method, as
// trelin's own row click does), and trelin's commit trace says when it
// committed the frame that shows that application's header. Timed from just
// before the call, to trelin's commit: the shell's focus change, the
// extension's change signal, trelin's bus thread, the window's queue, the
// acquisition, the paint and the commit. Not timed: the shell's composite of
// that frame. GAP: the milliseconds from one commit to the next activation.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bus_monitor.h"
#include "gnome_session.h"
#include "trelin_trace.h"

namespace trelin_bench {
namespace {

using trelin_test::GnomeSession;
using trelin_test::WlClient;

// One shell for the whole run.
GnomeSession& Shell() {
    static std::unique_ptr<GnomeSession> shell = std::make_unique<GnomeSession>();
    return *shell;
}

// The pointer away from trelin, the two applications, and trelin.
class OnGnome final : public TwoApplications {
public:
    OnGnome(int count, bool waylandDebug)
        : alpha_(Shell().Wayland(), TRELIN_WL_CLIENT), beta_(Shell().Wayland(), TRELIN_WL_CLIENT) {
        char dir[] = "/tmp/trelin-bench-gnome-XXXXXX";
        if (!Shell().Move(900, 700) || !OpenApplications(alpha_, beta_, count) || mkdtemp(dir) == nullptr) {
            error_ = "the test client did not open its toplevels";
            return;
        }
        state_ = dir;
        for (int i = 0; i < 2; ++i) {
            if (!trelin_test::WaitUntil([&] { return (ids_[i] = IdOf(kFirstTitles[i])) != 0; }, 30,
                                        trelin_test::Pause)) {
                error_ = "the shell never listed the applications' windows";
                return;
            }
        }
        StartTrelin(Shell().Wayland(), state_, waylandDebug);
    }
    ~OnGnome() override {
        StopTrelin();
        std::error_code ignored;
        if (!state_.empty())
            std::filesystem::remove_all(state_, ignored);
    }
    // Through the extension's Activate, as trelin's own row click does.
    bool Activate(int application) override {
        GVariant* reply =
            Shell().Call(trelin_test::kTrelinBusName, "/org/trelin/WindowList", "org.trelin.WindowList1",
                         "Activate", g_variant_new("(tu)", ids_[application], 0u), nullptr);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }
    // The messages trelin sends on the session bus.
    std::optional<std::string> MoreSent(std::vector<Count>* sent) override {
        const std::string name = trelin_test::BusNameOf(Shell(), Pid());
        if (name.empty())
            return "trelin is not on the shell's bus";
        bus_ = std::make_unique<trelin_test::SentCounter>(Shell().Wayland().SessionBus(), name);
        if (!bus_->Ok())
            return bus_->Error();
        sent->push_back({"bus messages", [this] { return static_cast<uint64_t>(bus_->Count()); }});
        return std::nullopt;
    }

private:
    static uint64_t IdOf(const std::string& title) {
        std::optional<trelin_test::ShellWindow> w = Shell().WindowTitled(title);
        return w ? w->id : 0;
    }
    WlClient alpha_, beta_;
    std::string state_;
    uint64_t ids_[2] = {0, 0};
    std::unique_ptr<trelin_test::SentCounter> bus_;
};

const int kRegistered =
    RegisterOn<OnGnome>("Gnome", [] { return Shell().Ok() ? std::string() : Shell().Error(); });

}  // namespace
}  // namespace trelin_bench
