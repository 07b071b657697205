// The vector row loops of the masked blend (each instruction set this
// processor has) and the alpha fold against their one-pixel-at-a-time
// forms, and those against the formulas written out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/blend_rows.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vk::BlendIsa;

// The vector loops this processor can run.
std::vector<BlendIsa> VectorIsas() {
  std::vector<BlendIsa> isas;
  for (BlendIsa isa : {BlendIsa::kSse2, BlendIsa::kSsse3}) {
    if (isa <= vk::BlendRowsIsa()) isas.push_back(isa);
  }
  return isas;
}

const char* IsaName(BlendIsa isa) {
  return isa == BlendIsa::kSsse3 ? "ssse3" : (isa == BlendIsa::kSse2 ? "sse2" : "scalar");
}

uint8_t MaskedFormula(uint32_t s, uint32_t d, uint32_t m, uint32_t e) {
  const uint32_t a = m + e + 1;
  if (a >= 255) return static_cast<uint8_t>(d);
  if (a <= 2) return static_cast<uint8_t>(s);
  return static_cast<uint8_t>((d * a + s * (257 - a)) >> 8);
}

struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 24); }
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }
};

// Masks of the shapes sprites have: noise, runs of opaque and transparent
// pixels with soft edges, and values at the class borders.
uint8_t MaskValue(Random* r, int kind, int32_t i, uint8_t* run_value, int32_t* run_left) {
  static constexpr uint8_t kBorders[] = {0, 1, 2, 3, 252, 253, 254, 255};
  switch (kind) {
    case 0:
      return r->Byte();
    case 1:
      if (*run_left == 0) {
        *run_left = 1 + r->Below(40);
        const int pick = r->Below(3);
        *run_value = pick == 0 ? 0 : (pick == 1 ? 255 : r->Byte());
      }
      --*run_left;
      return *run_value;
    default:
      return kBorders[(i + r->Below(2)) % 8];
  }
}

// Every (source, destination, transparency) byte triple through every
// channel position, with no extra transparency: one row per source value,
// pixel p holding transparency p & 255 and destination (p >> 8) + 85 c.
TEST(BlendRowsExact, MaskedBlendEveryByteTriple) {
#if defined(__x86_64__) || defined(__i386__)
  // Every x86 machine the tests run on has SSE2: vector loops are under
  // test, not the reference compared with itself.
  ASSERT_GE(vk::BlendRowsIsa(), BlendIsa::kSse2);
#endif
  constexpr int32_t n = 65536;
  Bytes src(3 * n), mask(n), dst0(3 * n), fast(3 * n), slow(3 * n);
  for (int32_t p = 0; p < n; ++p) {
    mask[p] = static_cast<uint8_t>(p);
    for (int c = 0; c < 3; ++c) dst0[3 * p + c] = static_cast<uint8_t>((p >> 8) + 85 * c);
  }
  for (uint32_t s = 0; s < 256; ++s) {
    std::memset(src.data(), static_cast<int>(s), src.size());
    slow = dst0;
    vk::MaskedRow24Scalar(src.data(), mask.data(), slow.data(), n, 0);
    for (BlendIsa isa : VectorIsas()) {
      fast = dst0;
      vk::MaskedRow24With(isa, src.data(), mask.data(), fast.data(), n, 0);
      ASSERT_EQ(fast, slow) << IsaName(isa) << " s=" << s;
    }
    for (int32_t k = 0; k < 3 * n; ++k) {
      ASSERT_EQ(slow[k], MaskedFormula(s, dst0[k], mask[k / 3], 0)) << "s=" << s << " k=" << k;
    }
  }
}

// Every extra transparency with every transparency and destination value.
TEST(BlendRowsExact, MaskedBlendEveryExtraTransparency) {
  constexpr int32_t n = 65536;
  Bytes src(3 * n), mask(n), dst0(3 * n), fast(3 * n), slow(3 * n);
  Random r{0x9E3779B9u};
  for (int32_t p = 0; p < n; ++p) {
    mask[p] = static_cast<uint8_t>(p);
    for (int c = 0; c < 3; ++c) {
      dst0[3 * p + c] = static_cast<uint8_t>((p >> 8) + 85 * c);
      src[3 * p + c] = r.Byte();
    }
  }
  for (int32_t e = 0; e < 255; ++e) {
    slow = dst0;
    vk::MaskedRow24Scalar(src.data(), mask.data(), slow.data(), n, e);
    for (BlendIsa isa : VectorIsas()) {
      fast = dst0;
      vk::MaskedRow24With(isa, src.data(), mask.data(), fast.data(), n, e);
      ASSERT_EQ(fast, slow) << IsaName(isa) << " e=" << e;
    }
    for (int32_t k = 0; k < 3 * n; ++k) {
      ASSERT_EQ(slow[k], MaskedFormula(src[k], dst0[k], mask[k / 3], e)) << "e=" << e;
    }
  }
}

// Rows of every short length and some long ones, starting at every byte
// offset, with masks of every shape; nothing outside the row is touched.
TEST(BlendRowsExact, MaskedRowsOfOddLengthsAndMisalignedStarts) {
  constexpr int32_t kGuard = 64;
  static constexpr int32_t kExtraTransparency[] = {0, 0, 1, 2, 100, 252, 253, 254};
  Random r{12345};
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (int32_t n : {127, 128, 129, 255, 256, 257, 800, 1023}) lengths.push_back(n);
  for (int32_t n : lengths) {
    for (int32_t offset = 0; offset < 4; ++offset) {
      for (int kind = 0; kind < 3; ++kind) {
        const int32_t e = kExtraTransparency[r.Below(8)];
        const size_t bytes = 3 * static_cast<size_t>(n) + 2 * kGuard;
        Bytes src(bytes), mask(n + 2 * kGuard), dst0(bytes), slow(bytes);
        for (auto& b : src) b = r.Byte();
        for (auto& b : dst0) b = r.Byte();
        uint8_t run_value = 0;
        int32_t run_left = 0;
        for (int32_t i = 0; i < n; ++i)
          mask[kGuard + offset + i] = MaskValue(&r, kind, i, &run_value, &run_left);
        const uint8_t* s = src.data() + kGuard + ((offset + 1) & 3);
        const uint8_t* m = mask.data() + kGuard + offset;
        slow = dst0;
        vk::MaskedRow24Scalar(s, m, slow.data() + kGuard + offset, n, e);
        for (BlendIsa isa : VectorIsas()) {
          Bytes fast = dst0;
          vk::MaskedRow24With(isa, s, m, fast.data() + kGuard + offset, n, e);
          ASSERT_EQ(fast, slow) << IsaName(isa) << " n=" << n << " offset=" << offset
                                << " kind=" << kind << " e=" << e;
        }
      }
    }
  }
}

// A page drawn onto itself within one row: the result is that of a blend
// from a copy of the source taken first, in either direction.
TEST(BlendRowsExact, MaskedRowOntoItselfAsByMemmove) {
  constexpr int32_t n = 300;
  Random r{777};
  for (int32_t shift : {-37, -16, -3, -1, 1, 2, 5, 16, 17, 100}) {
    Bytes mask(n);
    for (auto& b : mask) b = r.Byte();
    Bytes row(3 * (n + 200));
    for (auto& b : row) b = r.Byte();
    const size_t src_at = 3 * 100, dst_at = 3 * (100 + shift);
    Bytes want = row;
    const Bytes copy(row.begin() + src_at, row.begin() + src_at + 3 * n);
    vk::MaskedRow24Scalar(copy.data(), mask.data(), want.data() + dst_at, n, 0);
    Bytes slow = row;
    vk::MaskedRow24Scalar(slow.data() + src_at, mask.data(), slow.data() + dst_at, n, 0);
    EXPECT_EQ(slow, want) << "shift=" << shift;
    for (BlendIsa isa : VectorIsas()) {
      Bytes fast = row;
      vk::MaskedRow24With(isa, fast.data() + src_at, mask.data(), fast.data() + dst_at, n, 0);
      EXPECT_EQ(fast, want) << IsaName(isa) << " shift=" << shift;
    }
  }
}

TEST(BlendRowsExact, MaskedRowFromPaletteMatchesScalar) {
  Random r{4242};
  std::vector<vk::PaletteEntry> palette(256);
  for (auto& c : palette) c = vk::PaletteEntry{r.Byte(), r.Byte(), r.Byte(), 0};
  for (int32_t n : {1, 15, 16, 17, 255, 256, 257, 600}) {
    for (int32_t e : {0, 3, 200}) {
      Bytes indices(n), mask(n), fast(3 * n);
      for (auto& b : indices) b = r.Byte();
      for (auto& b : mask) b = r.Byte();
      for (auto& b : fast) b = r.Byte();
      Bytes slow = fast;
      vk::MaskedRow8To24(indices.data(), palette.data(), mask.data(), fast.data(), n, e);
      vk::MaskedRow8To24Scalar(indices.data(), palette.data(), mask.data(), slow.data(), n, e);
      ASSERT_EQ(fast, slow) << "n=" << n << " e=" << e;
    }
  }
}

// Every (alpha, transparency) pair, then odd lengths and starts, then an
// alpha row folded with itself shifted (a page drawn onto itself).
TEST(BlendRowsExact, FoldAlphaEveryPairLengthAndOverlap) {
  constexpr int32_t n = 65536;
  Bytes mask(n), fast(n), slow(n), want(n);
  for (int32_t p = 0; p < n; ++p) {
    mask[p] = static_cast<uint8_t>(p);
    fast[p] = static_cast<uint8_t>(p >> 8);
    want[p] = static_cast<uint8_t>(((p >> 8) * ((p & 255) + 1u)) >> 8);
  }
  slow = fast;
  vk::FoldAlphaRow(mask.data(), fast.data(), n);
  vk::FoldAlphaRowScalar(mask.data(), slow.data(), n);
  ASSERT_EQ(slow, want);
  ASSERT_EQ(fast, want);

  Random r{99};
  for (int32_t len = 0; len <= 70; ++len) {
    for (int32_t offset = 0; offset < 4; ++offset) {
      Bytes m(len + 40), a(len + 40);
      for (auto& b : m) b = r.Byte();
      for (auto& b : a) b = r.Byte();
      Bytes b = a;
      vk::FoldAlphaRow(m.data() + offset, a.data() + offset, len);
      vk::FoldAlphaRowScalar(m.data() + offset, b.data() + offset, len);
      ASSERT_EQ(a, b) << "len=" << len << " offset=" << offset;
    }
  }
  for (int32_t shift : {-20, -1, 1, 7, 16, 33}) {
    Bytes row(400);
    for (auto& b : row) b = r.Byte();
    const Bytes copy(row.begin() + 100, row.begin() + 300);
    Bytes expect = row;
    vk::FoldAlphaRowScalar(copy.data(), expect.data() + 100 + shift, 200);
    Bytes f = row, s = row;
    vk::FoldAlphaRow(f.data() + 100, f.data() + 100 + shift, 200);
    vk::FoldAlphaRowScalar(s.data() + 100, s.data() + 100 + shift, 200);
    EXPECT_EQ(f, expect) << "shift=" << shift;
    EXPECT_EQ(s, expect) << "shift=" << shift;
  }
}

}  // namespace
