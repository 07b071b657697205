#include "common/name_hash.h"

#include <cstring>

#include "common/cp932.h"

namespace vk {
namespace {

constexpr uint32_t CrcEntry(uint32_t n) {
  uint32_t c = n;
  for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

struct Table {
  uint32_t v[256];
  constexpr Table() : v() {
    for (uint32_t n = 0; n < 256; ++n) v[n] = CrcEntry(n);
  }
};
constexpr Table kTable;

}  // namespace

const uint32_t kCrc32Table[256] = {
#define R(i) kTable.v[i], kTable.v[i + 1], kTable.v[i + 2], kTable.v[i + 3]
#define R16(i) R(i), R(i + 4), R(i + 8), R(i + 12)
    R16(0),   R16(16),  R16(32),  R16(48),  R16(64),  R16(80),  R16(96),  R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240),
#undef R16
#undef R
};

uint32_t NameHash(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kTable.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t NameHash(const char* text) { return NameHash(text, std::strlen(text)); }

uint32_t LowerNameHash(const char* text) {
  uint32_t c = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    if (IsLeadByte(p[0]) && p[1]) {
      c = kTable.v[(c ^ p[0]) & 0xFF] ^ (c >> 8);
      c = kTable.v[(c ^ p[1]) & 0xFF] ^ (c >> 8);
      p += 2;
      continue;
    }
    uint8_t b = p[0];
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    c = kTable.v[(c ^ b) & 0xFF] ^ (c >> 8);
    ++p;
  }
  return c ^ 0xFFFFFFFFu;
}

}  // namespace vk
