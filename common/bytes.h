// Little-endian field access for file formats. Callers check sizes first.
#pragma once

#include <cstdint>
#include <cstring>

namespace vk {

// Assembling single bytes works at unaligned addresses and on hosts of either byte order: 34 12
// reads as 0x1234.
inline uint16_t ReadU16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t ReadU32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  // Each byte is widened to unsigned before its shift, so a high top byte never shifts into the
  // sign bit of an int.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
// The bit pattern is kept: FE FF FF FF reads as -2.
inline int32_t ReadI32(const void* p) { return static_cast<int32_t>(ReadU32(p)); }
inline int16_t ReadI16(const void* p) { return static_cast<int16_t>(ReadU16(p)); }

inline void WriteU16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
// Lowest byte first, the order that ReadU32 expects.
inline void WriteU32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace vk
