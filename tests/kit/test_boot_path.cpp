// Boot-volume paths: the mapping onto the state folder, what is refused, and
// how OpenBootFile creates and empties files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "kit/boot_path.h"
#include "kit_testing.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied now, because setenv may overwrite or free the text getenv points
        // to.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist before, so it is removed again
        // instead of being set to nothing.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Kept as a pointer, so the name has to outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Gives each test a fresh folder and points XDG_STATE_HOME inside it, so the expected paths can be
// built by Under and the whole tree removed afterwards.
class BootPathTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/trelin-boot-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        state_.emplace("XDG_STATE_HOME", (root_ + "/state").c_str());
    }
    void TearDown() override {
        // The environment goes back first, so it does not point into a folder that has been
        // removed.
        state_.reset();
        fs::remove_all(root_);
    }
    std::string Under(const std::string& rest) const { return root_ + "/state/trelin/boot/" + rest; }

    std::string root_;
    std::optional<ScopedEnv> state_;
};

struct MapCase {
    const char* in;
    const char* out;  // under the state folder; null: refused
};

TEST_F(BootPathTest, MapsBootPathsAndRefusesTheRest) {
    // Doubled slashes and single dots drop out, but a .. component refuses the path even if more
    // follows. The match is by whole component: ..hidden is an ordinary name, and /bootleg is not
    // /boot. A path that names the boot folder itself is refused too.
    const MapCase cases[] = {
        {"/boot/home/debug.view", "home/debug.view"},
        {"/boot/apps/of.icon_cache", "apps/of.icon_cache"},
        {"/boot//home/./x", "home/x"},
        {"/boot/home/..hidden", "home/..hidden"},
        {"/boot/top", "top"},
        {"/boot/home/../../etc/passwd", nullptr},
        {"/boot/..", nullptr},
        {"/boot/home/..", nullptr},
        {"/boot/", nullptr},
        {"/boot", nullptr},
        {"/boot/./", nullptr},
        {"/bootleg/x", nullptr},
        {"boot/home/x", nullptr},
        {"/etc/passwd", nullptr},
        {"", nullptr},
    };
    for (const MapCase& c : cases) {
        EXPECT_EQ(platform::BootPath(c.in), c.out ? Under(c.out) : std::string()) << c.in;
    }
    EXPECT_EQ(platform::BootPath(nullptr), "");
}

TEST_F(BootPathTest, CreatesTheParentFoldersOnly) {
    const std::string path = platform::BootPath("/boot/home/deep/er/file.txt");
    EXPECT_TRUE(fs::is_directory(Under("home/deep/er")));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(BootPathTest, FallsBackFromTheStateFolderToHomeToTmp) {
    const std::string home = root_ + "/home";
    {
        // These inner objects override the fixture's setting and put it back at the closing brace,
        // last one first.
        ScopedEnv noState("XDG_STATE_HOME", "relative/state");  // not absolute: ignored
        ScopedEnv homeSet("HOME", home.c_str());
        EXPECT_EQ(platform::BootPath("/boot/home/a"), home + "/.local/state/trelin/boot/home/a");
        EXPECT_TRUE(fs::is_directory(home + "/.local/state/trelin/boot/home"));
    }
    {
        ScopedEnv emptyState("XDG_STATE_HOME", "");
        ScopedEnv homeSet("HOME", home.c_str());
        EXPECT_EQ(platform::BootPath("/boot/apps/b"), home + "/.local/state/trelin/boot/apps/b");
    }
    {
        ScopedEnv noState("XDG_STATE_HOME", nullptr);
        ScopedEnv noHome("HOME", nullptr);
        const std::string own = "/tmp/trelin-" + std::to_string(getuid());
        EXPECT_EQ(platform::BootPath("/boot/home/c"), own + "/boot/home/c");
        struct stat info;
        ASSERT_EQ(lstat(own.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// Gives 0 when stat fails, which cannot match the non-zero modes the tests expect.
mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(BootPathTest, OpenBootFileCreatesWithTheModeLessTheUmask) {
    const mode_t old = umask(0);  // the mode asked for shows whole
    platform::BootFile stream = platform::OpenBootFile("/boot/apps/of.icon_cache", 0664);
    umask(old);
    EXPECT_TRUE(stream.is_open());
    EXPECT_EQ(ModeOf(Under("apps/of.icon_cache")), 0664u);
    EXPECT_EQ(fs::file_size(Under("apps/of.icon_cache")), 0u);

    // With the group and other bits masked, 0664 comes out as 0600. The umask belongs to the whole
    // process, so it is restored right after the open.
    const mode_t strict = umask(077);
    platform::BootFile other = platform::OpenBootFile("/boot/home/debug.view", 0664);
    umask(strict);
    EXPECT_EQ(ModeOf(Under("home/debug.view")), 0600u);
}

TEST_F(BootPathTest, OpenBootFileEmptiesAFileAndKeepsItsMode) {
    // BootPath also makes the parent folder, which the plain ofstream below needs.
    const std::string path = platform::BootPath("/boot/home/debug.view");
    {
        std::ofstream fill(path);
        fill << "what the last run left";
    }
    // Differs from the 0664 asked for below, so a mode set again on opening would show.
    chmod(path.c_str(), 0640);
    platform::BootFile stream = platform::OpenBootFile("/boot/home/debug.view", 0664);
    ASSERT_TRUE(stream.is_open());
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(ModeOf(path), 0640u);
    stream << "x";
    stream.flush();
    EXPECT_EQ(fs::file_size(path), 1u);
}

TEST_F(BootPathTest, OpenBootFileRefusesASymbolicLinkAndBadPaths) {
    const std::string target = root_ + "/precious";
    {
        std::ofstream fill(target);
        fill << "keep me";
    }
    const std::string link = platform::BootPath("/boot/home/link");
    fs::create_symlink(target, link);
    EXPECT_FALSE(platform::OpenBootFile("/boot/home/link", 0664).is_open());
    // Still the 7 bytes of the text: the open did not empty the file behind the link.
    EXPECT_EQ(fs::file_size(target), 7u);
    EXPECT_FALSE(platform::OpenBootFile("/boot/../x", 0664).is_open());
    EXPECT_FALSE(platform::OpenBootFile("/tmp/x", 0664).is_open());
    EXPECT_FALSE(platform::OpenBootFile(nullptr, 0664).is_open());
}

std::string Slurp(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Where the hook below points the link it plants.
std::string plantedTarget;

// Puts a symbolic link where the file was just opened, as another process
// could between the open and the first write.
void PlantLink(const std::string& path) {
    // Removing the name leaves the file that is already open intact, so writes to it can go on.
    fs::remove(path);
    fs::create_symlink(plantedTarget, path);
}

TEST_F(BootPathTest, ALinkPlantedAfterTheOpenLeadsNowhere) {
    // The hook receives just a path, so the link's target has to be in this variable before the
    // open.
    plantedTarget = root_ + "/precious";
    {
        std::ofstream fill(plantedTarget);
        fill << "keep me";
    }
    platform::testing::SetBootFileOpenedHook(PlantLink);
    platform::BootFile stream = platform::OpenBootFile("/boot/home/window.debug", 0664);
    platform::testing::SetBootFileOpenedHook(nullptr);
    // Without this check the test would also pass if the hook had never run.
    ASSERT_TRUE(fs::is_symlink(Under("home/window.debug"))) << "the link was not planted";
    EXPECT_TRUE(stream.is_open());
    stream << "written through the stream";
    stream.flush();
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(Slurp(plantedTarget), "keep me");
}

}  // namespace
