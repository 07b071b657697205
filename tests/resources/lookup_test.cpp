// Resource lookup over archives built by the archive tool and over folder
// trees: override order, names, skipped files, duplicates, the size rule of
// stream folders, bounded member streams, the cache prefix and threads.
#include <atomic>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/checked_alloc.h"
#include "common/env_file.h"
#include "common/resource_lookup.h"
#include "platform/platform.h"
#include "tests/resources/res_fixture.h"

namespace {

using restest::ResFixture;

// "ウイ.png": both trail bytes lie in the range of 'A' to 'Z'.
constexpr char kKatakanaName[] = "\x83\x45\x83\x43.png";

std::string ReadAll(vk::ResStream* s) {
  std::string bytes;
  char buffer[7];  // small on purpose: several reads per member
  for (size_t got; (got = vk::ResRead(s, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  return bytes;
}

// Opens a resource and returns its bytes; "<none>" when it is not found.
std::string Fetch(const char* name) {
  vk::ResStream* s = vk::FfopenTry(name, "rb");
  if (!s) return "<none>";
  std::string bytes = ReadAll(s);
  vk::ResClose(s);
  return bytes;
}

class LookupTest : public ResFixture {};

TEST_F(LookupTest, ArchiveMembersAreFoundByBareNameIgnoringAsciiCase) {
  Write("src\\data.png", "png bytes");
  Write("src\\sub\\deeper.bin", "deep");
  Write(std::string("src\\") + kKatakanaName, "katakana");
  Pack("src", "data.arc");
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 1);

  EXPECT_EQ(Fetch("DATA.PNG"), "png bytes");
  EXPECT_EQ(Fetch("deeper.bin"), "deep");
  EXPECT_EQ(Fetch(kKatakanaName), "katakana");
  // Lowering must leave the trail bytes alone: 0x45/0x43 lowered would be
  // another name.
  EXPECT_EQ(Fetch("\x83\x65\x83\x63.png"), "<none>");
  EXPECT_EQ(Fetch("sub\\deeper.bin"), "<none>");  // paths are not looked up
  EXPECT_EQ(Fetch("sub/deeper.bin"), "<none>");
  EXPECT_EQ(vk::ResourceSize("data.png"), 9);
  EXPECT_EQ(vk::ResourceSize("sub\\deeper.bin"), 4);  // only the file part counts here
  EXPECT_EQ(vk::ResourceFileTime("data.png"), 0u);    // members have no time
  char path[1024];
  ASSERT_NE(vk::ResourcePath("data.png", path, sizeof path), nullptr);
  char expected[1024];
  ASSERT_TRUE(plat::path_absolute("data.arc", expected, sizeof expected));
  EXPECT_STREQ(path, expected);
  EXPECT_FALSE(vk::ResourceExists("absent.png"));
  EXPECT_EQ(vk::ResourceSize("absent.png"), 0);
}

TEST_F(LookupTest, MemberStreamEndsAtTheMemberAndSeeksWithinIt) {
  Write("src\\a.dat", "0123456789");
  Write("src\\b.dat", "NEIGHBOUR");
  Pack("src", "data.arc");
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 1);
  vk::ResStream* s = vk::FfopenTry("a.dat", "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vk::ResLength(s), 10);
  EXPECT_GT(vk::ResBaseOffset(s), 28);
  char buffer[64];
  EXPECT_EQ(vk::ResRead(s, buffer, sizeof buffer), 10u);
  EXPECT_EQ(vk::ResRead(s, buffer, sizeof buffer), 0u);
  EXPECT_TRUE(vk::ResSeek(s, 7));
  EXPECT_EQ(vk::ResTell(s), 7);
  EXPECT_EQ(vk::ResRead(s, buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_FALSE(vk::ResSeek(s, 11));
  EXPECT_FALSE(vk::ResSeek(s, -1));
  EXPECT_TRUE(vk::ResSeek(s, 10));
  EXPECT_EQ(vk::ResRead(s, buffer, sizeof buffer), 0u);
  vk::ResClose(s);

  uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(vk::ResourceReadAll("b.dat", &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "NEIGHBOUR");
  vk::CheckedFree(data);
  EXPECT_FALSE(vk::ResourceReadAll("c.dat", &data, &size));
}

TEST_F(LookupTest, EnvFileInAnArchiveDoesNotReadTheNextMember) {
  // Members are stored in hash order: "aaa.bin" directly follows "game.env".
  Write("src\\game.env", "TITLEBAR mine\nCLIENT_WIDTH 800\n");
  Write("src\\zzz.bin", "JUNKKEY junkvalue\n");
  Write("src\\aaa.bin", "OTHERKEY other\n");
  Pack("src", "fastdata.arc");
  ASSERT_EQ(vk::RegisterSearchFolder("fastdata", false), 1);
  ASSERT_EQ(vk::LoadEnvFile("game.env"), 0);
  EXPECT_EQ(vk::EnvInt("CLIENT_WIDTH", 640), 800);
  EXPECT_EQ(vk::EnvFind("JUNKKEY"), nullptr);
  EXPECT_EQ(vk::EnvFind("OTHERKEY"), nullptr);
}

TEST_F(LookupTest, EarlierSearchFoldersOverrideLaterOnes) {
  Write("update\\shared.png", "from update");
  Write("src\\shared.png", "from archive");
  Write("src\\only.png", "only in archive");
  Pack("src", "data.arc");
  ASSERT_EQ(vk::RegisterSearchFolder("update", false), 0);
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 1);
  EXPECT_EQ(Fetch("shared.png"), "from update");
  EXPECT_EQ(Fetch("only.png"), "only in archive");
  EXPECT_EQ(vk::RegisterSearchFolder("nothing", false), -1);
}

TEST_F(LookupTest, ArchiveIsUsedInsteadOfAFolderOfTheSameName) {
  Write("src\\a.png", "archive");
  Pack("src", "data.arc");
  Write("data\\a.png", "folder");
  Write("data\\folder_only.png", "folder");
  EXPECT_EQ(vk::RegisterSearchFolder("data", false), 1);
  EXPECT_EQ(Fetch("a.png"), "archive");
  EXPECT_EQ(Fetch("folder_only.png"), "<none>");
  // Registering an archive again keeps it as it is.
  EXPECT_EQ(vk::RegisterSearchFolder("DATA", false), 1);
}

TEST_F(LookupTest, FolderFilesOpenUnderTheirRealSpelling) {
  Write("data\\pics\\BG01.Png", "bg");
  Write(std::string("data\\") + kKatakanaName, "kana");
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  EXPECT_EQ(Fetch("bg01.png"), "bg");
  EXPECT_EQ(Fetch("BG01.PNG"), "bg");
  EXPECT_EQ(Fetch("\x83\x45\x83\x43.PNG"), "kana");
  char path[1024];
  ASSERT_NE(vk::ResourcePath("bg01.png", path, sizeof path), nullptr);
  EXPECT_NE(std::strstr(path, "BG01.Png"), nullptr) << path;
  EXPECT_EQ(vk::ResourceSize("BG01.PNG"), 2);
  EXPECT_NE(vk::ResourceFileTime("bg01.png"), 0u);
}

TEST_F(LookupTest, SkippedExtensionsAndFoldersAreNotScanned) {
  Write("tools\\readme.TXT", "x");
  Write("tools\\run.exe", "x");
  Write("tools\\script.vks", "x");
  EXPECT_EQ(vk::RegisterSearchFolder("tools", false), -1);

  Write("data\\debuginfo\\a.png", "x");
  Write("data\\MDB\\b.png", "x");
#ifndef _WIN32  // Windows drops a folder name's final dot
  Write("data\\old.\\c.png", "x");
#endif
  Write("data\\noext", "plain");
  Write("data\\keep\\d.png", "kept");
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  EXPECT_EQ(Fetch("a.png"), "<none>");
  EXPECT_EQ(Fetch("b.png"), "<none>");
  EXPECT_EQ(Fetch("c.png"), "<none>");
  EXPECT_EQ(Fetch("noext"), "plain");
  EXPECT_EQ(Fetch("d.png"), "kept");
}

TEST_F(LookupTest, DuplicateNamesAreReportedOnceAndTheFirstScannedIsServed) {
  Write("data\\a\\Same.png", "first");
  Write("data\\b\\same.PNG", "second");
  Write("data\\c\\other.png", "other");
  Init("retry");
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  std::string transcript = Transcript();
  size_t first = transcript.find("box ");
  ASSERT_NE(first, std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("box ", first + 1), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("same.PNG"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("が["), std::string::npos) << transcript;
  EXPECT_EQ(Fetch("same.png"), "first");
}

TEST_F(LookupTest, DuplicateCancelEndsTheProgram) {
  Write("data\\a\\x.png", "1");
  Write("data\\b\\x.png", "2");
  EXPECT_EXIT(
      {
        Init("cancel");
        vk::RegisterSearchFolder("data", false);
      },
      restest::ExitedWithMinusOne, "");
}

TEST_F(LookupTest, StreamFoldersReportNoSizeForNonAudioNames) {
  Write("stream\\pic.png", "picture");
  Write("stream\\music.ogg", "ogg!");
  ASSERT_EQ(vk::RegisterSearchFolder("stream", true), 0);
  EXPECT_EQ(vk::ResourceSize("pic.png"), 0);
  EXPECT_EQ(Fetch("pic.png"), "picture");
  EXPECT_EQ(vk::ResourceSize("music.ogg"), 4);
}

TEST_F(LookupTest, DroppedFolderMatchesNothingUntilRegisteredAgain) {
  Write("data\\a.png", "a");
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  vk::DropSearchFolder("DATA");
  EXPECT_EQ(Fetch("a.png"), "<none>");
  Write("data\\b.png", "b");  // a new registration scans anew
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  EXPECT_EQ(Fetch("a.png"), "a");
  EXPECT_EQ(Fetch("b.png"), "b");
}

TEST_F(LookupTest, CachePrefixComesFirstExceptForAudioAndStaysInside) {
  Write("src\\pic.png", "archive pic");
  Write("src\\voice.wav", "archive wav");
  Pack("src", "data.arc");
  Write("cache\\pic.png", "cached pic");
  Write("cache\\voice.wav", "cached wav");
  Write("cache\\sub\\rel.png", "relative");
  Write("secret.png", "outside");
  vk::SetCachePrefix(Path("cache").c_str());
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 1);
  EXPECT_EQ(Fetch("pic.png"), "cached pic");
  EXPECT_EQ(Fetch("voice.wav"), "archive wav");
  EXPECT_EQ(Fetch("sub\\rel.png"), "relative");
  EXPECT_EQ(Fetch("..\\secret.png"), "<none>");
  EXPECT_EQ(Fetch("sub\\..\\..\\secret.png"), "<none>");
  EXPECT_EQ(Fetch(Path("secret.png").c_str()), "<none>");
  EXPECT_EQ(Fetch("C:secret.png"), "<none>");
}

TEST_F(LookupTest, CachedArchiveCopyIsRegisteredFirst) {
  Write("src\\a.png", "cached copy");
  MakeDir("cache");
  Pack("src", "cache\\data.arc");
  Write("src\\a.png", "original");
  Pack("src", "data.arc");
  vk::SetCachePrefix(Path("cache").c_str());
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 1);
  EXPECT_EQ(Fetch("a.png"), "cached copy");
}

TEST_F(LookupTest, PlainNamesOpenRelativeToTheWorkingDirectory) {
  Write("setup\\install.env", "KEY value\n");
  EXPECT_EQ(Fetch("setup\\install.env"), "<none>");
  vk::SetOpenPlainNames(true);
  EXPECT_EQ(Fetch("setup\\install.env"), "KEY value\n");
  EXPECT_TRUE(vk::ResourceExists("setup\\install.env"));
}

TEST_F(LookupTest, OverlongSearchFolderNamesAreRefused) {
  std::string name(300, 'd');
  EXPECT_EQ(vk::RegisterSearchFolder(name.c_str(), false), -1);
  EXPECT_EQ(Fetch(("x" + name + ".png").c_str()), "<none>");
}

#ifndef _WIN32
// Folder links are never followed: a link back to the folder itself would
// otherwise recurse without end.
TEST_F(LookupTest, FolderLinksAreNotFollowed) {
  Write("data\\a.png", "a");
  Write("elsewhere\\b.png", "b");
  ASSERT_EQ(symlink(".", (root_ + "/data/loop").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (root_ + "/data/linked").c_str()), 0);
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  EXPECT_EQ(Fetch("a.png"), "a");
  EXPECT_EQ(Fetch("b.png"), "<none>");
}
#endif

// A pumped handler may use the lookup again on the same thread.
int g_pumps = 0;
void PumpThatLooksUp() {
  ++g_pumps;
  vk::ResourceExists("anything.png");
}

TEST_F(LookupTest, ScanPumpsAfterEveryFileAndMayReenterTheLookup) {
  Write("data\\a.png", "a");
  Write("data\\b.png", "b");
  Write("data\\c\\d.png", "d");
  g_pumps = 0;
  vk::SetScanPumpHook(PumpThatLooksUp);
  EXPECT_EQ(vk::RegisterSearchFolder("data", false), 0);
  vk::SetScanPumpHook(nullptr);
  EXPECT_EQ(g_pumps, 3);
}

struct ThreadJob {
  const char* name;
  const char* expected;
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
};

void LookUpMany(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  for (int i = 0; i < 300; ++i)
    if (Fetch(job->name) != job->expected || vk::ResourceSize(job->name) == 0) ++job->failures;
  job->done = true;
}

TEST_F(LookupTest, LookupsFromTwoThreadsAtOnce) {
  Write("src\\one.bin", "first member");
  Write("data\\two.bin", "loose file");
  Pack("src", "fastdata.arc");
  ASSERT_EQ(vk::RegisterSearchFolder("fastdata", false), 1);
  ASSERT_EQ(vk::RegisterSearchFolder("data", false), 0);
  ThreadJob a{"one.bin", "first member"}, b{"two.bin", "loose file"};
  ASSERT_TRUE(plat::thread_start(LookUpMany, &a));
  ASSERT_TRUE(plat::thread_start(LookUpMany, &b));
  while (!a.done || !b.done) plat::sleep_ms(1);
  EXPECT_EQ(a.failures, 0);
  EXPECT_EQ(b.failures, 0);
}

}  // namespace
