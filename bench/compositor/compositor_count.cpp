// A fixed amount of compositor work for instruction counts, which stay
// stable on a shared machine where times do not:
//
//   valgrind --tool=callgrind --toggle-collect='vk::MaskedCopy*'
//       bench_compositor_count blend-noise
//
// (one command line); divide the count by the runs and pixels printed. Cases: blend-gradient,
// blend-noise, blend-noise-blend-only (the bare masked blend of a page),
// full-redraw (the whole scene redrawn).
#include <cstdio>
#include <cstring>

#include "bench/compositor/compositor_scene.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"

namespace {

constexpr int kRuns = 10;

void CountBlend(bench::MaskKind kind) {
  const bench::BlendPages pages = bench::BuildBlendPages(kind);
  for (int i = 0; i < kRuns; ++i) {
    vk::MaskedCopy(pages.src, pages.src->alpha, vk::ClipRect{0, 0, bench::kWidth, bench::kHeight},
                   pages.dst, 0, 0, 0);
  }
  std::printf("%d runs of %d pixels\n", kRuns, bench::kWidth * bench::kHeight);
}

void CountFullRedraw() {
  const bench::Scene scene = bench::BuildScene();
  for (int i = 0; i < kRuns; ++i) {
    vk::MarkPageDirty(scene.screen);
    vk::FrameStep(static_cast<uint32_t>(i + 1));
  }
  std::printf("%d frames of %d + %d x %d pixels\n", kRuns, bench::kWidth * bench::kHeight,
              bench::kSprites, bench::kSpriteSize * bench::kSpriteSize);
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "blend-gradient") == 0) {
    CountBlend(bench::kGradient);
  } else if (std::strcmp(what, "blend-noise") == 0) {
    CountBlend(bench::kNoise);
  } else if (std::strcmp(what, "blend-noise-blend-only") == 0) {
    CountBlend(bench::kNoiseBlendOnly);
  } else if (std::strcmp(what, "full-redraw") == 0) {
    CountFullRedraw();
  } else {
    std::fprintf(stderr,
                 "usage: bench_compositor_count blend-gradient|blend-noise|"
                 "blend-noise-blend-only|full-redraw\n");
    return 2;
  }
  return 0;
}
