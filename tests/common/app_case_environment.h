// The entries of the application cases (app_cases.h), installed once for the
// test program before any test reads them: the desktop entries' folders are
// read once per process. Include only from test sources.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "app_cases.h"

namespace trelin_test {

class AppCaseEnvironment : public testing::Environment {
public:
    // `pattern`: mkdtemp's, for the entries' folder.
    explicit AppCaseEnvironment(std::string pattern) : pattern_(std::move(pattern)) {}
    void SetUp() override {
        root_ = InstallAppCaseEntries(pattern_);
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string pattern_;
    std::string root_;
};

}  // namespace trelin_test
