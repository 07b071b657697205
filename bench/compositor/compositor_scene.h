// The benchmark scenes of the compositor, shared by the timed benchmark and
// the fixed-work driver that instruction counts are taken from.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/page.h"
#include "engine/graphics/sprite.h"

namespace bench {

constexpr int32_t kWidth = 800, kHeight = 600, kSprites = 20, kSpriteSize = 128;

// An 800 x 600 screen page with an alpha page, a background sprite and 20
// soft-edged disc sprites (every alpha class of the blend occurs), drawn once.
struct Scene {
  vk::Page* screen;
  std::vector<vk::Sprite*> sprites;
};
Scene BuildScene();

// Alpha pages for the bare masked blend: a gradient whose runs cover every
// class (leave, take, blend); noise over all 256 values, where neighbouring
// pixels rarely share a class; noise within the blend range only, where
// every pixel takes the full arithmetic.
enum MaskKind { kGradient, kNoise, kNoiseBlendOnly };

// A full-page source with an alpha page of the given kind, and a
// destination page without one.
struct BlendPages {
  vk::Page* src;
  vk::Page* dst;
};
BlendPages BuildBlendPages(MaskKind kind);

}  // namespace bench
