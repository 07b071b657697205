/*
 * Checks the XOR scrambling of code blocks with a key made of the 1024 bytes of the CRC-32 table.
 * XOR with the same key undoes itself, so ScrambleBlock both scrambles and restores.
 */
#include "common/scramble_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/name_hash.h"

namespace vk {
namespace {

TEST(ScrambleKey, IsTheLittleEndianCrcTable) {
  EXPECT_EQ(ScrambleKeyByte(0), 0x00);
  // kCrc32Table[1] = 0x77073096, stored low byte first.
  EXPECT_EQ(ScrambleKeyByte(4), 0x96);
  EXPECT_EQ(ScrambleKeyByte(5), 0x30);
  EXPECT_EQ(ScrambleKeyByte(6), 0x07);
  EXPECT_EQ(ScrambleKeyByte(7), 0x77);
  // Byte 1023 is 255 * 4 + 3, the high byte of the last entry; 1024 starts over.
  EXPECT_EQ(ScrambleKeyByte(1023), static_cast<uint8_t>(kCrc32Table[255] >> 24));
  EXPECT_EQ(ScrambleKeyByte(1024), ScrambleKeyByte(0));
}

TEST(ScrambleKey, KeyRestartsEvery1024BytesAndSecondPassRestores) {
  std::vector<uint8_t> plain(1500);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> code = plain;
  ScrambleBlock(code.data(), code.size());
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(code[i], plain[i] ^ ScrambleKeyByte(i)) << i;
  for (size_t i = 1024; i < 1500; ++i)
    ASSERT_EQ(code[i], plain[i] ^ ScrambleKeyByte(i - 1024)) << i;
  ScrambleBlock(code.data(), code.size());
  EXPECT_EQ(code, plain);
}

TEST(ScrambleKey, PiecewiseEqualsWhole) {
  std::vector<uint8_t> whole(3000, 0x5A), parts(3000, 0x5A);
  ScrambleBlock(whole.data(), whole.size());
  ScrambleBlock(parts.data(), 1000, 0);
  // The last argument is the piece's offset in the whole block; with 0 here the key would start
  // over instead of going on at byte 1000.
  ScrambleBlock(parts.data() + 1000, 2000, 1000);
  EXPECT_EQ(whole, parts);
  ScrambleBlock(nullptr, 0);  // an empty code block is fine
}

}  // namespace
}  // namespace vk
