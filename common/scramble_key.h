// The scramble key of compiled script objects.
//
// The code block of a scrambled object ("VaskorObjX1.000") is XORed byte by
// byte with a fixed 1024-byte key, the key position restarting every 1024
// bytes. The key is a format constant shared by the engine and the tools that
// write objects: the first 1024 bytes of the CRC-32 table (kCrc32Table) in
// little-endian byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

inline constexpr size_t kScrambleKeySize = 1024;

// Key byte i (0 <= i < kScrambleKeySize).
uint8_t ScrambleKeyByte(size_t i);

// XORs `size` bytes in place with the key; `offset` is the position of
// bytes[0] within the code block. The same call scrambles and descrambles.
void ScrambleBlock(uint8_t* bytes, size_t size, size_t offset = 0);

}  // namespace vk
