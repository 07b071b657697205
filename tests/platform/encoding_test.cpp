#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

struct Pair {
  const char* cp932;
  const char* utf8;
};

// "表" and "ソ" end in 0x5C, "ウイ" is the kana pair of the lookup tests.
const Pair kPairs[] = {
    {"plain.txt", "plain.txt"},
    {"\x95\x5C", "\xE8\xA1\xA8"},
    {"\x83\x5C\x83\x74\x83\x67", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"},
    {"\x83\x45\x83\x43.png", "\xE3\x82\xA6\xE3\x82\xA4.png"},
    {"a\\b", "a\\b"},
    {"\xB1", "\xEF\xBD\xB1"},  // half-width katakana
};

TEST(Encoding, ConvertsBothWays) {
  char out[64];
  for (const Pair& p : kPairs) {
    int n = plat::cp932_to_utf8(p.cp932, out, sizeof out);
    EXPECT_EQ(std::string(out), p.utf8) << p.cp932;
    EXPECT_EQ(n, static_cast<int>(std::string(p.utf8).size()));
    n = plat::utf8_to_cp932(p.utf8, out, sizeof out);
    EXPECT_EQ(std::string(out), p.cp932) << p.utf8;
    EXPECT_EQ(n, static_cast<int>(std::string(p.cp932).size()));
  }
}

TEST(Encoding, RefusesWhatDoesNotConvertOrFit) {
  char out[8] = "junk";
  EXPECT_EQ(plat::cp932_to_utf8("\x95", out, sizeof out), -1);  // lead byte alone
  EXPECT_STREQ(out, "");
  EXPECT_EQ(plat::utf8_to_cp932("\xF0\x9F\x98\x80", out, sizeof out), -1);  // no CP932 form
  EXPECT_EQ(plat::utf8_to_cp932("\xC3\x28", out, sizeof out), -1);          // broken UTF-8
  // "表" is 3 bytes of UTF-8: needs 4 with the terminator.
  EXPECT_EQ(plat::cp932_to_utf8("\x95\x5C", out, 3), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(plat::cp932_to_utf8("\x95\x5C", out, 4), 3);
}

}  // namespace
