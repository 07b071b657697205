// Graphic operations: fills, colour effects, copies and the blend formulas.
#include "engine/graphics/blend_rows.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/graphics_messages.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

using vk::Page;

class OpsTest : public GraphicsTest {};

// The cast drops the bits above the channel; shift 0 is red, 8 green and 16 blue.
uint8_t Channel(uint32_t c, int shift) {
  return static_cast<uint8_t>(c >> shift);
}

// Tells two failures apart: a point outside an existing page reads as -1 without ending the test's
// use of the page, while a page that does not exist reads as 0 and leaves a report.
TEST_F(OpsTest, PointGetAndSet) {
  Page* page = vk::CreatePage(4, 3, 24, false);
  vk::PointSet(page->handle, 1, 2, 0x00332211);
  // Pixel 1 starts at byte 3, as a 24-bit pixel takes three bytes.
  const uint8_t* p = vk::PageRow(page, 2) + 3;
  EXPECT_EQ(p[0], 0x33);  // blue first
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(vk::PointGet(page->handle, 1, 2), 0x00332211);
  EXPECT_EQ(vk::PointGet(page->handle, 4, 0), -1);
  EXPECT_EQ(vk::PointGet(page->handle, 0, -1), -1);
  vk::PointSet(page->handle, 4, 0, 0xFFFFFF);  // outside: nothing

  Page* grey = vk::CreatePage(4, 3, 8, false);
  vk::PointSet(grey->handle, 0, 0, 0x00AABB07);  // the low byte is the index
  EXPECT_EQ(vk::PageRow(grey, 0)[0], 7);
  // A new 8-bit page has a grey palette, so index 7 reads back as 7 in each channel.
  EXPECT_EQ(vk::PointGet(grey->handle, 0, 0), 0x070707);

  EXPECT_EQ(vk::PointGet(0x7FFFFFF0, 0, 0), 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kPointGetMissing);
}

TEST_F(OpsTest, BoxFillsFollowTheirFormulas) {
  Page* page = vk::CreatePage(8, 8, 24, false);
  FillPage(page, 0x00406080);
  vk::BoxFill(page->handle, -2, -2, 4, 4, 0x00010203);  // clipped to (0, 0, 2, 2)
  EXPECT_TRUE(RectIs(page, 0, 0, 2, 2, 0x00010203));
  // The box spans -2 to 1 on each axis, so column 2 is the first that must stay as it was.
  EXPECT_EQ(PixelAt(page, 2, 0), 0x00406080u);

  // Transparencies outside 0 to 255 are clamped: -40 must paint like 0, and 999 must leave the
  // page like 255.
  struct Case {
    int32_t transparency;
    uint32_t colour;
  } cases[] = {
      {0, 0x00FF0000}, {255, 0x00FF0000}, {128, 0x00FFFFFF}, {-40, 0x0010FF20}, {999, 0x0010FF20}};
  for (const Case& c : cases) {
    FillPage(page, 0x00406080);
    vk::ExtBoxFill(page->handle, 0, 0, 8, 8, c.colour, c.transparency);
    // The weights k and 257 - k add up to 257, which makes both ends exact after the shift. In
    // between, transparency 128 gives k = 129; red 128 painted with 255 becomes (255 * 128 + 128 *
    // 129) >> 8 = 192.
    const uint32_t k = static_cast<uint32_t>(std::clamp(c.transparency, 0, 255) + 1);
    uint32_t want = 0;
    for (int shift : {0, 8, 16}) {
      const uint32_t p = Channel(0x00406080, shift), col = Channel(c.colour, shift);
      want |= ((col * (257 - k) + p * k) >> 8) << shift;
    }
    EXPECT_EQ(PixelAt(page, 3, 3), want) << c.transparency;
  }
  // Transparency 0 paints the colour exactly; 255 leaves the page as it was.
  FillPage(page, 0x00406080);
  vk::ExtBoxFill(page->handle, 0, 0, 8, 8, 0x00123456, 0);
  EXPECT_EQ(PixelAt(page, 0, 0), 0x00123456u);
  vk::ExtBoxFill(page->handle, 0, 0, 8, 8, 0x00FFFFFF, 255);
  EXPECT_EQ(PixelAt(page, 0, 0), 0x00123456u);
}

TEST_F(OpsTest, IndexedExtBoxFillUsesTheWholeColourValue) {
  // index = (index * k + c * (257 - k)) >> 8 in 32-bit arithmetic, low byte
  // kept: the colour's upper bytes take part.
  Page* page = vk::CreatePage(4, 4, 8, false);
  vk::BoxFill(page->handle, 0, 0, 4, 4, 10);
  vk::ExtBoxFill(page->handle, 0, 0, 4, 4, 0x00000150, 100);
  const uint32_t k = 101;
  // The sum is 10 * 101 + 336 * 156 = 53426, and shifted by 8 that is 208. Cutting the colour to
  // its low byte 0x50 first would give 52, so the test notices a colour narrowed too early.
  EXPECT_EQ(vk::PageRow(page, 0)[0], static_cast<uint8_t>((10 * k + 0x150u * (257 - k)) >> 8));
  // k = 1: (index + 0xFFFFFF * 256) >> 8 = 0xFFFFFF, low byte 0xFF.
  vk::ExtBoxFill(page->handle, 0, 0, 4, 4, 0x00FFFFFF, 0);
  EXPECT_EQ(vk::PageRow(page, 1)[1], 0xFF);
}

// Multiplying by white must keep a colour exactly, and multiplying by black must clear it. The
// black box covers columns 0 and 1 only, so the reversal in columns 2 and 3 still starts from
// 0xC08040 and yields 255 minus each channel: 0x3F, 0x7F and 0xBF.
TEST_F(OpsTest, MulReverseAndSepia) {
  Page* page = vk::CreatePage(4, 4, 24, false);
  FillPage(page, 0x00C08040);
  vk::MulBoxFill(page->handle, 0, 0, 4, 4, 0x00FFFFFF);
  EXPECT_EQ(PixelAt(page, 1, 1), 0x00C08040u);
  vk::MulBoxFill(page->handle, 0, 0, 2, 4, 0x00000000);
  EXPECT_EQ(PixelAt(page, 1, 1), 0u);
  vk::ReverseBox(page->handle, 2, 0, 2, 4);
  EXPECT_EQ(PixelAt(page, 2, 0), 0x003F7FBFu);

  FillPage(page, 0x00FFFFFF);
  vk::Sepia(page->handle, 0, 0, 4, 4, 0x000000, 0xFFFFFF, -1);
  // With -1 nothing of the old white is mixed in, so the pure sepia value 222 (0xDE) shows in each
  // channel.
  EXPECT_EQ(PixelAt(page, 0, 0), 0x00DEDEDEu);  // 1786 * 255 >> 11 = 222
  FillPage(page, 0x00FFFFFF);
  vk::Sepia(page->handle, 0, 0, 4, 4, 0x000000, 0xFFFFFF, 255);  // h = 256 keeps the old value
  EXPECT_EQ(PixelAt(page, 0, 0), 0x00FFFFFFu);

  Page* grey = vk::CreatePage(4, 4, 8, false);
  vk::MulBoxFill(grey->handle, 0, 0, 4, 4, 0);
  // An 8-bit page is refused here with a report, and ReverseBox has a report of its own for the
  // same refusal.
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kMulboxfillIndexed);
  vk::ReverseBox(grey->handle, 0, 0, 4, 4);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kReverseIndexed);
  // On an 8-bit page sepia maps the palette.
  vk::Sepia(grey->handle, 0, 0, 1, 1, 0x000000, 0xFFFFFF, -1);
  // The box is a single pixel, yet the change lands in the palette, so it affects each pixel that
  // uses the entry.
  EXPECT_EQ(grey->palette[255].red, 222);
  EXPECT_EQ(grey->palette[0].red, (2048u * 0 + 1u * 255) >> 11);
}

// The source and target rows overlap by ten. Going down, a copy from top to bottom would overwrite
// row 10 with row 0 before row 10 had been read, and row 20 would then receive row 0's pixels. The
// untouched twin page holds the values to compare with.
TEST_F(OpsTest, CopyWithinOnePageIsOverlapSafe) {
  Page* page = GradientPage(8, 30);
  Page* before = GradientPage(8, 30);
  vk::GrpCopy(page->handle, 0, 0, 8, 20, page->handle, 0, 10);  // down: bottom to top
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(page, x, y + 10), PixelAt(before, x, y));
  }
  Page* up = GradientPage(8, 30);
  vk::GrpCopy(up->handle, 0, 10, 8, 20, up->handle, 0, 0);  // up: top to bottom
  for (int32_t y = 0; y < 20; ++y) ASSERT_EQ(PixelAt(up, 3, y), PixelAt(before, 3, y + 10));
  Page* side = GradientPage(8, 4);
  vk::GrpCopy(side->handle, 0, 0, 6, 4, side->handle, 2, 0);  // same rows: memmove
  // The twin is taller, but gradient values depend only on x and y, so row 1 is the same in both.
  // Columns 2 to 5 are source and target at once.
  for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(PixelAt(side, x + 2, 1), PixelAt(before, x, 1));
}

// Each refused copy replaces the last report, so the report is checked straight after its call.
// With both handles missing, the source is the one named.
TEST_F(OpsTest, CopyChecksAndDepths) {
  Page* full = GradientPage(4, 4);
  Page* grey = vk::CreatePage(4, 4, 8, false);
  vk::GrpCopy(full->handle, 0, 0, 4, 4, grey->handle, 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kCopy24To8);
  vk::GrpCopy(0x7FFFFFF0, 0, 0, 4, 4, 0x7FFFFFF1, 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kCopySrcMissing);  // source checked first
  vk::GrpCopy(full->handle, 0, 0, 4, 4, 0x7FFFFFF1, 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kCopyDstMissing);
  // 8-bit into 24-bit goes through the palette.
  vk::BoxFill(grey->handle, 0, 0, 4, 4, 0x44);
  vk::GrpCopy(grey->handle, 0, 0, 4, 4, full->handle, 0, 0);
  // Index 0x44 passes through the grey palette and arrives as 0x444444.
  EXPECT_EQ(PixelAt(full, 2, 2), 0x444444u);
  // Alpha pages travel with the copy when both pages have one.
  Page* a = vk::CreatePageWithAlpha(4, 4, 24, false);
  Page* b = vk::CreatePageWithAlpha(4, 4, 24, false);
  FillAlpha(a->alpha, 77);
  vk::GrpCopy(a->handle, 0, 0, 2, 2, b->handle, 1, 1);
  // The 2 by 2 alpha area moves to (1, 1) along with the colours; (0, 0) lies outside it and keeps
  // the zero a new alpha page starts with.
  EXPECT_EQ(vk::PageRow(b->alpha, 1)[1], 77);
  EXPECT_EQ(vk::PageRow(b->alpha, 0)[0], 0);
}

TEST_F(OpsTest, SwapExchangesAreasAndRefusesMixedDepths) {
  Page* a = vk::CreatePage(4, 4, 24, false);
  Page* b = vk::CreatePage(4, 4, 24, false);
  FillPage(a, 0x111111);
  FillPage(b, 0x222222);
  vk::GrpSwap(a->handle, 0, 0, 2, 2, b->handle, 2, 2);
  EXPECT_TRUE(RectIs(a, 0, 0, 2, 2, 0x222222));
  EXPECT_TRUE(RectIs(b, 2, 2, 2, 2, 0x111111));
  // Pixel (3, 3) lies outside the swapped area and must keep its colour.
  EXPECT_EQ(PixelAt(a, 3, 3), 0x111111u);
  Page* grey = vk::CreatePage(4, 4, 8, false);
  vk::GrpSwap(grey->handle, 0, 0, 2, 2, a->handle, 0, 0);
  // Which of the two reports appears depends on the depth of the first page, so both orders are
  // tried.
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kSwap8To24);
  vk::GrpSwap(a->handle, 0, 0, 2, 2, grey->handle, 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kSwap24To8);
}

// The masked blend for every transparency class of the formula.
TEST_F(OpsTest, MaskedBlendTable) {
  const uint8_t s = 200, d = 40;
  // The pairs sit on both sides of each limit of a = m + e + 1. Mask 1 gives a = 2, the last plain
  // source, and mask 2 the first blend; mask 253 gives the last blend, and mask 254 leaves the
  // target alone. The pairs (100, 153) and (100, 154) reach that upper limit through the sum, with
  // a = 254 and a = 255.
  struct Case {
    int m, e;
  } cases[] = {{0, 0}, {1, 0}, {2, 0},   {100, 0},   {253, 0},   {254, 0}, {255, 0},
               {0, 1}, {0, 2}, {50, 60}, {100, 153}, {100, 154}, {0, 254}, {0, 300}};
  for (const Case& c : cases) {
    Page* src = vk::CreatePageWithAlpha(1, 1, 24, false);
    Page* dst = vk::CreatePageWithAlpha(1, 1, 24, false);
    FillPage(src, s * 0x010101u);
    FillPage(dst, d * 0x010101u);
    FillAlpha(src->alpha, static_cast<uint8_t>(c.m));
    FillAlpha(dst->alpha, 200);
    vk::MaskedCopy(src, src->alpha, vk::ClipRect{0, 0, 1, 1}, dst, 0, 0, c.e);
    // The two limits are real special cases and not shortcuts. At a = 2 the formula would give (40
    // * 2 + 200 * 255) >> 8 = 199 instead of 200, and at a = 255 it would give 41 instead of 40.
    // An ordinary case is m = 100, e = 0: a = 101 and (40 * 101 + 200 * 156) >> 8 = 137.
    const int a = c.m + std::min(c.e, 255) + 1;
    uint8_t want = d;
    if (c.e >= 255 || a >= 255) {
      want = d;
    } else if (a <= 2) {
      want = s;
    } else {
      want = static_cast<uint8_t>((d * a + s * (257 - a)) >> 8);
    }
    EXPECT_EQ(vk::PageRow(dst, 0)[0], want) << "m=" << c.m << " e=" << c.e;
    // The destination alpha folds the source mask, unless nothing was drawn.
    const uint8_t want_alpha = c.e >= 255 ? 200 : static_cast<uint8_t>(200 * (c.m + 1) >> 8);
    // Colour and alpha follow different conditions. With m = 0 and e = 254 the colour stays, as a
    // = 255, but the alpha still folds to 200 * 1 >> 8 = 0. Only e of 255 or more leaves both
    // alone. Mask 100 gives 200 * 101 >> 8 = 78.
    EXPECT_EQ(vk::PageRow(dst->alpha, 0)[0], want_alpha) << "m=" << c.m << " e=" << c.e;
  }
}

// Every transparency and extra transparency through the row loops, against
// the formula written out (the loops work in chunks with fast paths).
TEST_F(OpsTest, MaskedRowsAreBitExactForEveryTransparency) {
  constexpr int n = 300;  // more than one chunk
  std::vector<uint8_t> src(3 * n), dst(3 * n), want(3 * n), mask(n);
  std::vector<vk::PaletteEntry> palette(256);
  // Stops at 254, because from 255 on nothing is drawn; MaskedBlendTable covers that with e = 300.
  for (int e = 0; e < 255; e += 1) {
    for (int uniform = 0; uniform < 3; ++uniform) {
      for (int i = 0; i < n; ++i) {
        // As 37 is odd, 256 neighbouring pixels take on all 256 mask values, so with 300 pixels
        // each mask meets each e. The other two rounds fill the row with 0 or 255 alone, so that
        // whole chunks hold one value.
        mask[i] = uniform == 0 ? static_cast<uint8_t>(i * 37 + e) : (uniform == 1 ? 0 : 255);
        for (int c = 0; c < 3; ++c) {
          src[3 * i + c] = static_cast<uint8_t>(i * 13 + c * 101 + e);
          dst[3 * i + c] = static_cast<uint8_t>(i * 7 + c * 53);
          // Computed in 32 bits, since the sum reaches 255 + 254 + 1 = 510 and would wrap in a
          // byte. The expected row is finished before the call, which overwrites dst.
          const uint32_t a = mask[i] + e + 1, sv = src[3 * i + c], dv = dst[3 * i + c];
          want[3 * i + c] = a >= 255 ? dv : (a <= 2 ? sv : (dv * a + sv * (257 - a)) >> 8);
        }
      }
      vk::MaskedRow24(src.data(), mask.data(), dst.data(), n, e);
      ASSERT_EQ(dst, want) << "e=" << e << " uniform=" << uniform;
    }
  }
  // The palette form takes the same path through the palette.
  for (int i = 0; i < 256; ++i) {
    // The three channels run differently over the index, so a mix-up of red and blue would show.
    palette[i] = vk::PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(i * 3), 0};
  }
  std::vector<uint8_t> indices(n);
  for (int i = 0; i < n; ++i) {
    indices[i] = static_cast<uint8_t>(i * 11);
    // The mask wraps after 255, so the 300 pixels cover all its values; the extra transparency is
    // 0 here, hence a = mask + 1 below.
    mask[i] = static_cast<uint8_t>(i);
    const vk::PaletteEntry& p = palette[indices[i]];
    const uint8_t sv[3] = {p.blue, p.green, p.red};
    for (int c = 0; c < 3; ++c) {
      dst[3 * i + c] = static_cast<uint8_t>(i + c);
      const uint32_t a = mask[i] + 1, dv = dst[3 * i + c];
      want[3 * i + c] = a >= 255 ? dv : (a <= 2 ? sv[c] : (dv * a + sv[c] * (257 - a)) >> 8);
    }
  }
  vk::MaskedRow8To24(indices.data(), palette.data(), mask.data(), dst.data(), n, 0);
  EXPECT_EQ(dst, want);
}

TEST_F(OpsTest, ConstantBlendTableFor24And8BitSources) {
  // The two depths round differently, and both roundings are part of the expected result. A 24-bit
  // source is shifted once, after adding; an 8-bit source shifts each product before adding and
  // can come out one lower. For t = 127, target red 245 and source 200, the split form gives 122 +
  // 100 = 222, while a single shift would give 57160 >> 8 = 223.
  for (int t : {0, 1, 64, 127, 200, 254, 255}) {
    Page* src = vk::CreatePage(1, 1, 24, false);
    Page* dst = vk::CreatePage(1, 1, 24, false);
    FillPage(src, 0x00C87D0F);
    FillPage(dst, 0x00328CF5);
    vk::ConstantCopy(src, vk::ClipRect{0, 0, 1, 1}, dst, 0, 0, t);
    Page* idx = vk::CreatePage(1, 1, 8, false);
    vk::PageRow(idx, 0)[0] = 0xC8;
    Page* dst8 = vk::CreatePage(1, 1, 24, false);
    FillPage(dst8, 0x00328CF5);
    vk::ConstantCopy(idx, vk::ClipRect{0, 0, 1, 1}, dst8, 0, 0, t);
    for (int shift : {0, 8, 16}) {
      const uint32_t sv = Channel(0x00C87D0F, shift), dv = Channel(0x00328CF5, shift);
      EXPECT_EQ(Channel(PixelAt(dst, 0, 0), shift), (dv * (t + 1) + sv * (256 - t)) >> 8) << t;
      EXPECT_EQ(Channel(PixelAt(dst8, 0, 0), shift),
                ((dv * (t + 1)) >> 8) + ((0xC8u * (256 - t)) >> 8))
          << t;
    }
  }
}

TEST_F(OpsTest, ExtCopyChoosesTheBlendAndRefusesIndexedTargets) {
  Page* src = vk::CreatePage(2, 2, 24, false);
  Page* dst = vk::CreatePage(2, 2, 24, false);
  FillPage(src, 0xFFFFFF);
  FillPage(dst, 0x000000);
  vk::GrpExtCopy(src->handle, 0, 0, 2, 2, dst->handle, 0, 0, 255);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0u);  // 255: unchanged
  vk::GrpExtCopy(src->handle, 0, 0, 2, 2, dst->handle, 0, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0xFFFFFFu);
  Page* grey = vk::CreatePage(2, 2, 8, false);
  vk::GrpExtCopy(src->handle, 0, 0, 2, 2, grey->handle, 0, 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kExtcopyDstIndexed);
  // A refused copy must leave the target's pixels as they were.
  EXPECT_EQ(vk::PageRow(grey, 0)[0], 0);
  // With an alpha page the source mask is used.
  Page* masked = vk::CreatePageWithAlpha(2, 1, 24, false);
  FillPage(masked, 0xFFFFFF);
  // Alpha counts transparency: pixel 0 keeps the initial 0 and is drawn in full, while pixel 1 at
  // 255 lets the target show.
  vk::PageRow(masked->alpha, 0)[1] = 255;
  FillPage(dst, 0);
  vk::GrpExtCopy(masked->handle, 0, 0, 2, 1, dst->handle, 0, 0, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(dst, 1, 0), 0u);
}

TEST_F(OpsTest, AlphaTablesAndTheirChecks) {
  std::vector<int32_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = 255 - i;
  table[3] = 999;  // clamped to 255
  Page* src_alpha = vk::CreatePage(4, 3, 8, false);
  // The sizes differ on purpose: 4 by 3 and 3 by 5 share only a 3 by 3 area.
  Page* dst_alpha = vk::CreatePage(3, 5, 8, false);
  vk::PageRow(src_alpha, 0)[0] = 10;
  vk::PageRow(src_alpha, 1)[1] = 3;
  vk::MakeAlfaTable(src_alpha->handle, dst_alpha->handle, table.data(), 256);
  // Entry 10 of the table is 255 - 10 = 245. Row 4 below stays 0, although a source value of 0
  // would have been mapped to 255, which shows that it was not written.
  EXPECT_EQ(vk::PageRow(dst_alpha, 0)[0], 245);
  EXPECT_EQ(vk::PageRow(dst_alpha, 1)[1], 255);
  EXPECT_EQ(vk::PageRow(dst_alpha, 4)[0], 0);  // outside the common area
  // The table must have an entry for each of the 256 alpha values, so a count of 255 is refused
  // with a report.
  vk::MakeAlfaTable(src_alpha->handle, dst_alpha->handle, table.data(), 255);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kMakeTableShort);

  // Tabled copy: the table turns the base's values into transparency.
  Page* src = vk::CreatePage(2, 1, 24, false);
  Page* dst = vk::CreatePage(2, 1, 24, false);
  FillPage(src, 0xFFFFFF);
  Page* base = vk::CreatePage(2, 1, 8, false);
  vk::PageRow(base, 0)[0] = 0;    // table: 255, transparent
  vk::PageRow(base, 0)[1] = 255;  // table: 0, opaque
  vk::GrpAlfaTabledCopy(src->handle, 0, 0, 2, 1, dst->handle, 0, 0, base->handle, table.data(),
                        256);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0u);
  EXPECT_EQ(PixelAt(dst, 1, 0), 0xFFFFFFu);
  // A base smaller than the source rectangle limits the copy.
  Page* small = vk::CreatePage(1, 1, 8, false);
  // Base value 255 maps to transparency 0, so the only pixel the base covers is drawn. Pixel 1 has
  // no base value and must stay black.
  vk::PageRow(small, 0)[0] = 255;
  FillPage(dst, 0);
  vk::GrpAlfaTabledCopy(src->handle, 0, 0, 2, 1, dst->handle, 0, 0, small->handle, table.data(),
                        256);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(dst, 1, 0), 0u);
  // The base supplies one table index per pixel, so a 24-bit page is refused in this role.
  Page* full_base = vk::CreatePage(2, 1, 24, false);
  vk::GrpAlfaTabledCopy(src->handle, 0, 0, 2, 1, dst->handle, 0, 0, full_base->handle, table.data(),
                        256);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kTabledBaseDepth);
}

// Red sits in the low byte. 256 wraps to 0 and -1 to 255, and neither may spill into the
// neighbouring channel.
TEST_F(OpsTest, RgbTakesEachChannelModulo256) {
  EXPECT_EQ(vk::Rgb(255, 0, 0), 0x0000FFu);
  EXPECT_EQ(vk::Rgb(256, 0, 0), 0u);
  EXPECT_EQ(vk::Rgb(1, 2, 3), 0x030201u);
  EXPECT_EQ(vk::Rgb(-1, 0, 0), 0xFFu);
}

}  // namespace
}  // namespace vktest
