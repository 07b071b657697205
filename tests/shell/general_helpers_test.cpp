// The core helpers of the general built-ins: the random generator, the seed
// and the character-wise comparison.
#include <gtest/gtest.h>

#include "engine/script/builtins_general.h"

namespace {

TEST(Random, IsTheClassicGenerator) {
  vk::SeedRandom(1);
  // The first draws of the classic generator seeded with 1.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
  for (int32_t e : expected) EXPECT_EQ(vk::RandomDraw(), e);
  vk::SeedRandom(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    int32_t d = vk::RandomDraw();
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 32767);
  }
}

TEST(Random, SeedIsTheCalendarTimeInSeconds) {
  plat::CalendarTime t{};
  t.year = 1970, t.month = 1, t.day = 1;
  EXPECT_EQ(vk::CalendarSeconds(t), 0u);
  t = {2006, 12, 16, 6, 23, 15, 32, 0};
  EXPECT_EQ(vk::CalendarSeconds(t), 1166310932u);
  t = {2000, 3, 1, 3, 0, 0, 0, 0};
  EXPECT_EQ(vk::CalendarSeconds(t), 951868800u);
}

TEST(Text, CharactersCountAndCompareAsCodes) {
  EXPECT_EQ(vk::CharCount(""), 0u);
  EXPECT_EQ(vk::CharCount("abc"), 3u);
  EXPECT_EQ(vk::CharCount("\x82\xA0\x82\xA2x"), 3u);
  EXPECT_EQ(vk::CharCount("\x82"), 1u) << "a lead byte before the end counts once";
  struct Case {
    const char* a;
    const char* b;
    bool nocase;
    int result;
  } cases[] = {
      {"abc", "abd", false, -1},          {"abd", "abc", false, 1},  {"abc", "abc", false, 0},
      {"ab", "abc", false, -1},           {"ABC", "abc", false, -1}, {"ABC", "abc", true, 0},
      {"\xB1", "\x82\xA0", false, -1},     // half-width katakana sorts before a double-byte kana
      {"\x83\x41", "\x83\x61", true, -1},  // trail bytes are never lowered
  };
  for (const Case& c : cases)
    EXPECT_EQ(vk::CompareChars(c.a, c.b, c.nocase), c.result) << c.a << " / " << c.b;
}

}  // namespace
