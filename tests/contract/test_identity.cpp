// What every window-list source says a team is: its application, the desktop
// entry found for it and that entry's icon, with entries as distributions and
// sandboxes install them (app_cases.h), on whichever desktop the driver linked
// beside these checks puts the applications.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app_cases.h"
#include "contract_driver.h"

namespace trelin_contract {

// An application and the entry it must find.
struct EntryCase {
    trelin_test::AppCase app;
    std::string entryId;
};

namespace {

using trelin_test::AppCase;

// The entries, in place before anything reads the environment's data
// folders (GLib keeps them for the process); their programs first on PATH.
class EntryFolder {
public:
    EntryFolder() {
        char dir[] = "/tmp/trelin-contract-entries-XXXXXX";
        if (!mkdtemp(dir))
            return;
        root_ = dir;
        ok_ = trelin_test::WriteAppCaseEntries(root_);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        const char* path = getenv("PATH");
        setenv("PATH", (root_ + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    ~EntryFolder() {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    bool Ok() const { return ok_; }

private:
    std::string root_;
    bool ok_ = false;
};
const EntryFolder kEntries;

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

EntryCase Of(const AppCase& app) {
    return {app, app.appId + ".desktop"};
}

}  // namespace

// The application of `c` on the team of `token`: its app id, its entry and
// that entry's Icon=, the name to show (the executable's leaf where the
// desktop knows the executable, else the program the entry runs) and the
// entry's icon, unless the desktop gave the window one of its own.
void Contract::ExpectIdentity(int32_t token, const EntryCase& c) {
    const std::string& id = c.app.appId;
    const int32_t team = TeamOf(token);
    std::optional<platform::AppIdentity> identity = Windows().IdentityOf(team);
    ASSERT_TRUE(identity.has_value()) << id;
    EXPECT_EQ(identity->appId, id);
    EXPECT_EQ(identity->entryId, c.entryId) << id;
    EXPECT_EQ(identity->entryIcon, c.entryId.substr(0, c.entryId.size() - 8)) << id;
    EXPECT_EQ(identity->entryProgram, c.app.name) << id;
    EXPECT_EQ(identity->name, identity->executable.empty() ? c.app.name : Leaf(identity->executable)) << id;
    std::optional<platform::ArgbImage> icon = Windows().IconFor(team);
    ASSERT_TRUE(icon.has_value()) << id << ": no icon";
    ASSERT_GT(icon->width, 0);
    ASSERT_EQ(icon->pixels.size(), static_cast<size_t>(icon->width) * icon->height);
    if (driver_->HasOwnIcon(token))
        return;  // the desktop's icon for the window comes first
    EXPECT_EQ(icon->pixels[icon->pixels.size() / 2] & 0xFFFFFF, c.app.rgb) << id << ": not its entry's icon";
}

// Two applications whose entries run one launcher (as every flatpak entry
// does), and one program under two app ids: two applications each time, each
// with its own entry, name and icon, whichever is activated first.
TEST_P(Contract, TwoAppsSharingALauncherOrAProgramGetTwoIdentitiesAndTwoIcons) {
    if (!driver_->FindsEntries())
        GTEST_SKIP() << GetParam().name << " finds no desktop entries";
    ASSERT_TRUE(kEntries.Ok());
    for (const auto& [first, second] :
         {std::pair{trelin_test::kSandboxedCalc, trelin_test::kSandboxedBrowser},
          std::pair{trelin_test::kTwinSecond, trelin_test::kTwinFirst}}) {
        const int32_t one = driver_->OpenWindow(driver_->StartApp(first.appId), "of " + first.appId);
        const int32_t two = driver_->OpenWindow(driver_->StartApp(second.appId), "of " + second.appId);
        ASSERT_GE(one, 0);
        ASSERT_GE(two, 0);
        EXPECT_NE(TeamOf(one), TeamOf(two));
        ASSERT_TRUE(driver_->Activate(one));
        ExpectIdentity(one, Of(first));
        ASSERT_TRUE(driver_->Activate(two));
        ExpectIdentity(two, Of(second));
        ExpectIdentity(one, Of(first));
    }
    EXPECT_FALSE(Windows().IdentityOf(123456).has_value()) << "a team nobody has";
}

// An app id that is the program's name finds the entry named by reverse DNS
// that runs that program and names no StartupWMClass.
TEST_P(Contract, TheProgramsNameFindsItsReverseDnsEntry) {
    if (!driver_->FindsEntries())
        GTEST_SKIP() << GetParam().name << " finds no desktop entries";
    ASSERT_TRUE(kEntries.Ok());
    const AppCase& pad = trelin_test::kProgramNamedApp;
    const int32_t w = driver_->OpenWindow(driver_->StartApp(pad.appId), "notes.txt");
    ASSERT_GE(w, 0);
    ASSERT_TRUE(driver_->Activate(w));
    ExpectIdentity(w, {pad, "org.trelin.trelinpad.desktop"});
}

}  // namespace trelin_contract
