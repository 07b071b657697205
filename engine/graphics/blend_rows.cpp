#include "engine/graphics/blend_rows.h"

#include <cstring>

// SSE2 is part of every x86-64 processor; the 32-bit Windows build targets
// processors without it. SSSE3 (its byte shuffle makes the per-channel
// weights in a third of the instructions) is in nearly every x86 processor
// but not all. Both loops are compiled for their own instruction set alone
// and chosen at run time; the plain loops remain for everything else.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VK_BLEND_X86 1
#include <cpuid.h>
#include <emmintrin.h>
#include <tmmintrin.h>
#define VK_SSE2_FN __attribute__((target("sse2")))
#define VK_SSSE3_FN __attribute__((target("ssse3")))
#define VK_SSE2_INLINE VK_SSE2_FN inline __attribute__((always_inline))
#define VK_SSSE3_INLINE VK_SSSE3_FN inline __attribute__((always_inline))
#else
#define VK_BLEND_X86 0
#endif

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

// Whether a row must run from its last pixel back: the destination starts
// inside the source, so a forward loop would read values it has written.
bool RunsBackward(const void* src, const void* dst, int32_t bytes) {
  const auto s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  return d > s && d - s < static_cast<uintptr_t>(bytes);
}

// Calls pixel(i) for every i, in the order that keeps an overlapping row
// intact; pixel(i) reads everything it needs before it writes.
template <typename PixelFn>
void ForEachPixel(int32_t n, bool backward, PixelFn pixel) {
  if (backward) {
    for (int32_t i = n - 1; i >= 0; --i) pixel(i);
  } else {
    for (int32_t i = 0; i < n; ++i) pixel(i);
  }
}

uint8_t MaskedChannel(uint32_t s, uint32_t d, uint32_t a) {
  if (a >= 255) return static_cast<uint8_t>(d);
  if (a <= 2) return static_cast<uint8_t>(s);
  return static_cast<uint8_t>((d * a + s * (257 - a)) >> 8);
}

constexpr int32_t kChunk = 256;  // pixels of palette colour converted at a time

}  // namespace

void MaskedRow24Scalar(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n,
                       int32_t e) {
  if (n <= 0) return;
  ForEachPixel(n, RunsBackward(src, dst, 3 * n), [&](int32_t i) {
    const uint32_t a = mask[i] + static_cast<uint32_t>(e) + 1;
    const uint8_t s0 = src[3 * i], s1 = src[3 * i + 1], s2 = src[3 * i + 2];
    uint8_t* d = dst + 3 * i;
    d[0] = MaskedChannel(s0, d[0], a);
    d[1] = MaskedChannel(s1, d[1], a);
    d[2] = MaskedChannel(s2, d[2], a);
  });
}

void MaskedRow8To24Scalar(const uint8_t* src, const PaletteEntry* palette, const uint8_t* mask,
                          uint8_t* dst, int32_t n, int32_t e) {
  for (int32_t i = 0; i < n; ++i) {
    const PaletteEntry& c = palette[src[i]];
    const uint8_t rgb[3] = {c.blue, c.green, c.red};
    MaskedRow24Scalar(rgb, mask + i, dst + 3 * i, 1, e);
  }
}

void FoldAlphaRowScalar(const uint8_t* mask, uint8_t* dst_alpha, int32_t n) {
  if (n <= 0) return;
  ForEachPixel(n, RunsBackward(mask, dst_alpha, n), [&](int32_t i) {
    dst_alpha[i] =
        static_cast<uint8_t>((static_cast<uint32_t>(dst_alpha[i]) * (mask[i] + 1u)) >> 8);
  });
}

#if VK_BLEND_X86
namespace {

// The masked blend on 16-bit lanes as one formula for all three cases:
// d = (d * w + s * (257 - w)) >> 8 with w = 256 where the pixel is left
// (a >= 255: (256 d + s) >> 8 = d), w = 0 where it is taken (a <= 2:
// 257 s >> 8 = s) and w = a otherwise. It is computed as
// 257 s + (d - s) * w: the true sum lies in 0..65535 (at most 255 * 257),
// so 16-bit lanes that wrap in between still end on it exactly.
// Interleaving bytes gives the terms directly: the lanes of (d, s) hold
// d + 256 s and those of (s, s) hold 257 s. The final shift by 8 is a
// multiply-high by 256: the shuffles bound this loop, and on common
// processors shifts share their execution ports while multiplies do not.
VK_SSE2_INLINE __m128i BlendLanes(__m128i ds, __m128i ss, __m128i w) {
  const __m128i diff = _mm_sub_epi16(ds, ss);
  return _mm_mulhi_epu16(_mm_add_epi16(ss, _mm_mullo_epi16(diff, w)), _mm_set1_epi16(256));
}

// 16 channel bytes of d and s with the weights of their two halves.
VK_SSE2_INLINE __m128i BlendBytes16(__m128i d, __m128i s, __m128i w_lo, __m128i w_hi) {
  const __m128i lo = BlendLanes(_mm_unpacklo_epi8(d, s), _mm_unpacklo_epi8(s, s), w_lo);
  const __m128i hi = BlendLanes(_mm_unpackhi_epi8(d, s), _mm_unpackhi_epi8(s, s), w_hi);
  return _mm_packus_epi16(lo, hi);
}

// The weights of 8 pixels, each repeated for its three channels: 24 lanes
// w0 w0 w0 w1 | w1 w1 w2 w2, w2 w3 w3 w3 | w4 w4 w4 w5, w5 w5 w6 w6 | w6 w7 w7 w7.
struct Weights24 {
  __m128i r0, r1, r2;
};

VK_SSE2_INLINE Weights24 RepeatPerChannel(__m128i w) {
  Weights24 out;
  __m128i x = _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 1, 0));
  out.r0 =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(2, 2, 1, 1));
  // The second register's halves come from the matching halves of w.
  out.r1 =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 3, 3, 2)), _MM_SHUFFLE(1, 0, 0, 0));
  x = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 2, 3, 2));
  out.r2 =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(3, 3, 3, 2));
  return out;
}

// The same from a byte shuffle: one instruction per register.
VK_SSSE3_INLINE Weights24 RepeatPerChannelSsse3(__m128i w) {
  const __m128i r0 = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5);
  const __m128i r1 = _mm_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11);
  const __m128i r2 = _mm_setr_epi8(10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15);
  return Weights24{_mm_shuffle_epi8(w, r0), _mm_shuffle_epi8(w, r1), _mm_shuffle_epi8(w, r2)};
}

// The classes of 16 pixels. a = m + e + 1 saturates at 255 in a byte, which
// is exactly the class "leave"; a <= 2 is "take".
struct Classes16 {
  __m128i a, take, leave;
};

VK_SSE2_INLINE Classes16 Classify(const uint8_t* mask, __m128i e1) {
  Classes16 c;
  c.a = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)), e1);
  c.take = _mm_cmpeq_epi8(_mm_min_epu8(c.a, _mm_set1_epi8(2)), c.a);
  c.leave = _mm_cmpeq_epi8(c.a, _mm_set1_epi8(-1));
  return c;
}

// Blocks wholly left or wholly taken skip the arithmetic; answers whether
// the block is done.
VK_SSE2_INLINE bool LeaveOrTakeBlock(const uint8_t* src, const Classes16& c, uint8_t* dst) {
  if (_mm_movemask_epi8(c.leave) == 0xFFFF) return true;
  if (_mm_movemask_epi8(c.take) != 0xFFFF) return false;
  auto* s = reinterpret_cast<const __m128i*>(src);
  auto* d = reinterpret_cast<__m128i*>(dst);
  const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1), s2 = _mm_loadu_si128(s + 2);
  _mm_storeu_si128(d, s0);
  _mm_storeu_si128(d + 1, s1);
  _mm_storeu_si128(d + 2, s2);
  return true;
}

// The 16-bit weights of the 16 pixels, pixels 0..7 and 8..15: the low byte
// a where blended, else 0; the high byte 1 where left (256).
struct PixelWeights16 {
  __m128i lo, hi;
};

VK_SSE2_INLINE PixelWeights16 WeightsOf(const Classes16& c) {
  const __m128i low = _mm_andnot_si128(_mm_or_si128(c.take, c.leave), c.a);
  const __m128i high = _mm_and_si128(c.leave, _mm_set1_epi8(1));
  return PixelWeights16{_mm_unpacklo_epi8(low, high), _mm_unpackhi_epi8(low, high)};
}

// Blends 16 pixels with their per-channel weights. All loads come before
// the stores, so a block may overlap its own source.
VK_SSE2_INLINE void BlendBlock(const uint8_t* src, uint8_t* dst, const Weights24& p,
                               const Weights24& q) {
  auto* s = reinterpret_cast<const __m128i*>(src);
  auto* d = reinterpret_cast<__m128i*>(dst);
  const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1), s2 = _mm_loadu_si128(s + 2);
  const __m128i d0 = _mm_loadu_si128(d), d1 = _mm_loadu_si128(d + 1), d2 = _mm_loadu_si128(d + 2);
  _mm_storeu_si128(d, BlendBytes16(d0, s0, p.r0, p.r1));
  _mm_storeu_si128(d + 1, BlendBytes16(d1, s1, p.r2, q.r0));
  _mm_storeu_si128(d + 2, BlendBytes16(d2, s2, q.r1, q.r2));
}

VK_SSE2_INLINE void MaskedBlock16Sse2(const uint8_t* src, const uint8_t* mask, uint8_t* dst,
                                      __m128i e1) {
  const Classes16 c = Classify(mask, e1);
  if (LeaveOrTakeBlock(src, c, dst)) return;
  const PixelWeights16 w = WeightsOf(c);
  BlendBlock(src, dst, RepeatPerChannel(w.lo), RepeatPerChannel(w.hi));
}

VK_SSSE3_INLINE void MaskedBlock16Ssse3(const uint8_t* src, const uint8_t* mask, uint8_t* dst,
                                        __m128i e1) {
  const Classes16 c = Classify(mask, e1);
  if (LeaveOrTakeBlock(src, c, dst)) return;
  const PixelWeights16 w = WeightsOf(c);
  BlendBlock(src, dst, RepeatPerChannelSsse3(w.lo), RepeatPerChannelSsse3(w.hi));
}

// The row in blocks of 16 pixels and a plain tail, in the order that keeps
// an overlapping row intact. (Written out per instruction set: each loop
// must be compiled for its own.)
VK_SSE2_FN void MaskedRow24Sse2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n,
                                int32_t e) {
  const __m128i e1 = _mm_set1_epi8(static_cast<char>(e + 1));
  const int32_t blocks = n / 16, done = blocks * 16;
  if (RunsBackward(src, dst, 3 * n)) {
    MaskedRow24Scalar(src + 3 * done, mask + done, dst + 3 * done, n - done, e);
    for (int32_t b = blocks - 1; b >= 0; --b)
      MaskedBlock16Sse2(src + 48 * b, mask + 16 * b, dst + 48 * b, e1);
  } else {
    for (int32_t b = 0; b < blocks; ++b)
      MaskedBlock16Sse2(src + 48 * b, mask + 16 * b, dst + 48 * b, e1);
    MaskedRow24Scalar(src + 3 * done, mask + done, dst + 3 * done, n - done, e);
  }
}

VK_SSSE3_FN void MaskedRow24Ssse3(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n,
                                  int32_t e) {
  const __m128i e1 = _mm_set1_epi8(static_cast<char>(e + 1));
  const int32_t blocks = n / 16, done = blocks * 16;
  if (RunsBackward(src, dst, 3 * n)) {
    MaskedRow24Scalar(src + 3 * done, mask + done, dst + 3 * done, n - done, e);
    for (int32_t b = blocks - 1; b >= 0; --b)
      MaskedBlock16Ssse3(src + 48 * b, mask + 16 * b, dst + 48 * b, e1);
  } else {
    for (int32_t b = 0; b < blocks; ++b)
      MaskedBlock16Ssse3(src + 48 * b, mask + 16 * b, dst + 48 * b, e1);
    MaskedRow24Scalar(src + 3 * done, mask + done, dst + 3 * done, n - done, e);
  }
}

VK_SSE2_INLINE void FoldBlock16(const uint8_t* mask, uint8_t* dst_alpha) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
  auto* d = reinterpret_cast<__m128i*>(dst_alpha);
  const __m128i v = _mm_loadu_si128(d);
  const __m128i lo =
      _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), _mm_add_epi16(_mm_unpacklo_epi8(m, zero), one));
  const __m128i hi =
      _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), _mm_add_epi16(_mm_unpackhi_epi8(m, zero), one));
  _mm_storeu_si128(d, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
}

VK_SSE2_FN void FoldAlphaRowSse2(const uint8_t* mask, uint8_t* dst_alpha, int32_t n) {
  const int32_t blocks = n / 16, done = blocks * 16;
  if (RunsBackward(mask, dst_alpha, n)) {
    FoldAlphaRowScalar(mask + done, dst_alpha + done, n - done);
    for (int32_t b = blocks - 1; b >= 0; --b) FoldBlock16(mask + 16 * b, dst_alpha + 16 * b);
  } else {
    for (int32_t b = 0; b < blocks; ++b) FoldBlock16(mask + 16 * b, dst_alpha + 16 * b);
    FoldAlphaRowScalar(mask + done, dst_alpha + done, n - done);
  }
}

}  // namespace
#endif

BlendIsa BlendRowsIsa() {
#if VK_BLEND_X86
  // CPUID function 1: EDX bit 26 SSE2, ECX bit 9 SSSE3; asked once.
  static const BlendIsa best = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & (1u << 26)) == 0) {
      return BlendIsa::kScalar;
    }
    return (ecx & (1u << 9)) != 0 ? BlendIsa::kSsse3 : BlendIsa::kSse2;
  }();
  return best;
#else
  return BlendIsa::kScalar;
#endif
}

void MaskedRow24With(BlendIsa isa, const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n,
                     int32_t e) {
#if VK_BLEND_X86
  if (isa == BlendIsa::kSsse3) {
    MaskedRow24Ssse3(src, mask, dst, n, e);
    return;
  }
  if (isa == BlendIsa::kSse2) {
    MaskedRow24Sse2(src, mask, dst, n, e);
    return;
  }
#else
  (void)isa;
#endif
  MaskedRow24Scalar(src, mask, dst, n, e);
}

void MaskedRow24(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, int32_t e) {
  MaskedRow24With(BlendRowsIsa(), src, mask, dst, n, e);
}

void MaskedRow8To24(const uint8_t* src, const PaletteEntry* palette, const uint8_t* mask,
                    uint8_t* dst, int32_t n, int32_t e) {
  // The source is an 8-bit page and the destination a 24-bit one: they never
  // overlap, and a chunk of palette colours can be blended in any order.
  uint8_t rgb[3 * kChunk];
  for (int32_t i = 0; i < n; i += kChunk) {
    const int32_t len = n - i < kChunk ? n - i : kChunk;
    PaletteRowTo24(src + i, palette, rgb, len);
    MaskedRow24(rgb, mask + i, dst + 3 * i, len, e);
  }
}

void FoldAlphaRow(const uint8_t* mask, uint8_t* dst_alpha, int32_t n) {
#if VK_BLEND_X86
  if (BlendRowsIsa() != BlendIsa::kScalar) {
    FoldAlphaRowSse2(mask, dst_alpha, n);
    return;
  }
#endif
  FoldAlphaRowScalar(mask, dst_alpha, n);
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
