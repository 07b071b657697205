#include "engine/graphics/blend_rows.h"

namespace vk {

void PaletteRowTo24(const uint8_t* src, const PaletteEntry* palette, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const PaletteEntry& c = palette[src[i]];
    dst[3 * i] = c.blue;
    dst[3 * i + 1] = c.green;
    dst[3 * i + 2] = c.red;
  }
}

namespace {

inline uint8_t MaskedChannel(uint32_t s, uint32_t d, uint32_t a) {
  return static_cast<uint8_t>((d * a + s * (257 - a)) >> 8);
}

}  // namespace

void MaskedRow24(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, int32_t e) {
  const uint32_t extra = static_cast<uint32_t>(e) + 1;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t a = mask[i] + extra;
    if (a >= 255) continue;
    uint8_t* d = dst + 3 * i;
    const uint8_t* s = src + 3 * i;
    if (a <= 2) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    } else {
      d[0] = MaskedChannel(s[0], d[0], a);
      d[1] = MaskedChannel(s[1], d[1], a);
      d[2] = MaskedChannel(s[2], d[2], a);
    }
  }
}

void MaskedRow8To24(const uint8_t* src, const PaletteEntry* palette, const uint8_t* mask,
                    uint8_t* dst, int32_t n, int32_t e) {
  const uint32_t extra = static_cast<uint32_t>(e) + 1;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t a = mask[i] + extra;
    if (a >= 255) continue;
    uint8_t* d = dst + 3 * i;
    const PaletteEntry& c = palette[src[i]];
    if (a <= 2) {
      d[0] = c.blue;
      d[1] = c.green;
      d[2] = c.red;
    } else {
      d[0] = MaskedChannel(c.blue, d[0], a);
      d[1] = MaskedChannel(c.green, d[1], a);
      d[2] = MaskedChannel(c.red, d[2], a);
    }
  }
}

void FoldAlphaRow(const uint8_t* mask, uint8_t* dst_alpha, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    dst_alpha[i] =
        static_cast<uint8_t>((static_cast<uint32_t>(dst_alpha[i]) * (mask[i] + 1u)) >> 8);
  }
}

void ConstantRow24(const uint8_t* src, uint8_t* dst, int32_t n, int32_t t) {
  const uint32_t keep = static_cast<uint32_t>(t) + 1;
  const uint32_t take = 256 - static_cast<uint32_t>(t);
  const int32_t bytes = 3 * n;
  for (int32_t i = 0; i < bytes; ++i) {
    dst[i] = static_cast<uint8_t>((dst[i] * keep + src[i] * take) >> 8);
  }
}

void ConstantRow8To24(const uint8_t* src, const PaletteEntry* palette, uint8_t* dst, int32_t n,
                      int32_t t) {
  const uint32_t keep = static_cast<uint32_t>(t) + 1;
  const uint32_t take = 256 - static_cast<uint32_t>(t);
  for (int32_t i = 0; i < n; ++i) {
    const PaletteEntry& c = palette[src[i]];
    uint8_t* d = dst + 3 * i;
    d[0] = static_cast<uint8_t>(((d[0] * keep) >> 8) + ((c.blue * take) >> 8));
    d[1] = static_cast<uint8_t>(((d[1] * keep) >> 8) + ((c.green * take) >> 8));
    d[2] = static_cast<uint8_t>(((d[2] * keep) >> 8) + ((c.red * take) >> 8));
  }
}

void ScaleAlphaRow(uint8_t* alpha, int32_t n, int32_t t) {
  const uint32_t f = static_cast<uint32_t>(t);
  for (int32_t i = 0; i < n; ++i) alpha[i] = static_cast<uint8_t>((alpha[i] * f) >> 8);
}

}  // namespace vk
