// The dirty-cell compositor and the presenter.
//
// Every change to page pixels or sprites marks rectangles dirty in a grid of
// 160 x 40 cells per destination page. Once per frame the compositor steps
// all sprite timelines, renders transformed sprites and redraws only the
// marked cells, drawing the shown sprites from the tail of the list to its
// head. It then invalidates the matching window rectangles; the window
// shows the front buffer when the platform asks it to paint.
#pragma once

#include <cstdint>

#include "engine/graphics/page.h"

namespace plat {
struct Window;
}

namespace vk {

inline constexpr int32_t kCellWidth = 160;
inline constexpr int32_t kCellHeight = 40;

struct DirtyGrid {
  Page* page;
  int32_t references;  // sprites drawing into the page, +1 as front buffer
  int32_t dirty;
  int32_t columns;  // (width + 159) / 160
  int32_t rows;     // (height + 39) / 40
  uint8_t* cells;   // columns * rows, 1 = must be redrawn
  int32_t resident;
  DirtyGrid* prev;
  DirtyGrid* next;
};

// Grid references: a grid is made with one reference when the page has none.
void AddGridReference(Page* page);
void DropGridReference(Page* page);
// Called when a page is freed: its grid loses the page and is freed.
void ForgetGridOfPage(Page* page);
DirtyGrid* FirstGrid();
uint32_t LiveGridCount();
// Frees unreferenced grids that are not resident.
void FreeUnusedGrids();
void MarkAllGridsResident();
void ReleaseAllGrids();

// Marks a rectangle of a page dirty: in the page's own grid, and in the
// grids of the sprites that show the page. Nothing while the invalidation
// counter is above 0.
void MarkDirty(Page* page, ClipRect rect);
void MarkPageDirty(Page* page);

// The invalidation counter: while above 0 nothing is marked and no frame
// step runs.
void InvalidateDisable();
void InvalidateEnable();
int32_t InvalidationCounter();
void SetInvalidationCounter(int32_t value);

// Configuration taken from the env file by the start-up code.
struct CompositorConfig {
  int32_t max_fps;        // MAX_FPS, limited to 1..1000
  int32_t screen_width;   // configured screen size; transformed sprite
  int32_t screen_height;  // pages end at it
};
void ConfigureCompositor(const CompositorConfig& config);
CompositorConfig CurrentCompositorConfig();

// Whether a frame step is due at `now` (engine clock); remembers the time of
// every yes.
bool FrameLimiter(uint32_t now, bool force);
// Resets the limiter (tests, engine restart).
void ResetFrameLimiter();

// One frame: timelines, transformed sprites, redraw of dirty cells, window
// invalidation, grid clean-up.
void FrameStep(uint32_t now);
// Whether a frame step now would change nothing: no sprite moves, animates,
// fades, rotates or scales, and no page waits to be drawn again.
bool CompositorAtRest();

// Makes `page` the front buffer (moves the grid reference, hands the pixels
// to the presenter, marks it all dirty). nullptr clears the designation.
// Returns the previous front buffer.
Page* SetFrontBuffer(Page* page);

// --- Presenter

// The window the presenter paints into (nullptr: none; invalidations are
// then dropped).
void SetPresenterWindow(plat::Window* window);
// The presenter's part of the window handler chain: paints on M_PAINT and
// keeps the focus-repaint timer. Sets *handled when it took the message.
inline constexpr uint32_t kFocusRepaintTimerId = 0x10000;
inline constexpr uint32_t kFocusRepaintMs = 500;
intptr_t PresenterHandleMessage(plat::Window* window, uint32_t id, uintptr_t wparam,
                                intptr_t lparam, bool* handled);
// Paints now, as on M_PAINT (the headless backend and tests).
void PresenterPaint();
// Runs first in every paint (the movie window is placed there).
void SetPaintPrologueHook(void (*hook)());

// Shake offsets (grp_home): the flag is on when either is non-zero; the
// whole window is invalidated.
void SetShake(int32_t x, int32_t y);
// Window invalidation of a rectangle of the front buffer, with shake and the
// vertical offset applied.
void InvalidateWindowRect(ClipRect rect);
void InvalidateWholeWindow();

// Vertical offset (display modes).
void VerticalOffsetEnable(bool enable);
void VerticalOffsetSetAmount(int32_t amount);
void VerticalOffsetShow(bool show);
int32_t VerticalOffset();
// Pointer hook: shows the offset when y < 4, hides it when y > 0.
void VerticalOffsetPointer(int32_t y);
// Called when a show or hide changes the offset, so that the window can be
// laid out again.
void SetVerticalOffsetLayoutHook(void (*hook)());

}  // namespace vk
