#include "engine/graphics/blend_rows.h"

#include <cstring>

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

// The masked blend as one formula: d = (d * wd + s * ws) >> 8 with weights
// per transparency that reproduce its three cases exactly: wd = 256, ws = 0
// leaves d (a >= 255); wd = 0, ws = 256 takes s (a <= 2); otherwise wd = a,
// ws = 257 - a. Every sum fits 16 bits (at most 255 * 257), so the loop
// over the bytes of a chunk runs on packed 16-bit lanes.
struct MaskWeights {
  uint16_t keep[256];
  uint16_t take[256];
};

void BuildWeights(int32_t e, MaskWeights* w) {
  for (uint32_t m = 0; m < 256; ++m) {
    const uint32_t a = m + static_cast<uint32_t>(e) + 1;
    if (a >= 255) {
      w->keep[m] = 256;
      w->take[m] = 0;
    } else if (a <= 2) {
      w->keep[m] = 0;
      w->take[m] = 256;
    } else {
      w->keep[m] = static_cast<uint16_t>(a);
      w->take[m] = static_cast<uint16_t>(257 - a);
    }
  }
}

// The weights of every extra transparency, built once.
const MaskWeights& WeightsFor(int32_t e) {
  static MaskWeights* table = [] {
    auto* t = new MaskWeights[255];
    for (int32_t i = 0; i < 255; ++i) BuildWeights(i, &t[i]);
    return t;
  }();
  return table[e];
}

constexpr int32_t kChunk = 256;  // pixels per weight chunk

// d = (d * keep + s * take) >> 8 byte by byte, with take derived from
// keep: 257 - keep for a blend, 0 for keep 256 (leave d), 256 for keep 0
// (take s). Vectorises on 16-bit lanes.
void BlendBytes(const uint8_t* __restrict s, uint8_t* __restrict d, const uint16_t* __restrict keep,
                int32_t bytes) {
  for (int32_t k = 0; k < bytes; ++k) {
    const uint16_t w = keep[k];
    const uint16_t t = static_cast<uint16_t>(257 - w - ((w == 0) | (w == 256)));
    d[k] = static_cast<uint8_t>(static_cast<uint16_t>(d[k] * w + s[k] * t) >> 8);
  }
}

// A weight repeated in two and in three 16-bit lanes, for every weight.
struct WeightLanes {
  uint32_t two[257];
  uint64_t three[257];
};

const WeightLanes& Lanes() {
  static const WeightLanes lanes = [] {
    WeightLanes l{};
    for (uint32_t v = 0; v <= 256; ++v) {
      l.two[v] = v | v << 16;
      l.three[v] = uint64_t{v} | uint64_t{v} << 16 | uint64_t{v} << 32;
    }
    return l;
  }();
  return lanes;
}

// Repeats each pixel's weight for its three channels: four pixels make
// three whole 64-bit words, so no store overlaps another.
void ExpandWeights(const uint16_t* per_pixel, const uint8_t* mask, uint16_t* out, int32_t n) {
  const WeightLanes& l = Lanes();
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint16_t a = per_pixel[mask[i]], b = per_pixel[mask[i + 1]], c = per_pixel[mask[i + 2]],
                   d = per_pixel[mask[i + 3]];
    const uint64_t w0 = l.three[a] | uint64_t{b} << 48;
    const uint64_t w1 = l.two[b] | uint64_t{l.two[c]} << 32;
    const uint64_t w2 = c | l.three[d] << 16;
    std::memcpy(out + 3 * i, &w0, 8);
    std::memcpy(out + 3 * i + 4, &w1, 8);
    std::memcpy(out + 3 * i + 8, &w2, 8);
  }
  for (; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = per_pixel[mask[i]];
}

// Blends one chunk of 24-bit source pixels. Chunks that are wholly
// transparent or wholly opaque skip the arithmetic.
void MaskedChunk24(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n,
                   const MaskWeights& w) {
  uint8_t lo = 255, hi = 0;
  for (int32_t i = 0; i < n; ++i) {
    lo = mask[i] < lo ? mask[i] : lo;
    hi = mask[i] > hi ? mask[i] : hi;
  }
  if (w.keep[lo] == 256) return;
  if (w.take[hi] == 256) {
    std::memmove(dst, src, static_cast<size_t>(n) * 3);
    return;
  }
  uint16_t keep[3 * kChunk];
  ExpandWeights(w.keep, mask, keep, n);
  if (src == dst) {
    // A page blended onto itself at the same place: d and s are one.
    uint8_t copy[3 * kChunk];
    std::memcpy(copy, src, static_cast<size_t>(n) * 3);
    BlendBytes(copy, dst, keep, 3 * n);
  } else {
    BlendBytes(src, dst, keep, 3 * n);
  }
}

}  // namespace

void MaskedRow24(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, int32_t e) {
  const MaskWeights& w = WeightsFor(e);
  for (int32_t i = 0; i < n; i += kChunk) {
    const int32_t len = n - i < kChunk ? n - i : kChunk;
    MaskedChunk24(src + 3 * i, mask + i, dst + 3 * i, len, w);
  }
}

void MaskedRow8To24(const uint8_t* src, const PaletteEntry* palette, const uint8_t* mask,
                    uint8_t* dst, int32_t n, int32_t e) {
  const MaskWeights& w = WeightsFor(e);
  uint8_t rgb[3 * kChunk];
  for (int32_t i = 0; i < n; i += kChunk) {
    const int32_t len = n - i < kChunk ? n - i : kChunk;
    PaletteRowTo24(src + i, palette, rgb, len);
    MaskedChunk24(rgb, mask + i, dst + 3 * i, len, w);
  }
}

void FoldAlphaRow(const uint8_t* mask, uint8_t* dst_alpha, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    dst_alpha[i] =
        static_cast<uint8_t>((static_cast<uint32_t>(dst_alpha[i]) * (mask[i] + 1u)) >> 8);
  }
}

void ConstantRow24(const uint8_t* src, uint8_t* dst, int32_t n, int32_t t) {
  // At most 255 * 257: the sums fit 16 bits.
  const auto keep = static_cast<uint16_t>(t + 1);
  const auto take = static_cast<uint16_t>(256 - t);
  const int32_t bytes = 3 * n;
  for (int32_t i = 0; i < bytes; ++i) {
    dst[i] = static_cast<uint8_t>(static_cast<uint16_t>(dst[i] * keep + src[i] * take) >> 8);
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
