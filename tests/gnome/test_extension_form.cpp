// The form of trelin's extension that this machine's GNOME Shell loads (the
// imports form on 43-44, ES modules on 45 and later; the build picks it by
// the shell's version) loaded by a real headless shell: enabled, with no
// error, its name on the bus, and its metadata naming the shell's version.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "gnome_session.h"

namespace {

using namespace trelin_test;

TEST(GnomeExtensionForm, TheFormThisShellLoadsIsEnabledWithNoError) {
    GnomeSession shell;
    ASSERT_TRUE(shell.Ok()) << shell.Error();
    const std::string version = shell.ShellVersion();
    ASSERT_FALSE(version.empty()) << "the shell did not say its version";
    const int major = std::atoi(version.c_str());
    const std::string folder = TrelinExtensionFolder();
    EXPECT_NE(folder.find(major >= 45 ? "/modules/" : "/imports/"), std::string::npos)
        << folder << " on GNOME Shell " << version;
    EXPECT_EQ(shell.ExtensionState(kTrelinExtensionUuid), std::optional<int>(1)) << "1 is enabled";
    EXPECT_EQ(shell.ExtensionError(kTrelinExtensionUuid), std::optional<std::string>(""));
    EXPECT_TRUE(shell.NameHasOwner(kTrelinBusName));
    std::ifstream in(folder + "/metadata.json");
    std::stringstream metadata;
    metadata << in.rdbuf();
    EXPECT_NE(metadata.str().find("\"" + std::to_string(major) + "\""), std::string::npos)
        << "the metadata does not list GNOME Shell " << major << ": " << metadata.str();
    std::printf("GNOME Shell %s loaded %s\n", version.c_str(), folder.c_str());
}

}  // namespace
