// Sprites: a rectangle of a source page shown at a position on a
// destination page, with transparency, stacking order and timelines.
//
// Sprites never draw themselves when they change: they mark what changed and
// the compositor redraws the affected cells of their destination pages on its
// next frame step. The sprite list runs from head (drawn last, on top) to
// tail (drawn first).
#pragma once

#include <cstdint>

#include "engine/graphics/page.h"

namespace vk {

// One step of an integer timeline table (cell or transparency).
struct TimelineEntry {
  int32_t value;
  int32_t duration;  // ms; -1 stops the timeline at this entry
};
struct ScaleEntry {
  float value;
  int32_t duration;
};

inline constexpr int kAnimationEntries = 65;
inline constexpr int kFadeEntries = 32;

// The stepping fields shared by the animation, transparency and scale
// timelines.
struct TimelineState {
  int32_t state;  // 0 none, 1 first pass, 2 looping
  uint32_t step_start;
  int32_t step_duration;
  int32_t index;
  int32_t count;
  int32_t catch_up;
};

struct IntTimeline {
  TimelineState s;
  int32_t previous;
};
struct ScaleTimeline {
  TimelineState s;
  float current;
  float previous;
  ScaleEntry table[kFadeEntries];
};

struct Sprite {
  uint32_t handle;
  // source
  Page* source;
  int32_t src_x, src_y;  // top-left of the current cell
  int32_t width, height;
  // placement
  Page* dest;
  int32_t x, y;  // top-left, or the centre for transformed sprites
  int32_t owns_source;
  int32_t base_x, base_y;  // source position given at creation
  // look
  int32_t transparency;  // 0 opaque .. 254, 255 = not drawn
  uint32_t group;        // handle of the sprite heading its priority group
  int32_t hide_depth;    // 0 = shown
  int32_t marked;
  // move
  int32_t move_state;  // 0 none, 1 moving, 2 arrived
  uint32_t move_start;
  int32_t move_duration;
  int32_t move_from_x, move_from_y, move_dx, move_dy;
  // cell animation and transparency fade
  IntTimeline anim;
  TimelineEntry anim_table[kAnimationEntries];
  IntTimeline fade;
  TimelineEntry fade_table[kFadeEntries];
  // transform
  int32_t transformed;
  Page* tpage;           // rendered transformed page or nullptr
  int32_t render_valid;  // 0 = must be rendered again
  uint32_t render_time;
  int32_t tw, th, tx, ty;  // transformed page size and position
  // rotation
  int32_t rot_state;  // 0 none, 1 once, 2 continuous
  double angle, rot_from, rot_to;
  uint32_t rot_start;
  int32_t rot_duration;
  // scale fades
  ScaleTimeline xscale, yscale;
  // life
  int32_t resident;
  Sprite* prev;
  Sprite* next;
};

// Position of a sprite never moved: off every page.
inline constexpr int32_t kSpriteParkedPosition = 100000;

// Makes a sprite over `rect` of `source` drawing into `dest` and puts it at
// the head of the list. Sizes below 1 become 1 (callers report).
Sprite* CreateSprite(Page* source, ClipRect rect, Page* dest, bool transformed);
// Marks the area dirty and frees the sprite with its transformed page (and
// its source page when it owns it). A resident sprite is kept. Returns true
// when freed.
bool ReleaseSprite(Sprite* sprite);

Sprite* FindSprite(uint32_t handle);
Sprite* SpriteListHead();
Sprite* SpriteListTail();
uint32_t LiveSpriteCount();

// Whether a live sprite uses the page as source (or its alpha page), as
// destination, or as transformed page.
bool PageIsSpriteSource(const Page* page);
bool PageIsSpriteDestination(const Page* page);
bool PageUsedBySprites(const Page* page);

// Marks the sprite's current area on its destination dirty.
void MarkSpriteDirty(Sprite* sprite);

// Stacking. `ref` may be nullptr (to the bottom or the top).
void SpritePriorityLow(Sprite* sprite, Sprite* ref);
void SpritePriorityHigh(Sprite* sprite, Sprite* ref);
void SpritePriorityLowSingle(Sprite* sprite, Sprite* ref);
void SpritePriorityHighSingle(Sprite* sprite, Sprite* ref);

void SpritePushAll();
void SpritePopAll();

// Draws the sprite once into `target` with its top-left (transformed page's
// top-left for transformed sprites) at (x, y).
void SpritePasteAt(Sprite* sprite, Page* target, int32_t x, int32_t y);
// sprite_paste with two or three parameters: steps the move first and uses
// the current position.
void SpritePaste(Sprite* sprite, Page* target, uint32_t now);

// Selects cell n of the sprite's sheet (-2 = the base position). Returns
// true when the source rectangle moved.
bool SelectSpriteCell(Sprite* sprite, int32_t cell);

void MarkAllSpritesResident();
// The graphics reset of the sprites (stops timelines, parks sprites, frees
// non-resident ones), followed by the page reset.
void ResetSprites();
// Process exit: frees every sprite regardless of the resident flag.
void ReleaseAllSprites();

}  // namespace vk
