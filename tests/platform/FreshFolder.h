/*
 * Fixture for tests that touch real files: SetUp makes a uniquely named directory under the
 * system's temporary folder and keeps its path in FRoot, from which TearDown deletes it.
 */
#pragma once
// A test's own folder, made fresh for each case and removed with everything in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class FreshFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Template = (std::filesystem::temp_directory_path() / "upd-platform-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    FRoot = Template;
  }
  void TearDown() override {
    std::error_code Ignored;
    // A case may have taken the owner's rights off the folder, and emptying it needs them back.
    // Failures land in Ignored instead of being thrown.
    std::filesystem::permissions(FRoot, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(FRoot, Ignored);
  }
  static std::string Read(const std::filesystem::path& APath) {
    std::ifstream In(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  std::filesystem::path FRoot;
};
