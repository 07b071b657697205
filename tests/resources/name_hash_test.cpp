// The table-sliced CRC must equal the plain byte-at-a-time CRC-32 for every
// length and alignment, and the lower-cased hash must lower ASCII only.
#include "common/name_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t ReferenceCrc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = vk::kCrc32Table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

TEST(NameHash, EqualsTheByteWiseCrcForAllLengthsAndAlignments) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>('!' + (i * 37) % 90);
  for (size_t start = 0; start < 8; ++start)
    for (size_t length = 0; length + start <= 600; length += (length < 40 ? 1 : 97)) {
      std::string part = text.substr(start, length);
      ASSERT_EQ(vk::NameHash(part.data(), part.size()), ReferenceCrc(part))
          << start << " " << length;
    }
  EXPECT_EQ(vk::NameHash("picture_123.png"), 0x1DD9E335u);
  EXPECT_EQ(vk::NameHash(std::string(37, 'a').c_str()), 0x9D196BA3u);
}

TEST(NameHash, LowerHashLowersAsciiOnlyAcrossLongNames) {
  std::string upper, lower;
  for (int i = 0; i < 300; ++i) {
    // A katakana character whose trail byte is 'E', then an ASCII letter.
    upper += "\x83\x45" + std::string(1, static_cast<char>('A' + i % 26));
    lower += "\x83\x45" + std::string(1, static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(vk::LowerNameHash(upper.c_str()), ReferenceCrc(lower));
  EXPECT_EQ(vk::LowerNameHash(""), ReferenceCrc(""));
  EXPECT_EQ(vk::LowerNameHash("DATA.PNG"), vk::NameHash("data.png"));
}

}  // namespace
