// The compositor on an 800 x 600 screen: 20 sprites with alpha pages over a
// background, one of them moving per frame, and a full-screen redraw; next
// to them a plain memcpy of the same page and the bare masked blend, in the
// same run, so that the blend's speed can be read against memory bandwidth.
//
// Counters: "MPix/s" counts destination pixels written per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/compositor/compositor_scene.h"
#include "engine/graphics/blend_rows.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/page.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/timeline.h"

namespace {

using namespace bench;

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

// The bare masked blend of a whole page, for each kind of mask.
void BM_MaskedBlendPage(benchmark::State& state) {
  const BlendPages pages = BuildBlendPages(static_cast<MaskKind>(state.range(0)));
  vk::Page *src = pages.src, *dst = pages.dst;
  for (auto _ : state) {
    vk::MaskedCopy(src, src->alpha, vk::ClipRect{0, 0, kWidth, kHeight}, dst, 0, 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MaskedBlendPage)->ArgName("mask")->Arg(kGradient)->Arg(kNoise)->Arg(kNoiseBlendOnly);

// The rows of the same noisy page through each instruction set's loop, the
// plain reference included.
void BM_MaskedRowsByIsa(benchmark::State& state) {
  const auto isa = static_cast<vk::BlendIsa>(state.range(0));
  if (isa > vk::BlendRowsIsa()) {
    state.SkipWithError("not on this processor");
    return;
  }
  const BlendPages pages = BuildBlendPages(kNoise);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      vk::MaskedRow24With(isa, vk::PageRow(pages.src, y), vk::PageRow(pages.src->alpha, y),
                          vk::PageRow(pages.dst, y), kWidth, 0);
    }
    benchmark::ClobberMemory();
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MaskedRowsByIsa)
    ->ArgName("isa")
    ->Arg(static_cast<int>(vk::BlendIsa::kScalar))
    ->Arg(static_cast<int>(vk::BlendIsa::kSse2))
    ->Arg(static_cast<int>(vk::BlendIsa::kSsse3));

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
