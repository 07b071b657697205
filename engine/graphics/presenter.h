// Internal seam between the compositor and the presenter, and test hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/page.h"
#include "platform/platform.h"

namespace vk {

// The front buffer's pixels become the image the window shows (nullptr: no
// source; the window is painted white). Resets the shake offsets and
// invalidates the whole window.
void SetPresenterSource(Page* page);

// The window the presenter paints into, or nullptr.
plat::Window* PresenterWindow();
// Paints now when an invalidation is still waiting for its M_PAINT (before
// a capture reads the window image).
void FlushPendingPaint();

// Shake offsets as set by SetShake.
int32_t ShakeX();
int32_t ShakeY();
bool ShakeOn();

// Test hook: while recording, every window rectangle the presenter
// invalidates is kept; Take returns them and clears the list.
void RecordWindowInvalidations(bool on);
std::vector<plat::PaintRect> TakeWindowInvalidations();

// Selects the whole-image paint path (normally taken from the system on the
// first source); tests use both.
void SetWholeImagePaint(bool whole);

}  // namespace vk
