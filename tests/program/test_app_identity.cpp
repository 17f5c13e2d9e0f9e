// Applications as a desktop without executables (Wayland) reports them, by
// app id, with desktop entries as distributions and sandboxes install them:
// each shows its own name and icon in the header whichever was activated
// first, two applications that share a launcher or a program included.
#include <unistd.h>

#include <filesystem>

#include "app_case_environment.h"
#include "app_cases.h"
#include "road_helpers.h"

namespace program_test {
namespace {

using trelin_test::AppCase;

const testing::Environment* const kEntries =
    testing::AddGlobalTestEnvironment(new trelin_test::AppCaseEnvironment("/tmp/trelin-app-cases-XXXXXX"));

// Near the colour after the header's palette: each channel within a quarter.
bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {16, 8, 0}) {
        const int got = static_cast<int>((pixel >> shift) & 0xFF),
                  want = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(got - want) > 0x40)
            return false;
    }
    return true;
}

struct OrderCase {
    const char* label;
    std::vector<AppCase> apps;  // opened and activated in this order
};
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

class AppIdentity : public ProgramTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(AppIdentity, EachShowsItsOwnNameAndIconWhicheverComesFirst) {
    const std::vector<AppCase>& apps = GetParam().apps;
    std::vector<int32_t> teams;
    for (const AppCase& app : apps) {
        teams.push_back(Sim().AddAppTeam(app.appId));
        Sim().AddWindow(teams.back(), "window of " + app.appId);
    }
    StartProgram();
    // Each in turn, then the first again: its icon comes from the cache now.
    std::vector<size_t> order;
    for (size_t i = 0; i < apps.size(); ++i)
        order.push_back(i);
    order.push_back(0);
    for (size_t i : order) {
        Sim().Activate(teams[i]);
        Idle();
        EXPECT_STREQ(global::g_cAppName, apps[i].name.c_str()) << apps[i].appId;
        const uint32_t iconMiddle = Sim().Pixel(Surface(), 4 + 8, 2 + 8);
        EXPECT_TRUE(Near(iconMiddle, apps[i].rgb))
            << apps[i].appId << ": " << std::hex << iconMiddle << " is not " << apps[i].rgb;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppIdentity,
    testing::Values(
        OrderCase{"SharedLauncher", {trelin_test::kSandboxedCalc, trelin_test::kSandboxedBrowser}},
        OrderCase{"SharedLauncherOtherOrder", {trelin_test::kSandboxedBrowser, trelin_test::kSandboxedCalc}},
        OrderCase{"AppIdIsTheProgram", {trelin_test::kProgramNamedApp}},
        OrderCase{"OneProgramTwoAppIds", {trelin_test::kTwinFirst, trelin_test::kTwinSecond}},
        OrderCase{"OneProgramTwoAppIdsOtherOrder", {trelin_test::kTwinSecond, trelin_test::kTwinFirst}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace program_test
