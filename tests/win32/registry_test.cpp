// The settings store on the real registry, below a key of its own that each
// test removes again. The tests run as parallel processes, so no key is shared
// between them: one process removing a shared parent while another creates a
// child below it makes that creation fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/win32_internal.h"
#include "tests/win32/win32_test_support.h"

namespace {

using plat::Hive;
using plat::ValueType;

// "表示" (display) and "能力" (ability): both have 0x5C as a trail byte.
const char kJapaneseName[] = "\x95\x5C\x8E\xA6";
const char kJapaneseText[] = "\x94\x5C\x97\xCD";

// Each test starts and ends with the key absent. Tests within one process use the same key one
// after another, so anything a test left behind would show up in the next one.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ids are reused, so a killed run may have left this very key behind. The result of
    // the deletion is ignored because normally there is nothing to delete, and the call then
    // returns false.
    key_ = "Software\\VaskorTest_run" + std::to_string(GetCurrentProcessId());
    plat::reg_delete_tree(Hive::CurrentUser, key_.c_str());
  }
  // This also runs after a failed ASSERT, which only leaves the test body. The deletion by hand
  // takes a native hive and a UTF-16 path, hence the conversion.
  void TearDown() override {
    plat::win32::RegDeleteTreeByHand(HKEY_CURRENT_USER, vktest::Wide(key_.c_str()).c_str());
  }
  const char* key() const { return key_.c_str(); }
  // Returns a temporary, so a c_str() taken from it is valid only until the end of the full
  // expression. Keep the string in a variable when it is needed longer.
  std::string sub(const char* name) const { return key_ + "\\" + name; }

  // The path below the hive, with no backslash at either end.
  std::string key_;
};

TEST_F(Registry, MissingKeyAndValueReadAsNone) {
  // Filled beforehand so that the empty result shows reg_get wrote a terminator, not merely that
  // it left the area alone.
  char out[32] = "junk";
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Nothing", out, sizeof out), ValueType::None);
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, key()));
  // A missing key does not count as empty, so false here does not mean that the key holds
  // something.
  EXPECT_FALSE(plat::reg_key_is_empty(Hive::CurrentUser, key()));

  // The write creates the key, so the next read gets None because of the missing value and no
  // longer because of the missing key.
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, key(), "Other", "1", false));
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Nothing", out, sizeof out), ValueType::None);
}

TEST_F(Registry, FirstWriteCreatesTheKeyAsRegSz) {
  // Neither the fixture's key nor "a" exists yet, so this single write has to create three levels.
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, sub("a\\b").c_str(), "WinStat", "1", true));
  EXPECT_TRUE(plat::reg_key_exists(Hive::CurrentUser, sub("a\\b").c_str()));

  // Seen by the system as a REG_SZ with its terminating zero.
  HKEY handle;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, vktest::Wide(sub("a\\b").c_str()).c_str(), 0,
                          KEY_QUERY_VALUE, &handle),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  wchar_t data[8] = {};
  // The size goes in as the capacity of the buffer in bytes and comes out as the number of bytes
  // stored.
  size = sizeof data;
  EXPECT_EQ(
      RegQueryValueExW(handle, L"WinStat", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
      ERROR_SUCCESS);
  RegCloseKey(handle);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // One character and its zero: 2 units of 2 bytes, 4 bytes in all.
  EXPECT_EQ(size, 2 * sizeof(wchar_t));
  EXPECT_STREQ(data, L"1");

  char out[8];
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, sub("a\\b").c_str(), "WinStat", out, sizeof out),
            ValueType::String);
  EXPECT_STREQ(out, "1");
}

TEST_F(Registry, Cp932KeyNamesValuesAndTextsRoundTrip) {
  // The byte 0x5C is also the backslash that separates registry keys. Split byte by byte, this
  // path would break in the middle of its first Japanese character.
  std::string japanese_key = sub(kJapaneseName);
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, japanese_key.c_str(), kJapaneseName,
                                   kJapaneseText, false));
  char out[64];
  ASSERT_EQ(plat::reg_get(Hive::CurrentUser, japanese_key.c_str(), kJapaneseName, out, sizeof out),
            ValueType::String);
  EXPECT_STREQ(out, kJapaneseText);

  // Stored as the real characters, not as bytes read in another code page.
  HKEY handle;
  // The name is spelled in Unicode here because a wrong conversion used for both writing and
  // reading would still pass the round trip above.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (vktest::Wide(key()) + L"\\\u8868\u793A").c_str(), 0,
                          KEY_QUERY_VALUE, &handle),
            ERROR_SUCCESS);
  wchar_t data[8] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(handle, L"\u8868\u793A", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  EXPECT_STREQ(data, L"\u80FD\u529B");
}

TEST_F(Registry, NamesAreCaseInsensitive) {
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, key(), "MusicVolume", "700", false));
  std::string upper = key_;
  // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  char out[16];
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, upper.c_str(), "MUSICVOLUME", out, sizeof out),
            ValueType::String);
  EXPECT_STREQ(out, "700");
}

// A text fits when it and its terminator fit the caller's area; a longer one
// is reported as not a usable string and leaves the area empty.
TEST_F(Registry, TextLongerThanTheAreaIsOther) {
  // Both sizes are in bytes, and the area must also hold the zero. 511 characters need 512 bytes
  // and just fit, 512 need 513 and do not, and an empty text fits an area of 1.
  struct Case {
    size_t length;
    size_t area;
    ValueType expected;
  } cases[] = {
      {0, 1, ValueType::String},    {510, 512, ValueType::String}, {511, 512, ValueType::String},
      {512, 512, ValueType::Other}, {600, 512, ValueType::Other},  {5, 5, ValueType::Other},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, key(), "Text", text.c_str(), false));
    // The '#' filling proves that a zero found at the start after a refusal was written by
    // reg_get.
    std::string area(c.area, '#');
    ValueType got = plat::reg_get(Hive::CurrentUser, key(), "Text", area.data(), c.area);
    EXPECT_EQ(got, c.expected) << "length " << c.length << " area " << c.area;
    if (c.expected == ValueType::String) {
      // Going through c_str() cuts the area at its terminator, so the '#' left behind it is not
      // compared.
      EXPECT_EQ(std::string(area.c_str()), text);
    } else {
      EXPECT_EQ(area[0], '\0');
    }
  }
  // Double-byte characters count as two bytes of the area.
  std::string wide_text;
  for (int i = 0; i < 4; ++i) wide_text += kJapaneseText;  // 16 bytes
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, key(), "Text", wide_text.c_str(), false));
  char area16[16], area17[17];
  // The text is only 8 characters but 16 bytes, so with its zero it needs 17.
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Text", area16, sizeof area16),
            ValueType::Other);
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Text", area17, sizeof area17),
            ValueType::String);
}

TEST_F(Registry, ValuesOfOtherTypesAreReportedAsSuch) {
  ASSERT_TRUE(plat::reg_set_dword(Hive::CurrentUser, key(), "Hand", 42));
  char out[16];
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Hand", out, sizeof out), ValueType::Dword);

  HKEY handle;
  // RegOpenKeyExW does not create keys. It succeeds because reg_set_dword above has already made
  // this one.
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, vktest::Wide(key()).c_str(), 0, KEY_SET_VALUE, &handle),
      ERROR_SUCCESS);
  const BYTE blob[3] = {1, 2, 3};
  RegSetValueExW(handle, L"Blob", 0, REG_BINARY, blob, sizeof blob);
  // The length is 6 characters and the terminator.
  RegSetValueExW(handle, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(L"%TEMP%"),
                 7 * sizeof(wchar_t));
  // A string value without a terminator, as a careless program may write.
  RegSetValueExW(handle, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"),
                 3 * sizeof(wchar_t));
  RegCloseKey(handle);
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Blob", out, sizeof out), ValueType::Other);
  // An expandable string is not treated as text: the caller gets Other, not the text with or
  // without its variable replaced.
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Expand", out, sizeof out), ValueType::Other);
  // Only the 3 characters are stored, so the zero after "abc" has to come from reg_get.
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, key(), "Bare", out, sizeof out), ValueType::String);
  EXPECT_STREQ(out, "abc");
}

TEST_F(Registry, DeleteValueTreeAndEmptiness) {
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, sub("local").c_str(), "A", "1", false));
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, sub("local\\deep").c_str(), "B", "2", false));
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, key(), "Top", "3", false));
  EXPECT_FALSE(plat::reg_key_is_empty(Hive::CurrentUser, key()));

  EXPECT_TRUE(plat::reg_delete_value(Hive::CurrentUser, key(), "Top"));
  // Deleting a value that is already gone counts as failure.
  EXPECT_FALSE(plat::reg_delete_value(Hive::CurrentUser, key(), "Top"));
  EXPECT_FALSE(plat::reg_key_is_empty(Hive::CurrentUser, key()));  // still has a subkey

  EXPECT_TRUE(plat::reg_delete_tree(Hive::CurrentUser, sub("local").c_str()));
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, sub("local").c_str()));
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, sub("local\\deep").c_str()));
  // Deleting a subtree leaves its parent, which by now has neither values nor subkeys and
  // therefore exists and is empty at once.
  EXPECT_TRUE(plat::reg_key_exists(Hive::CurrentUser, key()));
  EXPECT_TRUE(plat::reg_key_is_empty(Hive::CurrentUser, key()));
  EXPECT_FALSE(plat::reg_delete_tree(Hive::CurrentUser, sub("local").c_str()));
}

// The deletion used where the system lacks RegDeleteTreeW.
TEST_F(Registry, TreeDeletionByHandRemovesEveryLevel) {
  // The deepest paths come first, so "t", "t\a" and "t\a\y" come into being as parents. Windows
  // refuses to delete a key that has subkeys, so the deletion must work from the leaves up through
  // branches of different depth.
  for (const char* path : {"t\\a\\x", "t\\a\\y\\deep", "t\\b", "t"}) {
    ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, sub(path).c_str(), "V", "1", false));
  }
  // A sibling of the tree, to show that the deletion stays inside it.
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, sub("keep").c_str(), "V", "1", false));
  std::wstring tree = vktest::Wide(sub("t").c_str());
  EXPECT_EQ(plat::win32::RegDeleteTreeByHand(HKEY_CURRENT_USER, tree.c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, sub("t").c_str()));
  EXPECT_TRUE(plat::reg_key_exists(Hive::CurrentUser, sub("keep").c_str()));
  EXPECT_EQ(plat::win32::RegDeleteTreeByHand(HKEY_CURRENT_USER, tree.c_str()),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, RefusesTheHiveRootAndUnconvertibleNames) {
  // An empty path names the hive itself. Without this refusal, the call would start on the user's
  // real settings.
  EXPECT_FALSE(plat::reg_delete_tree(Hive::CurrentUser, ""));
  EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, "", "X", "1", false));
  // A lone lead byte is not code page 932.
  EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, key(), "bad\x81", "1", false));
  EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, key(), "Good", "bad\x81", false));
  // To Windows a null name means the key's default value; here it is refused.
  EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, key(), nullptr, "1", false));
}

}  // namespace
