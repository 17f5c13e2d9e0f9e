// The real trelin's header for two programs whose desktop entries run one
// launcher, each found by its WM_CLASS class: each shows its own entry's
// icon, whichever was activated first, and again after the other.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_cases.h"
#include "mapped.h"
#include "trelin_probe.h"
#include "x_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace {

using trelin_test::AppCase;
using trelin_test::Hex;
using trelin_test::PropClient;
using trelin_test::TrelinProbe;
using trelin_test::XSession;

// The middle of the header's 16 x 16 icon, in window coordinates.
constexpr int kIconMiddleX = 4 + 8, kIconMiddleY = 2 + 8;

// Near the colour after the header's palette: each channel within a quarter.
bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) >
            0x40)
            return false;
    }
    return true;
}

class EntriesFolder {
public:
    EntriesFolder() {
        char dir[] = "/tmp/trelin-x11-entries-XXXXXX";
        if (mkdtemp(dir) && trelin_test::WriteAppCaseEntries(dir))
            root_ = dir;
    }
    ~EntriesFolder() {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

class TrelinAppIcons : public testing::TestWithParam<bool> {};

TEST_P(TrelinAppIcons, ProgramsSharingALauncherShowTheirOwnIcons) {
    if (XSession::WindowManagerName() == "openbox")
        GTEST_SKIP() << "openbox gives a window that has no icon its own default one as _NET_WM_ICON, "
                        "which comes before any entry's icon";
    EntriesFolder entries;
    ASSERT_FALSE(entries.Root().empty());
    XSession session;
    ASSERT_TRUE(session.Ok()) << session.Error();
    const char* path = getenv("PATH");
    TrelinProbe trelin(session, TRELIN_EXECUTABLE,
                       {{"XDG_DATA_HOME", entries.Root() + "/data"},
                        {"PATH", entries.Root() + "/bin:" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_TRUE(trelin.WaitForWindow());
    ASSERT_TRUE(trelin.MovePointerAway());

    // Two processes of one executable, each a window of its class.
    PropClient calcClient(session), browserClient(session);
    ASSERT_TRUE(calcClient.Ok() && browserClient.Ok());
    auto open = [](PropClient& client, const AppCase& app) {
        return trelin_test::Mapped(client, "w",
                                   {"prop w WM_CLASS STRING 8 " + Hex(app.appId + '\0' + app.appId + '\0')});
    };
    const AppCase& calc = trelin_test::kSandboxedCalc;
    const AppCase& browser = trelin_test::kSandboxedBrowser;
    const xcb_window_t calcWindow = open(calcClient, calc);
    const xcb_window_t browserWindow = open(browserClient, browser);

    std::vector<std::pair<xcb_window_t, const AppCase*>> order{{calcWindow, &calc},
                                                               {browserWindow, &browser}};
    if (!GetParam())
        std::swap(order[0], order[1]);
    order.push_back(order[0]);  // the first again: from the icon cache
    for (const auto& [window, app] : order) {
        session.Activate(window);
        ASSERT_TRUE(session.WaitFor([&, w = window] { return session.ActiveWindow() == w; }));
        uint32_t pixel = 0;
        EXPECT_TRUE(session.WaitFor(
            [&] {
                pixel = trelin.Grab().At(kIconMiddleX, kIconMiddleY);
                return Near(pixel, app->rgb);
            },
            20))
            << app->appId << ": " << std::hex << pixel << " is not " << app->rgb;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, TrelinAppIcons, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CalcFirst" : "BrowserFirst");
                         });

}  // namespace
