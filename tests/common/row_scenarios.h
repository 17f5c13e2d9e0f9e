// What trelin's rows must show, read from a real screen, the same on every
// desktop the real trelin is tested on: written once, run by each desktop's
// tests through that desktop's reading of the rows. Include only from test
// sources.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "trelin_rows.h"

namespace trelin_test {

// Waits until a reading of the rows passes `check`; the last reading in `last`.
using RowsShown = std::function<bool(const std::function<bool(const RowReading&)>& check, RowReading* last)>;

// Two windows listed, the front one's row first and pressed, and the front
// one renamed past the other with a longer title by `rename`: it sorts last
// and stays pressed, the other's label moves up as it was, and its own runs
// further. Call it in ASSERT_NO_FATAL_FAILURE: a reading before the rename
// that fails, or a rename not sent, ends the test.
inline void ExpectTheFrontRenamedPastTheOtherSortsLast(const RowsShown& shows,
                                                       const std::function<bool()>& rename) {
    RowReading before;
    ASSERT_TRUE(shows([](const RowReading& r) { return r.listed == 2 && r.pressed == 1; }, &before))
        << Describe(before);
    ASSERT_TRUE(rename());
    RowReading after;
    EXPECT_TRUE(shows(
        [&](const RowReading& r) {
            return r.listed == 2 && r.pressed == 2 && r.inkRight[0] == before.inkRight[1] &&
                   r.inkRight[1] > before.inkRight[0];
        },
        &after))
        << Describe(before) << " -> " << Describe(after);
}

}  // namespace trelin_test
