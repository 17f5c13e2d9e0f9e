// GetTrackerIcon: the desktop's icon of the team a roster reference stands
// for, scaled into a B_CMAP8 bitmap, and the errors that leave the bitmap as
// it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/bitmap.h"
#include "kit/message.h"
#include "kit/node_info.h"
#include "kit/roster.h"
#include "sim_desktop.h"
#include "src/palette.h"
#include "test_helpers.h"

namespace {

using trelin_test::PrintTo;

using platform::ArgbImage;

using trelin_test::Solid;

// Returns a copy, so a snapshot taken before a call stays as it was while the bitmap is written
// to. The whole storage is taken, by BitsLength and not by width times height.
std::vector<uint8> BitsOf(const BBitmap& bitmap) {
    const auto* bits = static_cast<const uint8*>(bitmap.Bits());
    return std::vector<uint8>(bits, bits + bitmap.BitsLength());
}

class TrackerIcon : public testing::Test {
protected:
    // The simulated desktop is one object shared by the tests, so teams and icons set by one test
    // have to be cleared before the next.
    void TearDown() override { platform::sim::Sim().Reset(); }

    // The roster's reference to a running team of `path` (none for "").
    static entry_ref RefOfTeam(const char* path) {
        // No team is added for an empty path; the reference is made by hand and so stands for no
        // running application.
        if (*path == '\0')
            return entry_ref("");
        const int32_t team = platform::sim::Sim().AddTeam(path);
        app_info info;
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(be_roster->GetRunningAppInfo(team, &info), B_OK);
        return info.ref;
    }
};

TEST_F(TrackerIcon, WritesTheScaledIconIntoTheBitmap) {
    // Pixels are ARGB with alpha in the top byte: 0xffff0000 is opaque red and 0x00000000 fully
    // clear.
    ArgbImage icon = Solid(32, 32, 0xffff0000);
    for (int y = 16; y < 32; ++y)
        std::fill_n(icon.pixels.begin() + y * 32, 32, 0x00000000);  // lower half clear
    platform::sim::Sim().SetIcon("/apps/Editor", icon);
    const entry_ref ref = RefOfTeam("/apps/Editor");
    BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
    ASSERT_EQ(BNodeInfo::GetTrackerIcon(&ref, &bitmap, B_MINI_ICON), B_OK);
    const auto* bits = static_cast<const uint8*>(bitmap.Bits());
    const uint8 red = platform::NearestPaletteIndex(0xff0000);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Two source rows go into each bitmap row, so the edge at source row 16 falls exactly
            // at row 8 and no row mixes red with clear. Rows are found by BytesPerRow, which may
            // be larger than the width.
            EXPECT_EQ(bits[y * bitmap.BytesPerRow() + x], y < 8 ? red : B_TRANSPARENT_MAGIC_CMAP8)
                << x << "," << y;
        }
    }
}

TEST_F(TrackerIcon, LargeIconsFillLargeBitmaps) {
    // A source that is neither square nor of the target size must still cover all 32 x 32 pixels,
    // with no transparent border left over.
    platform::sim::Sim().SetIcon("/apps/Big", Solid(7, 5, 0xff0000ff));
    const entry_ref ref = RefOfTeam("/apps/Big");
    BBitmap bitmap(BRect(0, 0, 31, 31), B_CMAP8);
    ASSERT_EQ(BNodeInfo::GetTrackerIcon(&ref, &bitmap, B_LARGE_ICON), B_OK);
    const uint8 blue = platform::NearestPaletteIndex(0x0000ff);
    for (uint8 index : BitsOf(bitmap))
        EXPECT_EQ(index, blue);
}

// Two applications that run one program (a shared launcher): each reference
// the roster hands out asks for its own team's icon, also once copied into a
// message and out again, as a notice carries it.
TEST_F(TrackerIcon, EachRosterReferenceAsksForItsOwnTeamsIcon) {
    platform::sim::SimDesktop& sim = platform::sim::Sim();
    // Both teams have the same path, so only the team carried by the reference can tell their
    // icons apart.
    const int32_t red = sim.AddTeam("/usr/bin/launcher");
    const int32_t blue = sim.AddTeam("/usr/bin/launcher");
    sim.SetTeamIcon(red, Solid(16, 16, 0xffff0000));
    sim.SetTeamIcon(blue, Solid(16, 16, 0xff0000ff));
    // Blue gets a window and is activated so that GetActiveAppInfo below has it to report.
    sim.AddWindow(blue, "w");
    sim.Activate(blue);
    auto iconIndices = [](const entry_ref& ref) {
        BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
        EXPECT_EQ(BNodeInfo::GetTrackerIcon(&ref, &bitmap, B_MINI_ICON), B_OK);
        return BitsOf(bitmap);
    };
    // 256 is 16 x 16, one index per pixel of a mini bitmap.
    const std::vector<uint8> allRed(256, platform::NearestPaletteIndex(0xff0000));
    const std::vector<uint8> allBlue(256, platform::NearestPaletteIndex(0x0000ff));
    app_info info;
    ASSERT_EQ(be_roster->GetRunningAppInfo(red, &info), B_OK);
    EXPECT_EQ(iconIndices(info.ref), allRed);
    ASSERT_EQ(be_roster->GetRunningAppInfo(blue, &info), B_OK);
    EXPECT_EQ(iconIndices(info.ref), allBlue);
    ASSERT_EQ(be_roster->GetActiveAppInfo(&info), B_OK);
    EXPECT_EQ(iconIndices(info.ref), allBlue);
    // info still holds blue from the call before, so red is asked for again. If the message kept
    // only the path, the reference that comes back could not lead to red's icon.
    ASSERT_EQ(be_roster->GetRunningAppInfo(red, &info), B_OK);
    BMessage carried('test');
    carried.AddRef("be:ref", &info.ref);
    entry_ref back;
    ASSERT_EQ(carried.FindRef("be:ref", &back), B_OK);
    EXPECT_EQ(iconIndices(back), allRed);
    // The same path made by hand stands for no application.
    const entry_ref byPath("/usr/bin/launcher");
    BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
    EXPECT_EQ(BNodeInfo::GetTrackerIcon(&byPath, &bitmap, B_MINI_ICON), B_NAME_NOT_FOUND);
}

// One failing call. The bounds and space describe the destination bitmap, and the label becomes
// part of the test's name, so it has to be unique and made of letters, digits or underscores.
// byPath comes last with a default, so a case leaves it out unless it needs it.
struct ErrorCase {
    const char* label;
    bool nullRef;
    bool nullBitmap;
    BRect bounds;
    color_space space;
    icon_size size;
    const char* path;
    status_t expected;
    bool byPath = false;  // a reference made from the path, not by the roster
};

// Takes the fixture's clean-up from TrackerIcon and adds only the parameter interface;
// TestWithParam would bring in testing::Test a second time.
class TrackerIconError : public TrackerIcon, public testing::WithParamInterface<ErrorCase> {};

TEST_P(TrackerIconError, LeavesTheBitmapAsItWas) {
    platform::sim::Sim().SetIcon("/apps/Good", Solid(16, 16, 0xff00ff00));
    // Claims 16 x 16, which is 256 pixels, but holds 10.
    platform::sim::Sim().SetIcon("/apps/Short", ArgbImage{16, 16, std::vector<uint32_t>(10, 0xff00ff00)});
    // Claims 2^20 pixels each way, 2^40 in all, and holds one. It must be turned down without
    // memory being set aside for the claimed size.
    platform::sim::Sim().SetIcon("/apps/Huge", ArgbImage{1 << 20, 1 << 20, {0xff00ff00}});
    const ErrorCase& c = GetParam();
    const entry_ref ref = c.byPath ? entry_ref(c.path) : RefOfTeam(c.path);
    BBitmap bitmap(c.bounds, c.space);
    // A known filling makes a partial write visible. The case with the invalid bitmap skips it.
    if (bitmap.IsValid())
        std::memset(bitmap.Bits(), 42, size_t(bitmap.BitsLength()));
    const std::vector<uint8> before = BitsOf(bitmap);
    // The reference and the bitmap exist even where null is passed in their place, so the
    // comparison below works for every case.
    EXPECT_EQ(BNodeInfo::GetTrackerIcon(c.nullRef ? nullptr : &ref, c.nullBitmap ? nullptr : &bitmap, c.size),
              c.expected);
    EXPECT_EQ(BitsOf(bitmap), before);
}

const BRect kMini(0, 0, 15, 15);

// Two kinds of refusal: B_BAD_VALUE where an argument is unusable, B_NAME_NOT_FOUND where the
// arguments are fine but no usable icon is found. Rectangle edges are inclusive, so 0 to 31 is 32
// pixels, too many for a mini icon, and 15 by 14 is a bitmap of 16 x 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackerIconError,
    testing::Values(
        ErrorCase{"nullRef", true, false, kMini, B_CMAP8, B_MINI_ICON, "/apps/Good", B_BAD_VALUE},
        ErrorCase{"nullBitmap", false, true, kMini, B_CMAP8, B_MINI_ICON, "/apps/Good", B_BAD_VALUE},
        ErrorCase{"rgbBitmap", false, false, kMini, B_RGB32, B_MINI_ICON, "/apps/Good", B_BAD_VALUE},
        ErrorCase{"invalidBitmap", false, false, BRect(0, 0, -1, -1), B_CMAP8, B_MINI_ICON, "/apps/Good",
                  B_BAD_VALUE},
        ErrorCase{"bitmapTooBig", false, false, BRect(0, 0, 31, 31), B_CMAP8, B_MINI_ICON, "/apps/Good",
                  B_BAD_VALUE},
        ErrorCase{"notSquare", false, false, BRect(0, 0, 15, 14), B_CMAP8, B_MINI_ICON, "/apps/Good",
                  B_BAD_VALUE},
        ErrorCase{"absurdSize", false, false, kMini, B_CMAP8, icon_size(-16), "/apps/Good", B_BAD_VALUE},
        ErrorCase{"noIcon", false, false, kMini, B_CMAP8, B_MINI_ICON, "/apps/Unknown", B_NAME_NOT_FOUND},
        ErrorCase{"emptyPath", false, false, kMini, B_CMAP8, B_MINI_ICON, "", B_NAME_NOT_FOUND},
        ErrorCase{"shortPixels", false, false, kMini, B_CMAP8, B_MINI_ICON, "/apps/Short", B_NAME_NOT_FOUND},
        ErrorCase{"claimsHuge", false, false, kMini, B_CMAP8, B_MINI_ICON, "/apps/Huge", B_NAME_NOT_FOUND},
        // A reference that names the file but no running team: no icon,
        // although the file has one (an icon is asked for by team).
        ErrorCase{"refWithoutTeam", false, false, kMini, B_CMAP8, B_MINI_ICON, "/apps/Good", B_NAME_NOT_FOUND,
                  true}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

}  // namespace
