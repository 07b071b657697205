/*
 * Gives a test a private temporary folder as its working directory, a newly initialised headless
 * platform, and helpers to write, read and pack files there. SetUp picks the folder, publishes it
 * in an environment variable and points the settings and drive variables into it before it
 * initialises the platform and resets lookup state and hooks. TearDown leaves the folder before
 * deleting it, then clears the variable. The file helpers build their paths from root_, so they
 * work only between the two.
 */
#include "tests/resources/res_fixture.h"

#include <cstdlib>
#include <random>
#include <vector>

#include "common/env_file.h"
#include "common/message_boxes.h"
#include "common/resource_lookup.h"
#include "engine/resources/fast_read.h"
#include "platform/platform.h"
#include "tools/vkarc/arc_writer.h"

namespace restest {
namespace {

// Death-test children run the test again from its start; they find the
// parent's folder here and work in it.
constexpr char kRootVariable[] = "VK_RESOURCES_TEST_ROOT";

// Tries up to 100 random names and takes the first that is unused and can be created. An empty
// result means failure, which SetUp asserts against.
std::string NewRoot() {
  char temp[1024];
  if (!plat::temp_dir(temp, sizeof temp)) return {};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = std::string(temp) + "vkres_" + std::to_string(random());
    if (!plat::path_exists(candidate.c_str()) && plat::path_make_dir(candidate.c_str()))
      return candidate;
  }
  return {};
}

// Only collects entries, so nothing is deleted while the listing runs. A link to a folder is
// recorded as a non-folder, so RemoveTree never descends through it into files outside the test
// folder.
bool RemoveVisit(const plat::DirEntry& entry, void* ctx) {
  static_cast<std::vector<std::pair<std::string, bool>>*>(ctx)->emplace_back(
      entry.name, entry.is_dir && !entry.is_link);
  return true;
}

void RemoveTree(const std::string& dir) {
  std::vector<std::pair<std::string, bool>> entries;
  plat::dir_list(dir.c_str(), RemoveVisit, &entries);
  for (const auto& [name, isDir] : entries) {
    std::string path = dir + "\\" + name;
    if (isDir)
      RemoveTree(path);
    else
      plat::path_remove(path.c_str());
  }
  plat::path_remove_dir(dir.c_str());
}

void MakeParents(const std::string& path) {
  // Creates a folder for each prefix that ends before a separator, never for the last component:
  // for "C:\t\data\a.png" it skips "C:" and makes "C:\t" and "C:\t\data" where missing.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '\\' && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (!prefix.empty() && prefix.back() != ':' && !plat::path_is_dir(prefix.c_str()))
      plat::path_make_dir(prefix.c_str());
  }
}

}  // namespace

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  // An empty value removes the variable here, so null means "clear" on both platforms.
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

// POSIX passes on only the low eight bits of an exit code, which turns -1 into 255.
bool ExitedWithMinusOne(int status) {
  return testing::ExitedWithCode(255)(status) || testing::ExitedWithCode(-1)(status);
}

void ResFixture::SetUp() {
  // Children re-run the test binary: the same on every backend, and safe
  // with the threads the platform may have started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* inherited = std::getenv(kRootVariable);
  root_ = inherited && *inherited ? inherited : NewRoot();
  ASSERT_FALSE(root_.empty());
  // Set before the test body runs, so that any death-test child inherits it.
  SetEnv(kRootVariable, root_.c_str());
  char cwd[1024];
  ASSERT_TRUE(plat::cwd_get(cwd, sizeof cwd));
  savedCwd_ = cwd;
  ASSERT_TRUE(plat::cwd_set(root_.c_str()));
  // Headless backend: settings and drives inside the test folder.
  SetEnv("VASKOR_SETTINGS_FILE", (root_ + "/settings.reg").c_str());
  SetEnv("VASKOR_DRIVE_ROOT", (root_ + "/drives").c_str());
  SetEnv("VASKOR_DRIVE_TYPES", nullptr);
  transcriptPath_ = root_ + "/transcript.txt";
  // Init passes on transcriptPath_, so the path has to be set by now.
  Init(nullptr);
  vk::ResourceLookupReset();
  vk::EnvReset();
  vk::FastReadReset();
  vk::SetBoxOwner(nullptr);
  vk::SetCancelHook(nullptr);
  vk::SetBeforeErrorHook(nullptr);
  vk::SetModalHooks(nullptr, nullptr);
}

void ResFixture::TearDown() {
  vk::ResourceLookupReset();
  // Windows refuses to remove a folder that is a process's working directory, so this comes before
  // RemoveTree.
  plat::cwd_set(savedCwd_.c_str());
  RemoveTree(root_);
  // Otherwise the next SetUp in this process would adopt the folder just deleted.
  SetEnv(kRootVariable, nullptr);
}

std::string ResFixture::Path(const std::string& relative) const {
  return root_ + "\\" + relative;
}

void ResFixture::Write(const std::string& relative, const std::string& bytes) {
  std::string path = Path(relative);
  MakeParents(path);
  plat::File* f = plat::file_open(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  EXPECT_EQ(plat::file_write(f, bytes.data(), bytes.size()), bytes.size());
  plat::file_close(f);
}

std::string ResFixture::Read(const std::string& relative) const {
  plat::File* f = plat::file_open(Path(relative).c_str(), "rb");
  if (!f) return {};
  std::string bytes;
  char buffer[4096];
  for (size_t got; (got = plat::file_read(f, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, got);
  plat::file_close(f);
  return bytes;
}

void ResFixture::MakeDir(const std::string& relative) {
  std::string path = Path(relative);
  // The added backslash makes the last component count as a parent, so it is created too.
  MakeParents(path + "\\");
}

void ResFixture::Pack(const std::string& dirRelative, const std::string& arcRelative) {
  std::string error;
  ASSERT_TRUE(vkarc::PackFolder(Path(dirRelative), Path(arcRelative), &error)) << error;
}

void ResFixture::Init(const char* answers) {
  plat::RunControl control;
  control.headless = true;
  control.virtual_clock = true;
  control.answers = answers;
  control.transcript_path = transcriptPath_.c_str();
  plat::init(control);
}

std::string ResFixture::Transcript() const {
  return Read("transcript.txt");
}

}  // namespace restest
