// What the real trelin shows on every desktop whose driver runs it: the
// buttons of the front application in title order with the front window's
// pressed, a click on one bringing its window forward, the pointer expanding
// and collapsing it, a title change and a closed window showing at the next
// pulse. Pixels are read back from the screen.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "contract_driver.h"
#include "process.h"
#include "row_scenarios.h"

namespace trelin_contract {
namespace {

using trelin_test::Describe;
using trelin_test::Picture;
using trelin_test::RowReading;

bool Poll(const std::function<bool()>& check, double seconds = 20) {
    return trelin_test::WaitUntil(check, seconds, [] { (void)poll(nullptr, 0, 20); });
}

class ProgramContract : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override {
        driver_ = GetParam().make();
        std::string why;
        ASSERT_TRUE(driver_->Start(&why)) << GetParam().name << ": " << why;
        if (!driver_->RunsTrelin())
            GTEST_SKIP() << GetParam().name << " runs no trelin (its own tests do)";
        trelin_ = driver_->StartTrelin(&why);
        ASSERT_TRUE(trelin_) << why;
        ASSERT_TRUE(trelin_->MovePointerAway());
    }
    void TearDown() override {
        trelin_.reset();
        driver_.reset();
        if (!unread_.empty()) {
            std::string what;
            for (const std::string& w : unread_)
                what += (what.empty() ? "" : "; ") + w;
            GTEST_SKIP() << GetParam().name << " gives no pixels here (KWin compositing with QPainter has no "
                         << "screenshot): its other checks passed, these need pixels: " << what;
        }
    }
    // Where the screen cannot be read, a check that only pixels can make is
    // left out and named: the test then ends as skipped, after all the checks
    // that window management allows.
    bool PixelsFor(const std::string& what) {
        if (trelin_->ReadsPixels())
            return true;
        if (std::find(unread_.begin(), unread_.end(), what) == unread_.end())
            unread_.push_back(what);
        return false;
    }
    // The rows, `listed` of them, as `check` reads them; where the screen
    // cannot be read, how many there are (the expanded window's height).
    testing::AssertionResult RowsShow(int listed, const std::function<bool(const RowReading&)>& check,
                                      RowReading* last = nullptr) {
        if (!PixelsFor("the rows' labels and which one is pressed"))
            return HeightIs(Expanded(listed));
        RowReading r;
        if (ShowsRows(check, &r)) {
            if (last)
                *last = r;
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << Describe(r);
    }

    int32_t Open(int app, const std::string& title) {
        const int32_t token = driver_->OpenWindow(app, title);
        EXPECT_GE(token, 0) << title;
        return token;
    }
    testing::AssertionResult HeightIs(int pixels) {
        std::optional<std::pair<int, int>> size;
        if (Poll([&] {
                size = trelin_->Size();
                return size && size->first == trelin_->Width() && size->second == pixels;
            }))
            return testing::AssertionSuccess();
        if (!size)
            return testing::AssertionFailure() << "no size read";
        return testing::AssertionFailure()
               << size->first << " x " << size->second << ", not " << trelin_->Width() << " x " << pixels;
    }
    int Expanded(int buttons) { return trelin_->RowHeight() * (buttons + 1) + 1; }
    int Collapsed() { return trelin_->RowHeight() + 1; }
    bool Hover() { return trelin_->MovePointerInto(50, trelin_->RowHeight() / 2); }
    bool ShowsRows(const std::function<bool(const RowReading&)>& check, RowReading* last = nullptr) {
        return Poll([&] {
            RowReading r = trelin_test::ReadRows(trelin_->Grab(), trelin_->RowHeight());
            if (last)
                *last = r;
            return check(r);
        });
    }
    bool WaitForLines(const std::string& line, int count) {
        return Poll([&] { return trelin_->CountLines(line) >= count; });
    }

    std::unique_ptr<Driver> driver_;
    std::unique_ptr<Program> trelin_;
    std::vector<std::string> unread_;
};

TEST_P(ProgramContract, ActivationShowsTheNameAndTitleOrderedButtonsWithTheFrontPressed) {
    const int rows = driver_->StartApp("org.trelin.Rows");
    // Opened neither in title order nor in width order: the rows must come out
    // as Alpha (short label), Beta (cut by the strip), Gamma (medium).
    const int32_t gamma = Open(rows, "Gamma mid");
    const int32_t alpha = Open(rows, "Alpha");
    const int32_t beta = Open(rows, "Beta wide window title");
    ASSERT_TRUE(driver_->Activate(alpha));
    // Collapsed, only the header row shows: the icon and the application's name.
    EXPECT_TRUE(HeightIs(Collapsed()));
    if (PixelsFor("the name in the header row")) {
        EXPECT_TRUE(Poll([&] {
            const Picture p = trelin_->Grab();
            int ink = 0;
            for (int y = 1; y < trelin_->RowHeight() - 1; ++y)
                for (int x = 25; x < 95; ++x)
                    ink += p.Grey(x, y) < 100;
            return ink > 20;
        })) << "no name in the header row";
    }

    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(3)));
    RowReading r;
    EXPECT_TRUE(RowsShow(
        3,
        [](const RowReading& r) {
            return r.listed == 3 && r.pressed == 1 && r.inkRight[0] < r.inkRight[2] &&
                   r.inkRight[2] < r.inkRight[1];
        },
        &r));
    if (trelin_->ReadsPixels()) {
        EXPECT_GE(r.inkRight[1], 85) << "the long title runs to the strip";
    }

    // Another window of the same application in front: its row is pressed at the next pulse.
    ASSERT_TRUE(driver_->Activate(gamma));
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 3; }));
    ASSERT_TRUE(driver_->Activate(beta));
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 2; }));

    // Away to another application and back: one row, then three again.
    const int32_t other = Open(driver_->StartApp("org.trelin.Other"), "Other");
    ASSERT_TRUE(driver_->Activate(other));
    EXPECT_TRUE(RowsShow(1, [](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }));
    ASSERT_TRUE(driver_->Activate(alpha));
    EXPECT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 1; }));
}

// A click on a button activates its window (and never trelin's own).
TEST_P(ProgramContract, ClickingAButtonActivatesItsWindow) {
    if (const std::string why = driver_->ClicksNotChecked(); !why.empty())
        GTEST_SKIP() << why;
    const int app = driver_->StartApp("org.trelin.Click");
    const int32_t one = Open(app, "One");
    const int32_t three = Open(app, "Three");
    const int32_t two = Open(app, "Two");
    ASSERT_TRUE(driver_->Activate(one));
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(3)));
    ASSERT_TRUE(RowsShow(3, [](const RowReading& r) { return r.listed == 3 && r.pressed == 1; }));
    // Rows: One, Three, Two.
    for (auto [row, window] : {std::pair{3, two}, std::pair{2, three}, std::pair{1, one}}) {
        auto [x, y] = trelin_test::RowMiddle(trelin_->RowHeight(), row);
        ASSERT_TRUE(trelin_->MovePointerInto(x, y));
        ASSERT_TRUE(trelin_->Click());
        EXPECT_TRUE(Poll([&] { return driver_->IsActive(window); }))
            << "row " << row << " activated nothing; active: One " << driver_->IsActive(one) << ", Two "
            << driver_->IsActive(two) << ", Three " << driver_->IsActive(three);
        EXPECT_TRUE(RowsShow(3, [&](const RowReading& r) { return r.listed == 3 && r.pressed == row; }));
    }
}

TEST_P(ProgramContract, PointerEntryExpandsAndExitCollapses) {
    const int app = driver_->StartApp("org.trelin.Hover");
    const int32_t a = Open(app, "A");
    Open(app, "B");
    ASSERT_TRUE(driver_->Activate(a));
    if (PixelsFor("the rows' labels and which one is pressed")) {
        EXPECT_TRUE(ShowsRows([](const RowReading& r) { return r.listed == 0; }));
    }
    EXPECT_TRUE(HeightIs(Collapsed()));
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(Hover());
        EXPECT_TRUE(HeightIs(Expanded(2))) << "round " << round;
        EXPECT_TRUE(WaitForLines("Make big", round));
        // Moving inside changes nothing.
        ASSERT_TRUE(trelin_->MovePointerInto(30, trelin_->RowHeight() + 5));
        ASSERT_TRUE(trelin_->MovePointerAway());
        EXPECT_TRUE(HeightIs(Collapsed())) << "round " << round;
        EXPECT_TRUE(WaitForLines("Make small", round));
    }
    EXPECT_EQ(trelin_->CountLines("Make big"), 2);
    EXPECT_EQ(trelin_->CountLines("Make small"), 2);
}

TEST_P(ProgramContract, ATitleChangeShowsAtTheNextPulseAndAClosedWindowsButtonGoes) {
    const int app = driver_->StartApp("org.trelin.Titles");
    const int32_t front = Open(app, "Alpha");
    const int32_t other = Open(app, "Middle title");
    ASSERT_TRUE(driver_->Activate(front));
    ASSERT_TRUE(Hover());
    ASSERT_TRUE(HeightIs(Expanded(2)));
    if (PixelsFor("the rows' labels and which one is pressed")) {
        ASSERT_NO_FATAL_FAILURE(trelin_test::ExpectTheFrontRenamedPastTheOtherSortsLast(
            [&](const auto& check, RowReading* last) { return ShowsRows(check, last); },
            [&] { return driver_->SetTitle(front, "Zulu is a longer title"); }));
    } else {
        ASSERT_TRUE(driver_->SetTitle(front, "Zulu is a longer title"));
    }
    ASSERT_TRUE(driver_->Close(other));
    EXPECT_TRUE(HeightIs(Expanded(1)));
    EXPECT_TRUE(RowsShow(1, [](const RowReading& r) { return r.listed == 1 && r.pressed == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Desktop, ProgramContract, testing::ValuesIn(ContractKinds()), KindName);

}  // namespace

}  // namespace trelin_contract
