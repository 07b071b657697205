// The registry wrappers over the platform's settings store.
#include <string>

#include "common/registry_store.h"
#include "platform/platform.h"
#include "tests/resources/res_fixture.h"

namespace {

// Adds a settings key of its own to the folder fixture. Get reads through RegGetString with a
// chosen buffer size and can hand back the return code, so tests can check text and result
// together.
class RegistryTest : public restest::ResFixture {
 protected:
  void SetUp() override {
    // The base SetUp must run first because it fills root_. The part after the last underscore
    // names the key, so a folder ending in vkres_4711 gives VaskorTest4711.
    ResFixture::SetUp();
    // A key of its own per test, also where the store is the real registry.
    global_ = "VaskorTest" + root_.substr(root_.rfind('_') + 1);
  }
  void TearDown() override {
    // Deleted while the test folder still exists, since the fixture points the headless settings
    // file into that folder.
    plat::reg_delete_tree(plat::Hive::CurrentUser, ("Software\\" + global_).c_str());
    ResFixture::TearDown();
  }
  const char* G() const { return global_.c_str(); }
  std::string Get(const char* name, size_t size = 512, int* result = nullptr) {
    std::string buffer(size, '\0');
    int r = vk::RegGetString(G(), "Local", name, "dflt", buffer.data(), size);
    if (result) *result = r;
    // Going through c_str() ends the result at the first zero, dropping the padding of the
    // size-long buffer.
    return buffer.c_str();
  }
  std::string global_;
};

TEST_F(RegistryTest, MissingKeyGivesDefaultsAndTheFirstWriteCreatesIt) {
  int result = 0;
  EXPECT_EQ(Get("MojiSpeed", 512, &result), "dflt");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(vk::RegGetInt(G(), "Local", "MojiSpeed", 1000), 1000);
  EXPECT_EQ(vk::RegGetInt(G(), "Local", "WinPosX", -9999), -9999);
  EXPECT_EQ(vk::RegSetInt(G(), "Local", "MojiSpeed", -250), 0);
  EXPECT_EQ(vk::RegGetInt(G(), "Local", "MojiSpeed", 1000), -250);
  EXPECT_EQ(vk::RegSetStringFlushed(G(), "Local", "AbnormalTerminateFlg", "1"), 0);
  // Numbers and texts share one stored form: the text "1" reads back as the integer 1.
  EXPECT_EQ(vk::RegGetInt(G(), "Local", "AbnormalTerminateFlg", 0), 1);
  EXPECT_EQ(Get("AbnormalTerminateFlg", 512, &result), "1");
  EXPECT_EQ(result, 0);
  // Values are strings; a non-number reads like atoi.
  EXPECT_EQ(vk::RegSetString(G(), "Local", "Editor", "12abc"), 0);
  EXPECT_EQ(vk::RegGetInt(G(), "Local", "Editor", 5), 12);
}

TEST_F(RegistryTest, QueryAreaOf512BytesAndCutTexts) {
  // 511 characters and the terminating zero fill the 512-byte query area exactly. 512 characters
  // do not fit, and that read gives the default, not a shortened text.
  std::string fits(511, 'a'), tooLong(512, 'b');
  ASSERT_EQ(vk::RegSetString(G(), "Local", "Fits", fits.c_str()), 0);
  ASSERT_EQ(vk::RegSetString(G(), "Local", "TooLong", tooLong.c_str()), 0);
  EXPECT_EQ(Get("Fits"), fits);
  EXPECT_EQ(Get("TooLong"), "dflt");
  EXPECT_EQ(Get("Fits", 8), "aaaaaaa");  // cut to the buffer size minus one
  // A cut never splits a double-byte character.
  ASSERT_EQ(vk::RegSetString(G(), "Local", "Kana", "a\x82\xA0\x82\xA2"), 0);
  // Three bytes leave room for two: 'a' and the lead byte 0x82. The lone lead byte is dropped as
  // well. With four bytes the whole pair fits.
  EXPECT_EQ(Get("Kana", 3), "a");
  EXPECT_EQ(Get("Kana", 4), "a\x82\xA0");
}

TEST_F(RegistryTest, OtherValueTypesReadAsTheDefault) {
  std::string key = "Software\\" + global_ + "\\Local";
  ASSERT_TRUE(plat::reg_set_dword(plat::Hive::CurrentUser, key.c_str(), "GameSpeed", 3));
  // The value exists as a number, not as text, so the result is the default 1 and not the stored
  // 3.
  EXPECT_EQ(vk::RegGetInt(G(), "Local", "GameSpeed", 1), 1);
}

TEST_F(RegistryTest, EmptyKeyComponentsAreRefused) {
  EXPECT_EQ(vk::RegSetString("", "Local", "X", "1"), -1);
  EXPECT_EQ(vk::RegSetString(G(), "", "X", "1"), -1);
  EXPECT_EQ(vk::RegSetInt(nullptr, "Local", "X", 1), -1);
  EXPECT_EQ(vk::RegGetInt("", "Local", "X", 42), 42);
  char buffer[8];
  // A refused read still fills the buffer with the default, so callers that ignore the -1 get a
  // usable text.
  EXPECT_EQ(vk::RegGetString(G(), nullptr, "X", "d", buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "d");
  char path[64];
  EXPECT_FALSE(vk::RegKeyPath(std::string(256, 'k').c_str(), "L", path, sizeof path));
  EXPECT_TRUE(vk::RegKeyPath("G", "L", path, sizeof path));
  EXPECT_STREQ(path, "Software\\G\\L");
}

TEST_F(RegistryTest, HostileNamesAndTextsRoundTrip) {
  // Value names and texts from scripts: separators, quotes, newlines.
  const char* names[] = {"a=b", "..\\up", "line\nbreak", "[section]", "\"quoted\"", "pct%41"};
  for (const char* name : names) {
    ASSERT_EQ(vk::RegSetString(G(), "Local", name, "x=\"1\"\n[y]"), 0) << name;
    EXPECT_EQ(Get(name), "x=\"1\"\n[y]") << name;
  }
  // The value named "a=b" must not be found under "a", which would happen if the store split names
  // at the equals sign.
  EXPECT_EQ(Get("a"), "dflt");
}

}  // namespace
