// Stretched, rotated and mosaic copies, and transformed sprites.
#include "engine/graphics/transform.h"

#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/timeline.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

using vk::Page;

class TransformTest : public GraphicsTest {};

TEST_F(TransformTest, StretchDoublesAndHalves) {
  Page* src = vk::CreatePage(2, 2, 24, false);
  SetPixel(src, 0, 0, 0x000001);
  SetPixel(src, 1, 0, 0x000002);
  SetPixel(src, 0, 1, 0x000003);
  SetPixel(src, 1, 1, 0x000004);
  Page* dst = vk::CreatePage(4, 4, 24, false);
  vk::GrpModCopy(src->handle, vk::ClipRect{0, 0, 2, 2}, dst->handle, vk::ClipRect{0, 0, 4, 4});
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(PixelAt(dst, x, y), PixelAt(src, x / 2, y / 2)) << x << "," << y;
    }
  }
  Page* back = vk::CreatePage(2, 2, 24, false);
  vk::GrpModCopy(dst->handle, vk::ClipRect{0, 0, 4, 4}, back->handle, vk::ClipRect{0, 0, 2, 2});
  // Shrinking takes every second pixel, starting with the first below half.
  EXPECT_EQ(PixelAt(back, 0, 0), 0x000001u);
  EXPECT_EQ(PixelAt(back, 1, 1), 0x000004u);
}

TEST_F(TransformTest, StretchClipsBothSidesInProportion) {
  Page* src = GradientPage(10, 10);
  Page* dst = vk::CreatePage(20, 20, 24, false);
  // Source hanging off the left: the destination moves by (-sx) * dw / sw.
  vk::GrpModCopy(src->handle, vk::ClipRect{-5, 0, 10, 10}, dst->handle, vk::ClipRect{0, 0, 20, 20});
  EXPECT_EQ(PixelAt(dst, 9, 0), 0u);
  EXPECT_EQ(PixelAt(dst, 10, 0), PixelAt(src, 0, 0));
  EXPECT_EQ(PixelAt(dst, 19, 19), PixelAt(src, 4, 9));
  // Destination hanging off the top: the source moves in proportion.
  Page* dst2 = vk::CreatePage(20, 20, 24, false);
  vk::GrpModCopy(src->handle, vk::ClipRect{0, 0, 10, 10}, dst2->handle,
                 vk::ClipRect{0, -10, 20, 20});
  EXPECT_EQ(PixelAt(dst2, 0, 0), PixelAt(src, 0, 5));
  // Sizes of 0 from a script draw nothing instead of dividing by zero.
  for (vk::ClipRect bad : {vk::ClipRect{0, 0, 0, 10}, vk::ClipRect{0, 0, 10, -1}}) {
    vk::ClearGraphicsReports();
    vk::GrpModCopy(src->handle, bad, dst->handle, vk::ClipRect{0, 0, 5, 5});
    EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kModcopyBadSize);
    vk::GrpModCopy(src->handle, vk::ClipRect{0, 0, 5, 5}, dst->handle, bad);
    EXPECT_EQ(vk::GraphicsReportCount(), 2u);
  }
  // Far off-page rectangles are refused without overflow.
  vk::GrpModCopy(src->handle, vk::ClipRect{INT32_MIN, 0, INT32_MAX, 10}, dst->handle,
                 vk::ClipRect{INT32_MAX - 1, 0, INT32_MAX, 20});
}

TEST_F(TransformTest, WholeTurnIsAStraightCentredCopy) {
  Page* src = GradientPage(10, 6);
  Page* dst = vk::CreatePageWithAlpha(30, 30, 24, false);
  FillAlpha(dst->alpha, 200);
  vk::RotatedCopy(src, vk::ClipRect{0, 0, 10, 6}, dst, vk::ClipRect{0, 0, 30, 30}, 360.0, 1.0, 1.0);
  // (dw - sw + 1) / 2 = 10, (dh - sh + 1) / 2 = 12
  EXPECT_EQ(PixelAt(dst, 10, 12), PixelAt(src, 0, 0));
  EXPECT_EQ(PixelAt(dst, 19, 17), PixelAt(src, 9, 5));
  EXPECT_EQ(PixelAt(dst, 9, 12), 0u);
  EXPECT_EQ(vk::PageRow(dst->alpha, 12)[10], 0);  // opaque where copied
  EXPECT_EQ(vk::PageRow(dst->alpha, 11)[10], 200);
}

TEST_F(TransformTest, QuarterTurnCoversTheTurnedArea) {
  // A 100 x 50 source into a 200 x 200 rectangle at 90 degrees covers about
  // 50 x 100 around the centre; the rest keeps its colour.
  Page* src = vk::CreatePage(100, 50, 24, false);
  FillPage(src, 0x00FF00);
  SetPixel(src, 0, 0, 0x0000FF);  // top-left corner
  Page* dst = vk::CreatePage(200, 200, 24, false);
  FillPage(dst, 0x808080);
  vk::GrpModifyCopy(src->handle, vk::ClipRect{0, 0, 100, 50}, dst->handle,
                    vk::ClipRect{0, 0, 200, 200}, 90.0, 1.0, 1.0);
  int32_t min_x = 200, max_x = -1, min_y = 200, max_y = -1;
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 200; ++x) {
      if (PixelAt(dst, x, y) == 0x808080u) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  EXPECT_NEAR(max_x - min_x + 1, 50, 1);
  EXPECT_NEAR(max_y - min_y + 1, 100, 1);
  EXPECT_NEAR((min_x + max_x) / 2, 100, 2);
  EXPECT_NEAR((min_y + max_y) / 2, 100, 2);
  // Clockwise: the source's top-left corner ends at the top-right.
  EXPECT_EQ(PixelAt(dst, max_x, min_y), 0x0000FFu);
}

TEST_F(TransformTest, TinyScalesAndDepthMismatchDrawNothing) {
  Page* src = GradientPage(8, 8);
  Page* dst = vk::CreatePage(8, 8, 24, false);
  vk::RotatedCopy(src, vk::ClipRect{0, 0, 8, 8}, dst, vk::ClipRect{0, 0, 8, 8}, 10.0, 0.002, 1.0);
  EXPECT_TRUE(RectIs(dst, 0, 0, 8, 8, 0));
  Page* grey = vk::CreatePage(8, 8, 8, false);
  vk::RotatedCopy(src, vk::ClipRect{0, 0, 8, 8}, grey, vk::ClipRect{0, 0, 8, 8}, 10.0, 1.0, 1.0);
  EXPECT_EQ(vk::PageRow(grey, 4)[4], 0);
}

TEST_F(TransformTest, RotatedSpriteWithAndWithoutAlpha) {
  for (bool with_alpha : {false, true}) {
    Page* screen = vk::CreatePage(64, 48, 24, true);
    FillPage(screen, 0xFFFFFF);
    vk::SetFrontBuffer(screen);
    Page* picture =
        with_alpha ? vk::CreatePageWithAlpha(20, 10, 24, false) : vk::CreatePage(20, 10, 24, false);
    FillPage(picture, 0x0000FF);
    vk::Sprite* s = vk::CreateSprite(picture, vk::ClipRect{0, 0, 20, 10}, screen, true);
    vk::SpriteMove(s, 32, 24, 0, 0);
    vk::SpriteRotate(s, 45.0, 0, false, 0);
    vk::FrameStep(1);
    ASSERT_NE(s->tpage, nullptr);
    // r = sqrt(10^2 + 5^2) = 11.18, C = 12: a 24 x 24 square around (32, 24).
    EXPECT_EQ(s->tw, 24);
    EXPECT_EQ(s->tx, 20);
    EXPECT_EQ(PixelAt(screen, 32, 24), 0x0000FFu);
    // A corner of the square lies outside the turned picture: black without
    // alpha, the page underneath with it.
    EXPECT_EQ(PixelAt(screen, 21, 25), with_alpha ? 0xFFFFFFu : 0u) << with_alpha;
    EXPECT_EQ(PixelAt(screen, 10, 10), 0xFFFFFFu);
    vk::ReleaseSprite(s);
    vk::SetFrontBuffer(nullptr);
  }
}

TEST_F(TransformTest, MosaicCellOneIsIdentityAndCellsAreUniform) {
  Page* src = GradientPage(20, 12);
  Page* dst = vk::CreatePage(20, 12, 24, false);
  vk::MakeMosaic(src->handle, 0, 0, 20, 12, dst->handle, 0, 0, 1);
  for (int32_t y = 0; y < 12; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(PixelAt(dst, x, y), PixelAt(src, x, y));
  }
  // Cell 0 counts as 1.
  vk::MakeMosaic(src->handle, 0, 0, 20, 12, dst->handle, 0, 0, 0);
  EXPECT_EQ(PixelAt(dst, 7, 7), PixelAt(src, 7, 7));
  // Cells of 8 start at X + (W mod 8) / 2 - 8 = -6: columns -6, 2, 10, 18.
  vk::MakeMosaic(src->handle, 0, 0, 20, 12, dst->handle, 0, 0, 8);
  EXPECT_TRUE(RectIs(dst, 2, 2, 8, 8, PixelAt(dst, 2, 2)));
  EXPECT_TRUE(RectIs(dst, 0, 0, 2, 2, PixelAt(dst, 0, 0)));
  Page* grey = vk::CreatePage(4, 4, 8, false);
  vk::MakeMosaic(grey->handle, 0, 0, 4, 4, dst->handle, 0, 0, 2);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kMosaicIndexed);
}

}  // namespace
}  // namespace vktest
