// Applications on X11 as entries installed by distributions and sandboxes
// describe them: two programs whose entries run one launcher, each found by
// its WM_CLASS class, keep their own icons whichever is activated first; the
// name shown stays the executable's leaf (/proc/PID/exe), never the entry's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app_case_environment.h"
#include "app_cases.h"
#include "mapped.h"
#include "mirror_wait.h"
#include "x11_desktop.h"
#include "x_session.h"

namespace {

using trelin_test::AppCase;
using trelin_test::Hex;
using trelin_test::PropClient;
using trelin_test::XSession;

const testing::Environment* const kEntries = testing::AddGlobalTestEnvironment(
    new trelin_test::AppCaseEnvironment("/tmp/trelin-x11-app-cases-XXXXXX"));

bool IsSolid(const std::optional<platform::ArgbImage>& icon, uint32_t rgb) {
    return icon && !icon->pixels.empty() &&
           std::all_of(icon->pixels.begin(), icon->pixels.end(),
                       [&](uint32_t p) { return p == (0xFF000000u | rgb); });
}

class X11AppIdentity : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        std::string error;
        desktop_ = platform::x11::X11Desktop::Connect(session_->Display().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
    }
    void TearDown() override {
        desktop_.reset();
        session_.reset();
    }

    // A window of its own process (so a team of its own) whose WM_CLASS is the
    // application's app id, without an icon of its own.
    xcb_window_t Open(PropClient& client, const AppCase& app) {
        return trelin_test::Mapped(client, "w",
                                   {"prop w WM_CLASS STRING 8 " + Hex(app.appId + '\0' + app.appId + '\0')});
    }
    int32_t TeamOf(xcb_window_t w) {
        std::optional<platform::WindowDescription> d;
        EXPECT_TRUE(trelin_test::UntilMirror(
            *desktop_, [&] { return (d = desktop_->Describe(static_cast<int32_t>(w))).has_value(); }, 20));
        return d ? d->team : -1;
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<platform::x11::X11Desktop> desktop_;
};

TEST_P(X11AppIdentity, ProgramsSharingALauncherKeepTheirOwnIcons) {
    const bool calcFirst = GetParam();
    PropClient calcClient(*session_), browserClient(*session_);
    ASSERT_TRUE(calcClient.Ok() && browserClient.Ok());
    const AppCase& calc = trelin_test::kSandboxedCalc;
    const AppCase& browser = trelin_test::kSandboxedBrowser;
    const xcb_window_t calcWindow = Open(calcClient, calc);
    const xcb_window_t browserWindow = Open(browserClient, browser);
    const int32_t calcTeam = TeamOf(calcWindow), browserTeam = TeamOf(browserWindow);
    ASSERT_NE(calcTeam, browserTeam);

    // The identity: the class, the entry it names, the executable from the
    // process, whose leaf is the name shown.
    for (const auto& [team, app] : {std::pair<int32_t, AppCase>{calcTeam, calc}, {browserTeam, browser}}) {
        const std::optional<platform::AppIdentity> identity = desktop_->IdentityOf(team);
        ASSERT_TRUE(identity) << app.appId;
        EXPECT_EQ(identity->appId, app.appId);
        EXPECT_EQ(identity->entryId, app.appId + ".desktop");
        EXPECT_EQ(identity->entryProgram, app.name);
        EXPECT_EQ(identity->name, "prop_client");
        EXPECT_EQ(std::filesystem::path(identity->executable).filename(), "prop_client");
        EXPECT_EQ(desktop_->ExecutableOf(team), identity->executable);
    }
    EXPECT_FALSE(desktop_->IdentityOf(-12345).has_value());

    if (XSession::WindowManagerName() == "openbox")
        GTEST_SKIP() << "openbox gives a window that has no icon its own default one as _NET_WM_ICON, "
                        "which comes before any entry's icon";

    // Activated in the order of the case, each asked for its icon then, as
    // the program does on a notice.
    std::vector<std::pair<xcb_window_t, int32_t>> order{{calcWindow, calcTeam}, {browserWindow, browserTeam}};
    if (!calcFirst)
        std::swap(order[0], order[1]);
    for (const auto& [window, team] : order) {
        session_->Activate(window);
        ASSERT_TRUE(trelin_test::UntilMirror(
            *desktop_, [&] { return desktop_->ActiveTeam() == team; }, 20));
        const AppCase& app = team == calcTeam ? calc : browser;
        EXPECT_TRUE(IsSolid(desktop_->IconFor(team), app.rgb)) << app.appId;
    }
    // Asked again, in the other order, nothing has moved: the icon of one
    // never follows the other's activation.
    EXPECT_TRUE(IsSolid(desktop_->IconFor(browserTeam), browser.rgb));
    EXPECT_TRUE(IsSolid(desktop_->IconFor(calcTeam), calc.rgb));
}

INSTANTIATE_TEST_SUITE_P(Orders, X11AppIdentity, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CalcFirst" : "BrowserFirst");
                         });

}  // namespace
