// Sprite timelines: moves, cell animation, transparency fades, rotation and
// the two scale fades. Definitions start a timeline; the compositor's frame
// step advances every timeline once per frame against the engine clock and
// marks what changed.
#pragma once

#include <cstdint>

#include "engine/graphics/sprite.h"

namespace vk {

// --- Definitions. `values` holds the parameters after the sprite (value,
// time, value, time, ... [, final value]). Definitions that do not fit their
// table return false and leave the timeline as it was (the caller reports).
void SpriteMove(Sprite* s, int32_t x, int32_t y, int32_t time, uint32_t now);
bool SpriteIsMoving(const Sprite* s);
int32_t SpritePosX(const Sprite* s);
int32_t SpritePosY(const Sprite* s);

bool SpriteAnimateDefine(Sprite* s, const int32_t* values, int32_t count, uint32_t now);
bool SpriteAnimateAdd(Sprite* s, const int32_t* values, int32_t count, uint32_t now);
bool SpriteAnimateDefineAbs(Sprite* s, const int32_t* values, int32_t count, uint32_t now);
void SpriteAnimateStop(Sprite* s);

bool SpriteAlfaDefine(Sprite* s, const int32_t* values, int32_t count, uint32_t now, bool abs);
void SpriteAlfaSet(Sprite* s, int32_t value, int32_t time, uint32_t now);
void SpriteTlSet(Sprite* s, int32_t value);

void SpriteRotate(Sprite* s, double angle, int32_t time, bool loop, uint32_t now);
// Scale values are reals; the durations travel as integers beside them.
bool SpriteScaleDefine(Sprite* s, bool x_axis, const float* values, const int32_t* times,
                       int32_t count, bool final_value, uint32_t now);
void SpriteScaleSet(Sprite* s, bool x_axis, float value, int32_t time, uint32_t now);

// --- Steps (frame step; sprite_paste steps the move).
void StepMove(Sprite* s, uint32_t now);
void StepAnimation(Sprite* s, uint32_t now);
void StepFade(Sprite* s, uint32_t now);
void StepRotation(Sprite* s, uint32_t now);
void StepScale(Sprite* s, ScaleTimeline* t, uint32_t now);

// Stops every timeline of the sprite (graphics reset).
void StopTimelines(Sprite* s);

}  // namespace vk
