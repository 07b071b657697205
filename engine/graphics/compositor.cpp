/*
 * Keeps pages composed of sprites up to date by redrawing just the cells that changed. MarkDirty
 * turns a changed rectangle of a page into marks on that page's grid and on the grids of pages
 * where sprites show it. FrameStep then advances the sprites, renders transformed ones into pages
 * of their own and redraws the marked cells; those of the front buffer are passed on to the
 * window. The grid list, the invalidation counter, the configuration and the frame limiter live
 * together in g_comp.
 */
#include "engine/graphics/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/checked_alloc.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/presenter.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/timeline.h"
#include "engine/graphics/transform.h"

namespace vk {
namespace {

struct CompositorState {
  DirtyGrid* grids = nullptr;
  uint32_t grid_count = 0;
  // While this is above zero, MarkDirty drops its marks and FrameLimiter refuses frames.
  int32_t invalidation_counter = 0;
  // A screen size of 0 falls back to the front buffer's size.
  CompositorConfig config{1000, 0, 0};
  bool limiter_started = false;
  uint32_t last_frame = 0;
};

CompositorState g_comp;

// Rounds toward zero: -1 / 4 gives 0, where flooring would give -1.
int64_t FloorDivTrunc(int64_t a, int64_t b) {
  return a / b;
}  // C division

void MarkGridCells(DirtyGrid* grid, int64_t x, int64_t y, int64_t w, int64_t h) {
  const int64_t c0 = std::max<int64_t>(0, FloorDivTrunc(x, kCellWidth));
  const int64_t c1 = std::min<int64_t>(FloorDivTrunc(x + w - 1, kCellWidth), grid->columns - 1);
  const int64_t r0 = std::max<int64_t>(0, FloorDivTrunc(y, kCellHeight));
  const int64_t r1 = std::min<int64_t>(FloorDivTrunc(y + h - 1, kCellHeight), grid->rows - 1);
  // Set even when the clamped range is empty; RedrawGrid then finds no marked cell and just clears
  // the flag.
  grid->dirty = 1;
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) grid->cells[r * grid->columns + c] = 1;
  }
}

// Mends the list and clears the page's pointer before freeing, whatever the reference count says.
void FreeGrid(DirtyGrid* grid) {
  if (grid->prev != nullptr) grid->prev->next = grid->next;
  if (grid->next != nullptr) grid->next->prev = grid->prev;
  if (g_comp.grids == grid) g_comp.grids = grid->next;
  if (grid->page != nullptr) grid->page->grid = nullptr;
  --g_comp.grid_count;
  CheckedFree(grid->cells);
  CheckedFree(grid);
}

int32_t ScreenWidth() {
  if (g_comp.config.screen_width > 0) return g_comp.config.screen_width;
  return FrontBuffer() != nullptr ? FrontBuffer()->width : 0;
}
int32_t ScreenHeight() {
  if (g_comp.config.screen_height > 0) return g_comp.config.screen_height;
  return FrontBuffer() != nullptr ? FrontBuffer()->height : 0;
}

// Renders a transformed sprite into its own page (frame step 1).
void RenderTransformed(Sprite* s, uint32_t now) {
  // The old page is marked while tpage, tx and ty still describe it, because MarkDirty finds the
  // covered destination cells through them. Clearing the pointer first would leave the old image's
  // cells unmarked.
  if (s->tpage != nullptr) {
    Page* old = s->tpage;
    MarkPageDirty(old);
    s->tpage = nullptr;
    if (old->alpha != nullptr) ReleasePage(old->alpha, true);
    ReleasePage(old, true);
  }
  // Set before the early returns, so a sprite that comes out empty is not tried again each frame.
  s->render_valid = 1;
  s->render_time = now;
  const double hw = s->width / 2, hh = s->height / 2;
  // Half the diagonal bounds the image at any angle: 60 by 80 gives 50, so at scale 1 the half
  // side c below is 51 and the square measures 102.
  const double r = std::sqrt(hw * hw + hh * hh);
  // Scales come from scripts: a square beyond any page size draws nothing.
  double ry = r * s->yscale.current, rx = r * s->xscale.current;
  // This also keeps the conversions to int64_t below within range.
  if (!std::isfinite(rx) || !std::isfinite(ry) || rx > kPageMaxSide || ry > kPageMaxSide) {
    s->tw = s->th = 0;
    return;
  }
  // Negative scales give a square of size 0 or less on their own.
  rx = std::max(rx, -1.0);
  // A floor of -1 makes the sum below 0; with both axes negative the square is empty and no page
  // is created.
  ry = std::max(ry, -1.0);
  const int64_t c = std::max(static_cast<int64_t>(ry) + 1, static_cast<int64_t>(rx) + 1);
  int64_t px = s->x - c, py = s->y - c, ox = 0, oy = 0;
  // The square is centred on x, y. A part beyond the left or top edge is kept as a negative
  // offset, so the image holds its place: x 20 and c 51 give px -31, which becomes px 0 and ox
  // -31.
  if (px < 0) {
    ox = px;
    px = 0;
  }
  if (py < 0) {
    oy = py;
    py = 0;
  }
  int64_t pw = std::min<int64_t>(2 * c, ScreenWidth() - px);
  int64_t ph = std::min<int64_t>(2 * c, ScreenHeight() - py);
  s->tx = static_cast<int32_t>(px);
  s->ty = static_cast<int32_t>(py);
  s->tw = s->th = 0;
  if (pw <= 0 || ph <= 0 || !PageSizeAllowed(pw, ph)) return;
  Page* src = s->source;
  Page* page =
      CreatePage(static_cast<int32_t>(pw), static_cast<int32_t>(ph), src->indexed ? 8 : 24, false);
  if (src->indexed) std::memcpy(page->palette, src->palette, 256 * sizeof(PaletteEntry));
  if (src->alpha != nullptr) {
    Page* alpha = CreatePage(page->width, page->height, 8, false);
    // 255 is fully transparent, so corners of the square that the rotated image does not reach
    // stay unseen.
    std::memset(alpha->pixels, 255, static_cast<size_t>(alpha->stride) * alpha->height);
    AttachAlphaPage(page, alpha, true);
  }
  s->tpage = page;
  s->tw = page->width;
  s->th = page->height;
  const ClipRect square{static_cast<int32_t>(ox), static_cast<int32_t>(oy),
                        static_cast<int32_t>(2 * c), static_cast<int32_t>(2 * c)};
  RotatedCopy(src, ClipRect{s->src_x, s->src_y, s->width, s->height}, page, square, s->angle,
              s->xscale.current, s->yscale.current);
  // Relies on tpage, tx and ty set above, through which MarkDirty reaches the destination.
  MarkDirty(page, square);
}

bool SpriteShown(const Sprite* s) {
  return s->hide_depth == 0 && s->transparency != 255;
}

// Draws one sprite into one cell of its destination (frame step 2).
void DrawSpriteInCell(Sprite* s, const ClipRect& cell) {
  const Page* src;
  ClipRect from;
  int64_t at_x, at_y;
  if (s->transformed) {
    if (s->tpage == nullptr) return;
    src = s->tpage;
    from = ClipRect{0, 0, s->tw, s->th};
    at_x = s->tx;
    at_y = s->ty;
  } else {
    src = s->source;
    from = ClipRect{s->src_x, s->src_y, s->width, s->height};
    if (!ClipToPage(src, &from)) return;
    // Clipping may move the source origin, and the position follows: src_x -4 clipped to 0 puts
    // the image 4 pixels further right.
    at_x = static_cast<int64_t>(s->x) + (from.x - s->src_x);
    at_y = static_cast<int64_t>(s->y) + (from.y - s->src_y);
  }
  // Cut the placed rectangle to the cell, moving the source origin with it.
  int64_t x0 = std::max<int64_t>(at_x, cell.x), y0 = std::max<int64_t>(at_y, cell.y);
  int64_t x1 = std::min<int64_t>(at_x + from.w, static_cast<int64_t>(cell.x) + cell.w);
  int64_t y1 = std::min<int64_t>(at_y + from.h, static_cast<int64_t>(cell.y) + cell.h);
  if (x1 - x0 < 1 || y1 - y0 < 1) return;
  // An image placed at 10 in a cell that starts at 16 is read from 6 pixels further in.
  ClipRect part{static_cast<int32_t>(from.x + (x0 - at_x)),
                static_cast<int32_t>(from.y + (y0 - at_y)), static_cast<int32_t>(x1 - x0),
                static_cast<int32_t>(y1 - y0)};
  DrawSpriteRule(src, part, s->dest, static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                 s->transparency);
}

// Flags are cleared before drawing, so a mark set meanwhile survives. Nothing erases a cell first:
// pixels that no sprite covers keep their old values.
void RedrawGrid(DirtyGrid* grid) {
  grid->dirty = 0;
  Page* page = grid->page;
  for (int32_t r = 0; r < grid->rows; ++r) {
    for (int32_t c = 0; c < grid->columns; ++c) {
      uint8_t& mark = grid->cells[r * grid->columns + c];
      if (!mark) continue;
      mark = 0;
      ClipRect cell{c * kCellWidth, r * kCellHeight, kCellWidth, kCellHeight};
      ClipToPage(page, &cell);
      // Runs from tail to head, so sprites nearer the head are painted over the others.
      for (Sprite* s = SpriteListTail(); s != nullptr; s = s->prev) {
        if (s->dest == page && SpriteShown(s)) DrawSpriteInCell(s, cell);
      }
      if (page == FrontBuffer()) InvalidateWindowRect(cell);
    }
  }
}

}  // namespace

void AddGridReference(Page* page) {
  if (page == nullptr) return;
  if (page->grid != nullptr) {
    ++page->grid->references;
    return;
  }
  auto* grid = static_cast<DirtyGrid*>(CheckedCalloc(1, sizeof(DirtyGrid)));
  grid->page = page;
  grid->references = 1;
  // Rounded up, so a page one pixel wider than a cell gets two columns.
  grid->columns = (page->width + kCellWidth - 1) / kCellWidth;
  grid->rows = (page->height + kCellHeight - 1) / kCellHeight;
  grid->cells = static_cast<uint8_t*>(
      CheckedCalloc(static_cast<size_t>(grid->columns), static_cast<size_t>(grid->rows)));
  grid->next = g_comp.grids;
  if (g_comp.grids != nullptr) g_comp.grids->prev = grid;
  g_comp.grids = grid;
  ++g_comp.grid_count;
  page->grid = grid;
}

// Frees nothing: a page dropped and taken up again before FreeUnusedGrids runs keeps its grid and
// marks.
void DropGridReference(Page* page) {
  if (page != nullptr && page->grid != nullptr) --page->grid->references;
}

void ForgetGridOfPage(Page* page) {
  if (page->grid != nullptr) FreeGrid(page->grid);
}

DirtyGrid* FirstGrid() {
  return g_comp.grids;
}
uint32_t LiveGridCount() {
  return g_comp.grid_count;
}

void FreeUnusedGrids() {
  for (DirtyGrid* g = g_comp.grids; g != nullptr;) {
    DirtyGrid* next = g->next;
    if (g->references <= 0 && !g->resident) FreeGrid(g);
    g = next;
  }
}

// Spares the present grids from FreeUnusedGrids. Grids made later are not covered, and
// ForgetGridOfPage and ReleaseAllGrids still free resident ones.
void MarkAllGridsResident() {
  for (DirtyGrid* g = g_comp.grids; g != nullptr; g = g->next) g->resident = 1;
}

void ReleaseAllGrids() {
  while (g_comp.grids != nullptr) FreeGrid(g_comp.grids);
}

void MarkDirty(Page* page, ClipRect r) {
  if (g_comp.invalidation_counter > 0 || page == nullptr) return;
  if (page->grid != nullptr) MarkGridCells(page->grid, r.x, r.y, r.w, r.h);
  for (Sprite* s = SpriteListHead(); s != nullptr; s = s->next) {
    if (!s->transformed) {
      if (page != s->source && page != s->source->alpha) continue;
      if (s->dest->grid == nullptr) continue;
      // Moves the rectangle from source to destination coordinates: with s->x 100 and src_x 20, a
      // change at 25 lands at 105.
      MarkGridCells(s->dest->grid, int64_t{s->x} + r.x - s->src_x, int64_t{s->y} + r.y - s->src_y,
                    r.w, r.h);
    } else if (page == s->tpage) {
      if (s->dest->grid != nullptr) {
        MarkGridCells(s->dest->grid, int64_t{s->tx} + r.x, int64_t{s->ty} + r.y, r.w, r.h);
      }
    } else if (page == s->source) {
      // The change reaches the destination later, when a FrameStep that finds the sprite shown
      // renders it anew and marks its cells.
      s->render_valid = 0;
    }
  }
}

void MarkPageDirty(Page* page) {
  if (page != nullptr) MarkDirty(page, ClipRect{0, 0, page->width, page->height});
}

// Calls nest, and marks made meanwhile are lost, not queued.
void InvalidateDisable() {
  ++g_comp.invalidation_counter;
}
void InvalidateEnable() {
  --g_comp.invalidation_counter;
}
int32_t InvalidationCounter() {
  return g_comp.invalidation_counter;
}
void SetInvalidationCounter(int32_t value) {
  g_comp.invalidation_counter = value;
}

void ConfigureCompositor(const CompositorConfig& config) {
  g_comp.config = config;
  // Keeps the divisor in FrameLimiter above zero and its gap at 1 ms or more.
  g_comp.config.max_fps = std::clamp(config.max_fps, 1, 1000);
}
CompositorConfig CurrentCompositorConfig() {
  return g_comp.config;
}

// `force` skips the gap but not the counter. At 60 frames the gap is 1000 / 60 = 16 ms. The
// unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32.
bool FrameLimiter(uint32_t now, bool force) {
  if (g_comp.invalidation_counter > 0) return false;
  const uint32_t gap = 1000u / static_cast<uint32_t>(g_comp.config.max_fps);
  if (!force && g_comp.limiter_started && now - g_comp.last_frame < gap) return false;
  g_comp.limiter_started = true;
  g_comp.last_frame = now;
  return true;
}

void ResetFrameLimiter() {
  g_comp.limiter_started = false;
}

bool CompositorAtRest() {
  for (const Sprite* s = SpriteListHead(); s != nullptr; s = s->next) {
    if (s->move_state == 1 || s->anim.s.state != 0 || s->fade.s.state != 0) return false;
    if (!s->transformed) continue;
    if (s->rot_state != 0 || s->xscale.s.state != 0 || s->yscale.s.state != 0) return false;
    // A hidden sprite's outdated image does not count, as FrameStep would not render it either.
    if (!s->render_valid && SpriteShown(s)) return false;
  }
  for (const DirtyGrid* g = g_comp.grids; g != nullptr; g = g->next) {
    if (g->dirty && g->page != nullptr) return false;
  }
  return true;
}

// Movement and rendering can mark cells, so the sprite pass is finished before any grid is
// redrawn. Unused grids go last, after their pending marks have been drawn.
void FrameStep(uint32_t now) {
  for (Sprite* s = SpriteListHead(); s != nullptr; s = s->next) {
    s->marked = 0;
    StepMove(s, now);
    StepAnimation(s, now);
    StepFade(s, now);
    if (!s->transformed) continue;
    StepRotation(s, now);
    StepScale(s, &s->xscale, now);
    StepScale(s, &s->yscale, now);
    if (!s->render_valid && SpriteShown(s)) RenderTransformed(s, now);
  }
  for (DirtyGrid* g = g_comp.grids; g != nullptr; g = g->next) {
    if (g->dirty && g->page != nullptr) RedrawGrid(g);
  }
  FreeUnusedGrids();
}

// Setting the same page again keeps its grid, since the count falls and rises with no freeing
// between. The grid must exist before MarkPageDirty, or the page's own cells would go unmarked.
// The previous page is returned, not released.
Page* SetFrontBuffer(Page* page) {
  Page* previous = FrontBuffer();
  if (previous != nullptr) DropGridReference(previous);
  SetFrontBufferRecord(page);
  if (page != nullptr) {
    AddGridReference(page);
    MarkPageDirty(page);
  }
  SetPresenterSource(page);
  return previous;
}

}  // namespace vk
