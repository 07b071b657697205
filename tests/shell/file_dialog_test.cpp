// The folder a chosen path remembers (the capture's "CapFolder").
#include "engine/shell/file_dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileDialog, FolderOfAPathHasNoTrailingSeparator) {
  struct Case {
    const char* path;
    const char* folder;  // nullptr: none
  };
  const Case cases[] = {
      {"C:\\game\\shots\\a.bmp", "C:\\game\\shots"},
      {"C:\\a.bmp", "C:"},
      {"/tmp/game/a.bmp", "/tmp/game"},
      {"C:\\game/shots\\a.bmp", "C:\\game/shots"},
      // 0x95 0x5C is one character: its trail byte is not a separator.
      {"C:\\\x95\x5C\\\x95\x5C.bmp", "C:\\\x95\x5C"},
      {"C:\\\x95\x5C.bmp", "C:"},
      {"a.bmp", nullptr},
      {"\\a.bmp", nullptr},
  };
  for (const Case& c : cases) {
    char out[64] = "unchanged";
    EXPECT_EQ(vk::FolderOfPath(c.path, out, sizeof out), c.folder != nullptr) << c.path;
    EXPECT_EQ(std::string(out), c.folder ? c.folder : "") << c.path;
  }
  char tiny[4];
  EXPECT_FALSE(vk::FolderOfPath("C:\\game\\a.bmp", tiny, sizeof tiny)) << "does not fit";
  EXPECT_STREQ(tiny, "");
}

}  // namespace
