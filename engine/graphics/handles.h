// The one handle space of pages and sprites.
//
// Scripts hold pages and sprites as non-zero 32-bit integers. Both kinds draw
// from a single counter, so an integer is never at the same time a live page
// and a live sprite; a handle is not handed out again while anything live
// still has it (the counter skips 0 and values in use when it wraps).
#pragma once

#include <cstdint>

namespace vk {

struct Page;
struct Sprite;

// Takes a fresh handle and records what it names.
uint32_t AcquirePageHandle(Page* page);
uint32_t AcquireSpriteHandle(Sprite* sprite);
// Forgets a handle (the record is being freed).
void ReleaseGraphicsHandle(uint32_t handle);

// The live page or sprite of a handle, or nullptr (also for 0 and for a
// handle of the other kind).
Page* PageOfHandle(uint32_t handle);
Sprite* SpriteOfHandle(uint32_t handle);

// For tests: makes the counter continue at `next` (to exercise wrapping).
void SetNextHandleForTest(uint32_t next);

}  // namespace vk
