// A private folder per test, with the settings file and the drive root
// pointed into it, so that tests never touch the user's own store.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace fs = std::filesystem;

class TempEnv : public testing::Test {
 protected:
  // A derived fixture that overrides this has to call it before using root_ or the store.
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/vk_platform_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    setenv("VASKOR_SETTINGS_FILE", (root_ + "/config/settings.reg").c_str(), 1);
    setenv("VASKOR_DRIVE_ROOT", (root_ + "/drives").c_str(), 1);
    // Variables inherited from the caller's shell would otherwise influence the tests.
    unsetenv("VASKOR_DRIVE_TYPES");
    unsetenv("VASKOR_CLOCK_START");
    unsetenv("VASKOR_CALENDAR");
  }
  void TearDown() override {
    // Goes back first, as a test may have moved into the folder that is about to be removed.
    if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot restore the working directory";
    std::error_code ignored;
    // With an error code the removal reports failure without throwing.
    fs::remove_all(root_, ignored);
    unsetenv("VASKOR_SETTINGS_FILE");
    unsetenv("VASKOR_DRIVE_ROOT");
    unsetenv("VASKOR_DRIVE_TYPES");
  }

  std::string SettingsPath() const { return root_ + "/config/settings.reg"; }

  static void WriteHostFile(const std::string& path, const std::string& bytes) {
    // SetUp names the config folder but does not create it.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // A file that is missing or cannot be opened gives an empty string.
  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root_;
  std::string saved_cwd_;
};
