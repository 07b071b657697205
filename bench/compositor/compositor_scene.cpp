/*
 * Builds the pages and sprites that the compositor benchmarks draw. Each of the two builders first
 * releases all sprites and pages, so a new set ends the one before it, and pointers from an older
 * Scene or BlendPages must not be used again. BuildScene closes with one frame step at time 0, so
 * callers begin with a drawn screen and run their own clock from 1.
 */
#include "bench/compositor/compositor_scene.h"

#include "engine/graphics/compositor.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/timeline.h"

namespace bench {
namespace {

vk::Page* Disc(uint32_t colour) {
  vk::Page* p = vk::CreatePageWithAlpha(kSpriteSize, kSpriteSize, 24, false);
  vk::BoxFill(p->handle, 0, 0, kSpriteSize, kSpriteSize, colour);
  const int32_t c = kSpriteSize / 2;
  for (int32_t y = 0; y < kSpriteSize; ++y) {
    for (int32_t x = 0; x < kSpriteSize; ++x) {
      const int32_t d2 = (x - c) * (x - c) + (y - c) * (y - c);
      // Grows with the squared distance, from 0 at the centre to 255 at 64 pixels and beyond: 32
      // pixels out it is 1024 * 255 / 4096 = 63.
      vk::PageRow(p->alpha, y)[x] = d2 >= c * c ? 255 : static_cast<uint8_t>(d2 * 255 / (c * c));
    }
  }
  return p;
}

uint8_t MaskValue(MaskKind kind, int32_t x, int32_t y, uint32_t* seed) {
  if (kind == kGradient) return static_cast<uint8_t>(x + y);
  *seed = *seed * 1664525u + 1013904223u;  // a fixed sequence: runs compare
  // The top byte, because the low bits of such a sequence repeat after a few steps.
  const auto r = static_cast<uint8_t>(*seed >> 24);
  // Stays within 2 to 253: r = 255 gives 2 + 3 = 5.
  return kind == kNoise ? r : static_cast<uint8_t>(2 + r % 252);
}

}  // namespace

Scene BuildScene() {
  vk::ReleaseAllSprites();
  vk::ReleaseAllPages();
  Scene scene;
  scene.screen = vk::CreatePage(kWidth, kHeight, 24, true);
  vk::SetFrontBuffer(scene.screen);
  vk::Page* bg = vk::CreatePage(kWidth, kHeight, 24, false);
  for (int32_t y = 0; y < kHeight; ++y) vk::BoxFill(bg->handle, 0, y, kWidth, 1, y * 0x010101u / 3);
  vk::Sprite* back = vk::CreateSprite(bg, vk::ClipRect{0, 0, kWidth, kHeight}, scene.screen, false);
  vk::SpriteMove(back, 0, 0, 0, 0);
  for (int i = 0; i < kSprites; ++i) {
    vk::Page* disc = Disc(0x102030u * static_cast<uint32_t>(i + 1));
    vk::Sprite* s =
        vk::CreateSprite(disc, vk::ClipRect{0, 0, kSpriteSize, kSpriteSize}, scene.screen, false);
    // Five columns and four rows, all on the screen: the last sprite sits at (620, 440) and ends
    // at (748, 568).
    vk::SpriteMove(s, (i % 5) * 150 + 20, (i / 5) * 140 + 20, 0, 0);
    scene.sprites.push_back(s);
  }
  vk::FrameStep(0);
  return scene;
}

BlendPages BuildBlendPages(MaskKind kind) {
  vk::ReleaseAllSprites();
  vk::ReleaseAllPages();
  BlendPages pages{vk::CreatePageWithAlpha(kWidth, kHeight, 24, false),
                   vk::CreatePage(kWidth, kHeight, 24, false)};
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = vk::PageRow(pages.src->alpha, y);
    for (int32_t x = 0; x < kWidth; ++x) row[x] = MaskValue(kind, x, y, &seed);
  }
  return pages;
}

}  // namespace bench
