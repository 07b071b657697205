// The hard-disk cache: which start-ups use the folder of "fastread.inf", and
// when an archive is copied into it. Drive types are simulated by the
// headless backend (VASKOR_DRIVE_TYPES), so these run only there.
#include "engine/resources/fast_read.h"

#include <string>

#include "common/resource_lookup.h"
#include "platform/platform.h"
#include "tests/resources/res_fixture.h"

#ifndef _WIN32
namespace {

class FastReadTest : public restest::ResFixture {
 protected:
  // The game on drive D: (a CD-ROM unless said otherwise), the cache on C:.
  void StartFrom(const char* driveType, const std::string& fastread) {
    std::string types = std::string("D=") + driveType;
    restest::SetEnv("VASKOR_DRIVE_TYPES", types.c_str());
    ASSERT_TRUE(plat::path_make_dir("D:\\game") || plat::path_is_dir("D:\\game"));
    ASSERT_TRUE(plat::cwd_set("D:\\game"));
    WriteAt("D:\\game\\fastread.inf", fastread);
    WriteAt("D:\\game\\data.arc", "archive v1");
  }
  static void WriteAt(const std::string& path, const std::string& bytes) {
    plat::File* f = plat::file_open(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    plat::file_write(f, bytes.data(), bytes.size());
    plat::file_close(f);
  }
  static std::string ReadAt(const std::string& path) {
    plat::File* f = plat::file_open(path.c_str(), "rb");
    if (!f) return "<none>";
    std::string bytes(static_cast<size_t>(plat::file_size(f)), '\0');
    plat::file_read(f, bytes.data(), bytes.size());
    plat::file_close(f);
    return bytes;
  }
  static std::string Work(const char* name) {
    char out[512];
    return vk::WorkPath(name, out, sizeof out);
  }
};

TEST_F(FastReadTest, FromCdRomTheFolderCachesArchivesAndHoldsSaves) {
  StartFrom("cdrom", "\n ; a comment line\n   C:\\vkcache   ; the cache\nsecond\n");
  vk::SetupFastRead();
  EXPECT_STREQ(vk::FastFolder(), "C:\\vkcache");
  EXPECT_STREQ(vk::CachePrefix(), "C:\\vkcache\\");
  EXPECT_TRUE(plat::path_is_dir("C:\\vkcache\\savedata"));
  EXPECT_EQ(Work("savedata\\save01.dat"), "C:\\vkcache\\savedata\\save01.dat");

  vk::CacheArchive("data");
  EXPECT_EQ(ReadAt("C:\\vkcache\\data.arc"), "archive v1");
  EXPECT_EQ(plat::path_time("C:\\vkcache\\data.arc"), plat::path_time("D:\\game\\data.arc"));
  EXPECT_FALSE(plat::path_exists("C:\\vkcache\\data.arc.tmp"));

  // Current copy: left alone (a changed copy with the same time shows it).
  uint64_t sourceTime = plat::path_time("D:\\game\\data.arc");
  WriteAt("C:\\vkcache\\data.arc", "kept copy");
  plat::path_set_time("C:\\vkcache\\data.arc", sourceTime);
  vk::CacheArchive("data");
  EXPECT_EQ(ReadAt("C:\\vkcache\\data.arc"), "kept copy");

  // Within 2500 units the source still counts as not newer.
  plat::path_set_time("D:\\game\\data.arc", sourceTime + 2500);
  vk::CacheArchive("data");
  EXPECT_EQ(ReadAt("C:\\vkcache\\data.arc"), "kept copy");

  // A newer source is copied again.
  plat::path_set_time("D:\\game\\data.arc", sourceTime + 10000000);
  vk::CacheArchive("data");
  EXPECT_EQ(ReadAt("C:\\vkcache\\data.arc"), "archive v1");

  // The discard flag (crash question answered Yes) recopies current copies.
  WriteAt("C:\\vkcache\\data.arc", "stale");
  plat::path_set_time("C:\\vkcache\\data.arc", sourceTime + 20000000);
  vk::SetDiscardCache(true);
  vk::CacheArchive("data");
  EXPECT_EQ(ReadAt("C:\\vkcache\\data.arc"), "archive v1");
}

TEST_F(FastReadTest, AMissingSourceRemovesTheCachedCopy) {
  StartFrom("cdrom", "C:\\vkcache//comment\n");
  vk::SetupFastRead();
  vk::CacheArchive("data");
  ASSERT_EQ(ReadAt("C:\\vkcache\\data.arc"), "archive v1");
  plat::path_remove("D:\\game\\data.arc");
  vk::CacheArchive("data");
  EXPECT_FALSE(plat::path_exists("C:\\vkcache\\data.arc"));
  vk::CacheArchive("voice");  // neither exists: nothing happens
  EXPECT_FALSE(plat::path_exists("C:\\vkcache\\voice.arc"));
}

TEST_F(FastReadTest, FromAHardDiskOnlyTheSavedataFolderIsMade) {
  StartFrom("fixed", "C:\\vkcache\n");
  vk::SetupFastRead();
  EXPECT_STREQ(vk::FastFolder(), "");
  EXPECT_STREQ(vk::CachePrefix(), "");
  EXPECT_TRUE(plat::path_is_dir("C:\\vkcache\\savedata"));
  EXPECT_EQ(Work("savedata\\save01.dat"), "savedata\\save01.dat");
  vk::CacheArchive("data");
  EXPECT_FALSE(plat::path_exists("C:\\vkcache\\data.arc"));

  // Development mode: the folder becomes the work folder whatever the drive,
  // and the third counting line is the editor command.
  WriteAt("D:\\game\\fastread.inf", "C:\\devwork\nignored\nmyeditor.exe %s\nfourth\n");
  vk::ReadFastReadDev();
  EXPECT_STREQ(vk::FastFolder(), "C:\\devwork");
  EXPECT_STREQ(vk::FastReadEditorCommand(), "myeditor.exe %s");
  EXPECT_STREQ(vk::CachePrefix(), "");
  EXPECT_EQ(Work("debugout.log"), "C:\\devwork\\debugout.log");
}

TEST_F(FastReadTest, TheGamesOwnDriveAndTheTxtNameAndNoFile) {
  StartFrom("cdrom", "d:\\cache\n");  // the drive the game runs from
  vk::SetupFastRead();
  EXPECT_STREQ(vk::FastFolder(), "");
  EXPECT_TRUE(plat::path_is_dir("D:\\cache\\savedata"));

  plat::path_remove("D:\\game\\fastread.inf");
  WriteAt("D:\\game\\fastread.txt", "C:\\fromtxt\n");
  vk::SetupFastRead();
  EXPECT_STREQ(vk::FastFolder(), "C:\\fromtxt");

  plat::path_remove("D:\\game\\fastread.txt");
  vk::SetupFastRead();
  EXPECT_STREQ(vk::FastFolder(), "");
  EXPECT_EQ(Work("x.dat"), "x.dat");
}

}  // namespace
#endif
