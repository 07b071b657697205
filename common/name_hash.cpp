/*
 * Hashes names with CRC-32, using tables worked out at compile time. CrcUpdate advances a running
 * register over a block; its callers supply the all-ones start and the final complement, so a text
 * may be fed in several blocks. LowerNameHash relies on this to hash a text of any length through
 * a fixed buffer.
 */
#include "common/name_hash.h"

#include <cstring>

#include "common/cp932.h"

namespace vk {
namespace {

// For n = 128, seven shifts bring the set bit down to 1 and the eighth step gives 0xEDB88320.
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

// Slicing-by-8: eight derived tables let the loop take eight bytes per step
// (the same CRC, several times faster than one byte at a time; names are
// hashed on every resource lookup).
struct SliceTables {
  uint32_t t[8][256];
  constexpr SliceTables() : t() {
    for (uint32_t n = 0; n < 256; ++n) t[0][n] = CrcEntry(n);
    // t[k][n] is the effect of byte n followed by k zero bytes. Each table builds on the one
    // before, so t[0] must be full first.
    for (uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
};
constexpr SliceTables kSlices;

uint32_t CrcUpdate(uint32_t c, const uint8_t* p, size_t size) {
  while (size >= 8) {
    uint32_t lo =
        c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    uint32_t hi =
        uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
    // The first byte has seven more behind it, hence t[7]; the last has none, hence t[0].
    c = kSlices.t[7][lo & 0xFF] ^ kSlices.t[6][(lo >> 8) & 0xFF] ^ kSlices.t[5][(lo >> 16) & 0xFF] ^
        kSlices.t[4][lo >> 24] ^ kSlices.t[3][hi & 0xFF] ^ kSlices.t[2][(hi >> 8) & 0xFF] ^
        kSlices.t[1][(hi >> 16) & 0xFF] ^ kSlices.t[0][hi >> 24];
    p += 8;
    size -= 8;
  }
  for (; size > 0; --size, ++p) c = kTable.v[(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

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
  return CrcUpdate(0xFFFFFFFFu, static_cast<const uint8_t*>(bytes), size) ^ 0xFFFFFFFFu;
}

uint32_t NameHash(const char* text) {
  return NameHash(text, std::strlen(text));
}

uint32_t LowerNameHash(const char* text) {
  // Lower into a small buffer, then hash it in one run per buffer.
  uint8_t lowered[256];
  size_t n = 0;
  uint32_t c = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    // A step adds up to two bytes, so the buffer is emptied once n reaches 255.
    if (n + 2 > sizeof lowered) {
      c = CrcUpdate(c, lowered, n);
      n = 0;
    }
    // A trail byte can equal a capital letter and must stay unchanged. Testing p[1] keeps a lone
    // lead byte at the end from skipping the terminator.
    if (IsLeadByte(p[0]) && p[1]) {
      lowered[n++] = p[0];
      lowered[n++] = p[1];
      p += 2;
      continue;
    }
    uint8_t b = p[0];
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    lowered[n++] = b;
    ++p;
  }
  return CrcUpdate(c, lowered, n) ^ 0xFFFFFFFFu;
}

}  // namespace vk
