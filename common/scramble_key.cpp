/*
 * XORs bytes with a key computed byte by byte, keeping no state.
 */
#include "common/scramble_key.h"

#include "common/name_hash.h"

namespace vk {

uint8_t ScrambleKeyByte(size_t i) {
  // Byte 5 is bits 8 to 15 of word 1.
  uint32_t word = kCrc32Table[(i % kScrambleKeySize) / 4];
  return static_cast<uint8_t>(word >> (8 * (i % 4)));
}

void ScrambleBlock(uint8_t* bytes, size_t size, size_t offset) {
  for (size_t i = 0; i < size; ++i) bytes[i] ^= ScrambleKeyByte(offset + i);
}

}  // namespace vk
