// The window's list acquisition: which windows get a button, when the list
// counts as changed, and how the front-window designation follows.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace program_test {
namespace {

struct Win {
    std::string title;
    uint32_t type = 0;
    bool hidden = false;
    bool minimized = false;
    bool reopened = false;  // the window at this place before closed, this one opened
};

// The current application's windows, kept in the order the desktop reports
// them (front-most first), so a case can name windows by position.
class Acquisition : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        team_ = Sim().AddTeam("/usr/bin/app");
        // Active before the program starts: the notice it gets when it starts
        // watching makes the first acquisition, of an application with no
        // window yet; every acquisition after it is one the test asks for.
        Sim().Activate(team_);
        StartProgram();
    }

    // Gives the application the windows `wins`, front-most first: the window
    // at each place keeps its token and takes the new title and state,
    // unless it is reopened; windows past the end close.
    void Show(const std::vector<Win>& wins) {
        std::vector<int32_t> tokens;
        for (size_t i = 0; i < wins.size(); ++i) {
            const Win& w = wins[i];
            if (i < tokens_.size() && !w.reopened) {
                const int32_t token = tokens_[i];
                Sim().SetTitle(token, w.title);
                Sim().SetType(token, w.type);
                Sim().SetHidden(token, w.hidden);
                Sim().SetMinimized(token, w.minimized);
                tokens.push_back(token);
            } else {
                if (i < tokens_.size())
                    Sim().RemoveWindow(tokens_[i]);
                tokens.push_back(Sim().AddWindow(team_, w.title, w.type, w.hidden, w.minimized));
            }
        }
        for (size_t i = wins.size(); i < tokens_.size(); ++i)
            Sim().RemoveWindow(tokens_[i]);
        tokens_ = tokens;
        Sim().SetStacking(tokens_);
    }

    bool Acquire() {
        Idle();
        return TrelinWindowTestAccess::UpdateWindowList(Window());
    }

    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (const window_data& d : TrelinWindowTestAccess::List(Window()))
            titles.emplace_back(d.name);
        return titles;
    }

    int32_t team_ = 0;
    std::vector<int32_t> tokens_;
};

struct ChangeCase {
    const char* label;
    std::vector<Win> before;  // empty: no acquisition before but the one at start
    std::vector<Win> after;
    bool changed;
    std::vector<std::string> listed;
};

class AcquisitionChange : public Acquisition, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(AcquisitionChange, ReportsAChangeExactlyWhenTheRuleSays) {
    const ChangeCase& c = GetParam();
    if (!c.before.empty()) {
        Show(c.before);
        Acquire();
    }
    Show(c.after);
    EXPECT_EQ(Acquire(), c.changed);
    EXPECT_EQ(Titles(), c.listed);
}

const Win kHiddenNotMinimized{"hidden", 0, true, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, AcquisitionChange,
    ::testing::Values(
        ChangeCase{"FirstWithListedWindows", {}, {{"one"}, {"two"}}, true, {"one", "two"}},
        ChangeCase{"FirstWithNoListedWindow", {}, {kHiddenNotMinimized}, false, {}},
        ChangeCase{"FirstWithNoWindowAtAll", {}, {}, false, {}},
        ChangeCase{"SecondTitleDiffers", {{"P"}, {"Q"}, {"R"}}, {{"P"}, {"X"}, {"R"}}, true, {"P", "X", "R"}},
        ChangeCase{"NothingNew", {{"P"}, {"Q"}, {"R"}}, {{"P"}, {"Q"}, {"R"}}, false, {"P", "Q", "R"}},
        // Every listed title counts, the third as well.
        ChangeCase{"ThirdTitleDiffers", {{"P"}, {"Q"}, {"R"}}, {{"P"}, {"Q"}, {"X"}}, true, {"P", "Q", "X"}},
        // A window the list leaves out (four tokens against three listed)
        // hides no new title, the front one's included.
        ChangeCase{"NewTitlesBesideAnUnlistedWindow",
                   {{"P"}, {"Q"}, {"R"}},
                   {{"A"}, {"B"}, kHiddenNotMinimized, {"C"}},
                   true,
                   {"A", "B", "C"}},
        ChangeCase{"FrontTitleDiffersBesideAnUnlistedWindow",
                   {{"P"}, {"Q"}, {"palette", 1}},
                   {{"X"}, {"Q"}, {"palette", 1}},
                   true,
                   {"X", "Q"}},
        ChangeCase{"ThirdTitleDiffersBesideAnUnlistedWindow",
                   {{"P"}, {"Q"}, {"R"}, kHiddenNotMinimized},
                   {{"P"}, {"Q"}, {"X"}, kHiddenNotMinimized},
                   true,
                   {"P", "Q", "X"}},
        // A window closed and another opened under the same title: the
        // button's token would be gone.
        ChangeCase{"ClosedAndOpenedAtTheSameCount",
                   {{"P"}, {"Q"}, {"R"}},
                   {{"P"}, {"Q"}, {"R", 0, false, false, true}},
                   true,
                   {"P", "Q", "R"}},
        ChangeCase{
            "UnlistedWindowAddedOnly", {{"P"}, {"Q"}}, {{"P"}, {"Q"}, {"palette", 1}}, false, {"P", "Q"}},
        ChangeCase{"TwoThenThree", {{"P"}, {"Q"}}, {{"P"}, {"Q"}, {"R"}}, true, {"P", "Q", "R"}},
        ChangeCase{"EmptiedAfterNonEmpty", {{"P"}, {"Q"}}, {}, true, {}},
        ChangeCase{"Filter",
                   {},
                   {{"normal"},
                    {"dialog", 1026},
                    {"minimised", 0, false, true},
                    {"hidden and minimised", 0, true, true},
                    kHiddenNotMinimized,
                    {"utility", 1},
                    {"floating", 7}},
                   true,
                   {"normal", "dialog", "minimised", "hidden and minimised"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Acquisition, TheProgramItselfCurrentChangesNothing) {
    Show({{"P"}, {"Q"}});
    ASSERT_TRUE(Acquire());
    int32 front = TrelinWindowTestAccess::List(Window())[0].windowToken;

    // The notice for the program itself arrives and is handled too; its
    // acquisition must leave everything as it was, and so must ours.
    Sim().Activate(Sim().OwnTeam());
    Show({{"X"}, {"Y"}, {"Z"}});
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"P", "Q"}));
    EXPECT_EQ(global::g_CurrWindow.Token(), front);
    EXPECT_FALSE(global::g_Resync);
}

TEST_F(Acquisition, AChangeDesignatesTheFirstEntry) {
    Show({{"P"}, {"Q"}});
    global::g_Resync = true;
    ASSERT_TRUE(Acquire());
    EXPECT_TRUE(global::g_CurrWindow);
    EXPECT_EQ(global::g_CurrWindow.Token(), tokens_[0]);
    EXPECT_FALSE(global::g_Resync);
}

TEST_F(Acquisition, AnotherWindowInFrontMovesTheDesignationWithoutAChange) {
    Show({{"P"}, {"Q"}, {"R"}});
    ASSERT_TRUE(Acquire());
    EXPECT_EQ(global::g_CurrWindow.Token(), tokens_[0]);

    // The same windows under the same titles, in another order.
    Sim().SetStacking({tokens_[1], tokens_[0], tokens_[2]});
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(global::g_CurrWindow.Token(), tokens_[1]);
    EXPECT_TRUE(global::g_Resync);

    // The same front window again: designation and flag stay as they are.
    global::g_Resync = false;
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(global::g_CurrWindow.Token(), tokens_[1]);
    EXPECT_FALSE(global::g_Resync);
}

TEST_F(Acquisition, AnEmptyListAfterAChangeDesignatesNothing) {
    Show({{"P"}});
    ASSERT_TRUE(Acquire());
    Show({});
    global::g_Resync = true;
    EXPECT_TRUE(Acquire());
    EXPECT_FALSE(global::g_CurrWindow);
    EXPECT_FALSE(global::g_Resync);
    // Still empty: no change, nothing moves, no entry is read.
    EXPECT_FALSE(Acquire());
    EXPECT_FALSE(global::g_CurrWindow);
}

TEST_F(Acquisition, AWindowGoneBeforeItsDescriptionIsSkipped) {
    Show({{"P"}, {"Q"}, {"R"}});
    ASSERT_TRUE(Acquire());
    Sim().VanishBeforeDescribe(tokens_[1]);
    EXPECT_TRUE(Acquire());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"P", "R"}));
}

struct TitleCase {
    const char* label;
    std::string title;
    std::string stored;
};

class AcquisitionTitle : public Acquisition, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(AcquisitionTitle, IsStoredInAtMost63Bytes) {
    Show({{GetParam().title}});
    ASSERT_TRUE(Acquire());
    std::vector<window_data> list = TrelinWindowTestAccess::List(Window());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].name), GetParam().stored);
}

const std::string kHundred(100, 'a');
// 62 ASCII bytes, then a two-byte character that the 63-byte cut would split.
const std::string kSplitTwo = std::string(62, 'b') + "\xC3\xA9" + "tail";
// 61 ASCII bytes, then a three-byte character: its first two bytes fit.
const std::string kSplitThree = std::string(61, 'c') + "\xE2\x82\xAC" + "tail";
// A four-byte character ending exactly at byte 63 is kept whole.
const std::string kWholeFour = std::string(59, 'd') + "\xF0\x9F\x98\x80" + "tail";

INSTANTIATE_TEST_SUITE_P(
    Cases, AcquisitionTitle,
    ::testing::Values(TitleCase{"Ascii100", kHundred, kHundred.substr(0, 63)},
                      TitleCase{"Exactly63", kHundred.substr(0, 63), kHundred.substr(0, 63)},
                      TitleCase{"SplitTwoByte", kSplitTwo, kSplitTwo.substr(0, 62)},
                      TitleCase{"SplitThreeByte", kSplitThree, kSplitThree.substr(0, 61)},
                      TitleCase{"WholeFourByte", kWholeFour, kWholeFour.substr(0, 63)},
                      TitleCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace program_test
