// Benchmarks of the real trelin on KDE Plasma's compositor: a private
// headless KWin on Wayland (its virtual backend), started by this binary and
// stopped when it ends, with two applications of our test client of 20
// toplevels each (see TwoApplications in trelin_trace.h).
//
// BM_PlasmaSteadyPulse: trelin shows the first application and has stopped
// sending; over 20 pulses (6 s), the CPU its threads take (schedstat), the
// Wayland requests it sends and the events it gets (as WAYLAND_DEBUG=client
// writes them down), per pulse.
//
// BM_PlasmaActivationToRepaint/20/GAP: a third client asks KWin to activate a
// toplevel of the other application (Plasma window management's set_state,
// as a task manager does), and trelin's commit trace says when it committed
// the frame that shows that application's header. Timed from just before the
// test client is told to ask, to trelin's commit: KWin's notice to trelin,
// the event thread, the window's queue, the acquisition, the paint and the
// commit. Not timed: KWin's composite of that frame on its output. GAP: the
// milliseconds from one commit to the next activation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "trelin_trace.h"
#include "wl_session.h"

namespace trelin_bench {
namespace {

using trelin_test::TitleHex;
using trelin_test::WaylandSession;
using trelin_test::WlClient;

// One KWin for the whole run; its list of windows is granted to trelin by a
// desktop entry that names it.
WaylandSession& Session() {
    static std::unique_ptr<WaylandSession> session = [] {
        WaylandSession::Options options;
        options.compositor = "kwin";
        options.entries.push_back(
            {"trelin-under-bench", TRELIN_EXECUTABLE, "org_kde_plasma_window_management"});
        return std::make_unique<WaylandSession>(options);
    }();
    return *session;
}

// The backdrop and the pointer away from trelin (a third client, which also
// asks KWin to activate), the two applications, and trelin.
class OnPlasma final : public TwoApplications {
public:
    OnPlasma(int count, bool waylandDebug)
        : control_(Session(), TRELIN_WL_CLIENT),
          alpha_(Session(), TRELIN_WL_CLIENT),
          beta_(Session(), TRELIN_WL_CLIENT) {
        // A maximised backdrop: KWin does not tile, and a full-screen window would cover trelin.
        if (!control_.Ok() || !control_.Send("window backdrop org.trelin.Backdrop " + TitleHex("backdrop")) ||
            !control_.Send("maximize backdrop") || !control_.Send("move 900 700") ||
            !OpenApplications(alpha_, beta_, count))
            error_ = "the test client did not open its toplevels";
        else
            StartTrelin(Session(), Session().UserFolder("trelin-" + std::to_string(++runs_)), waylandDebug);
    }
    ~OnPlasma() override { StopTrelin(); }
    bool Activate(int application) override {
        return control_.Send("activate " + TitleHex(kFirstTitles[application]));
    }

private:
    static inline int runs_ = 0;
    WlClient control_, alpha_, beta_;
};

const int kRegistered =
    RegisterOn<OnPlasma>("Plasma", [] { return Session().Ok() ? std::string() : Session().Error(); });

}  // namespace
}  // namespace trelin_bench
