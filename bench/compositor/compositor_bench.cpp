// The compositor on an 800 x 600 screen: 20 sprites with alpha pages over a
// background, one of them moving per frame, and a full-screen redraw; next
// to them a plain memcpy of the same page and the bare masked blend, in the
// same run, so that the blend's speed can be read against memory bandwidth.
//
// Counters: "MPix/s" counts destination pixels written per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/page.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/timeline.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600, kSprites = 20, kSpriteSize = 128;

struct Scene {
  vk::Page* screen;
  std::vector<vk::Sprite*> sprites;
};

// Soft-edged discs: every alpha class of the blend occurs.
vk::Page* Disc(uint32_t colour) {
  vk::Page* p = vk::CreatePageWithAlpha(kSpriteSize, kSpriteSize, 24, false);
  vk::BoxFill(p->handle, 0, 0, kSpriteSize, kSpriteSize, colour);
  const int32_t c = kSpriteSize / 2;
  for (int32_t y = 0; y < kSpriteSize; ++y) {
    for (int32_t x = 0; x < kSpriteSize; ++x) {
      const int32_t d2 = (x - c) * (x - c) + (y - c) * (y - c);
      vk::PageRow(p->alpha, y)[x] = d2 >= c * c ? 255 : static_cast<uint8_t>(d2 * 255 / (c * c));
    }
  }
  return p;
}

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
    vk::SpriteMove(s, (i % 5) * 150 + 20, (i / 5) * 140 + 20, 0, 0);
    scene.sprites.push_back(s);
  }
  vk::FrameStep(0);
  return scene;
}

void BM_MemcpyPage(benchmark::State& state) {
  std::vector<uint8_t> from(static_cast<size_t>(vk::PageStride(kWidth, 24)) * kHeight, 7);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyPage);

// The bare masked blend of a whole page through an alpha page. Mask kinds:
// a gradient whose runs cover every class (skip, copy, blend); noise over all
// 256 values, where no run of pixels shares a class; noise within the blend
// range only, where every pixel takes the full arithmetic.
enum MaskKind { kGradient, kNoise, kNoiseBlendOnly };

uint8_t MaskValue(MaskKind kind, int32_t x, int32_t y, uint32_t* seed) {
  if (kind == kGradient) return static_cast<uint8_t>(x + y);
  *seed = *seed * 1664525u + 1013904223u;  // fixed sequence: runs compare
  const auto r = static_cast<uint8_t>(*seed >> 24);
  return kind == kNoise ? r : static_cast<uint8_t>(2 + r % 252);
}

void BM_MaskedBlendPage(benchmark::State& state) {
  const auto kind = static_cast<MaskKind>(state.range(0));
  vk::ReleaseAllSprites();
  vk::ReleaseAllPages();
  vk::Page* src = vk::CreatePageWithAlpha(kWidth, kHeight, 24, false);
  vk::Page* dst = vk::CreatePage(kWidth, kHeight, 24, false);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x)
      vk::PageRow(src->alpha, y)[x] = MaskValue(kind, x, y, &seed);
  }
  for (auto _ : state) {
    vk::MaskedCopy(src, src->alpha, vk::ClipRect{0, 0, kWidth, kHeight}, dst, 0, 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MaskedBlendPage)->ArgName("mask")->Arg(kGradient)->Arg(kNoise)->Arg(kNoiseBlendOnly);

// One sprite moves per frame: the dirty cells under its old and new place
// are redrawn.
void BM_FrameStepOneSpriteMoving(benchmark::State& state) {
  Scene scene = BuildScene();
  uint32_t now = 1;
  int frame = 0;
  for (auto _ : state) {
    vk::Sprite* s = scene.sprites[static_cast<size_t>(frame % kSprites)];
    vk::SpriteMove(s, s->x + ((frame / kSprites) % 2 ? -3 : 3), s->y, 0, now);
    vk::FrameStep(now);
    ++now;
    ++frame;
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameStepOneSpriteMoving);

// Everything is redrawn: background plus 20 blended sprites over the whole
// screen.
void BM_FrameStepFullRedraw(benchmark::State& state) {
  Scene scene = BuildScene();
  uint32_t now = 1;
  for (auto _ : state) {
    vk::MarkPageDirty(scene.screen);
    vk::FrameStep(now++);
  }
  const double pixels = double(kWidth) * kHeight + double(kSprites) * kSpriteSize * kSpriteSize;
  state.counters["MPix/s"] =
      benchmark::Counter(pixels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameStepFullRedraw);

}  // namespace

BENCHMARK_MAIN();
