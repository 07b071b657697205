// A private temporary folder per test, reached only through the platform
// layer (the suite also runs against the Windows backend). The working
// directory is the folder, so search-folder names are relative to it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace restest {

// Sets or clears an environment variable of this process.
void SetEnv(const char* name, const char* value);

// True for a process that ended with exit code -1 (255 on POSIX).
bool ExitedWithMinusOne(int status);

class ResFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Folder-relative path with backslashes ("data\\a.png") to a full path.
  std::string Path(const std::string& relative) const;
  // Writes a file (creating its folders).
  void Write(const std::string& relative, const std::string& bytes);
  std::string Read(const std::string& relative) const;
  void MakeDir(const std::string& relative);
  // Packs a folder into an archive with the archive tool's code.
  void Pack(const std::string& dirRelative, const std::string& arcRelative);
  // Re-initialises the platform with these box answers and a transcript in
  // the test folder (the previous transcript is kept).
  void Init(const char* answers);
  // The transcript so far (UTF-8).
  std::string Transcript() const;

  std::string root_;
  std::string savedCwd_;
  std::string transcriptPath_;
};

}  // namespace restest
