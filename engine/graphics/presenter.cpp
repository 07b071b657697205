// The presenter: shows the front buffer in the main window. It never draws
// on its own; it invalidates window rectangles and paints on M_PAINT from
// whatever the front buffer holds then.
#include "engine/graphics/presenter.h"

#include <vector>

#include "engine/graphics/compositor.h"

namespace vk {
namespace {

// Everything the presenter remembers between calls. voffset is the vertical offset in force,
// voffset_amount the one to use while shown. repaint_pending waits for the focus timer,
// paint_pending for the next paint; they are set and cleared independently.
struct PresenterState {
  plat::Window* window = nullptr;
  Page* source = nullptr;
  bool whole_image_known = false;
  bool whole_image = true;  // NT-family systems paint the whole image
  int32_t shake_x = 0, shake_y = 0;
  bool shake_on = false;
  bool voffset_enabled = false;
  bool voffset_shown = false;
  int32_t voffset_amount = 0;
  int32_t voffset = 0;
  void (*layout_hook)() = nullptr;
  void (*paint_prologue)() = nullptr;
  bool repaint_pending = false;
  bool paint_pending = false;  // invalidated since the last paint
  bool recording = false;
  std::vector<plat::PaintRect> recorded;
};

PresenterState& P() {
  // Never deleted, so calls made while the program shuts down still find it.
  static auto* state = new PresenterState;
  return *state;
}

// Non-negative remainder.
int32_t ModPositive(int32_t a, int32_t m) {
  // A size of 0 gives 0 instead of a division by zero. For a width of 640, -10 becomes 630.
  if (m <= 0) return 0;
  int32_t r = a % m;
  return r < 0 ? r + m : r;
}

void Invalidate(const plat::PaintRect& r) {
  PresenterState& p = P();
  if (p.recording) p.recorded.push_back(r);
  if (p.window == nullptr) return;
  p.paint_pending = true;
  plat::window_invalidate(p.window, &r);
}

plat::Image ImageOf(const Page* page) {
  return plat::Image{page->width,
                     page->height,
                     page->indexed ? 8 : 24,
                     page->stride,
                     page->pixels,
                     page->indexed ? reinterpret_cast<const uint8_t*>(page->palette) : nullptr};
}

void SetVerticalOffsetValue(int32_t value) {
  PresenterState& p = P();
  if (p.voffset == value) return;
  // Stored before the hook runs, so the hook reads the new value from VerticalOffset; an unchanged
  // value does not call it.
  p.voffset = value;
  if (p.layout_hook != nullptr) p.layout_hook();
}

void PaintShaken(plat::Window* w, const Page* src) {
  PresenterState& p = P();
  const int32_t width = src->width, height = src->height;
  // The remainder keeps its sign, which picks the edge to blank. In a 640-wide image, shake 10
  // draws it at -10 and blanks columns 630 to 639; shake -10 draws it at 10 and blanks 0 to 9.
  const int32_t sx = p.shake_x % width, sy = p.shake_y % height;  // C remainders
  if (sx > 0) plat::paint_fill(w, plat::PaintRect{width - sx, 0, width, height}, 0);
  if (sx < 0) plat::paint_fill(w, plat::PaintRect{0, 0, -sx, height}, 0);
  if (sy > 0) plat::paint_fill(w, plat::PaintRect{0, height - sy, width, height}, 0);
  if (sy < 0) plat::paint_fill(w, plat::PaintRect{0, 0, width, -sy}, 0);
  plat::paint_image(w, ImageOf(src), -sx, -sy - p.voffset, 0, 0, width, height);
}

}  // namespace

void SetPresenterSource(Page* page) {
  PresenterState& p = P();
  // The system is asked once, at the first source, unless SetWholeImagePaint has already chosen.
  if (!p.whole_image_known && page != nullptr) {
    p.whole_image_known = true;
    p.whole_image = plat::system_info().nt_family;
  }
  p.source = page;
  p.shake_x = p.shake_y = 0;
  p.shake_on = false;
  if (page != nullptr && p.window != nullptr)
    plat::window_set_paint_size(p.window, page->width, page->height);
  InvalidateWholeWindow();
}

void SetPresenterWindow(plat::Window* window) {
  PresenterState& p = P();
  p.window = window;
  // Window and source may arrive in either order; the paint size is set once both are known.
  if (window != nullptr && p.source != nullptr) {
    plat::window_set_paint_size(window, p.source->width, p.source->height);
  }
  InvalidateWholeWindow();
}

plat::Window* PresenterWindow() {
  return P().window;
}

void FlushPendingPaint() {
  if (P().paint_pending) PresenterPaint();
}

void SetWholeImagePaint(bool whole) {
  P().whole_image_known = true;
  P().whole_image = whole;
}

int32_t ShakeX() {
  return P().shake_x;
}
int32_t ShakeY() {
  return P().shake_y;
}
bool ShakeOn() {
  return P().shake_on;
}

void SetShake(int32_t x, int32_t y) {
  PresenterState& p = P();
  p.shake_x = x;
  p.shake_y = y;
  p.shake_on = x != 0 || y != 0;
  InvalidateWholeWindow();
}

void InvalidateWindowRect(ClipRect r) {
  PresenterState& p = P();
  plat::PaintRect w{r.x, r.y - p.voffset, r.x + r.w, r.y + r.h};
  if (!p.shake_on || p.source == nullptr) {
    Invalidate(w);
    return;
  }
  const int32_t width = p.source->width, height = p.source->height;
  // The shaken image lies at minus the signed shake, but mx and my are never negative, so the
  // right place may be a copy one width or height further on; hence four rectangles. With width
  // 640 and shake -10, columns 0 to 20 move to -630 to -610, and the copy at 10 to 30 covers what
  // PaintShaken draws.
  const int32_t mx = ModPositive(p.shake_x, width), my = ModPositive(p.shake_y, height);
  w.left -= mx;
  w.right -= mx;
  w.top -= my;
  w.bottom -= my;
  Invalidate(w);
  Invalidate(plat::PaintRect{w.left, w.top + height, w.right, w.bottom + height});
  Invalidate(plat::PaintRect{w.left + width, w.top + height, w.right + width, w.bottom + height});
  Invalidate(plat::PaintRect{w.left + width, w.top, w.right + width, w.bottom});
}

void InvalidateWholeWindow() {
  PresenterState& p = P();
  // An all-zero rectangle in the record stands for the whole window.
  if (p.recording) p.recorded.push_back(plat::PaintRect{0, 0, 0, 0});
  if (p.window == nullptr) return;
  p.paint_pending = true;
  plat::window_invalidate(p.window, nullptr);
}

void PresenterPaint() {
  PresenterState& p = P();
  plat::Window* w = p.window;
  plat::PaintRect update{};
  // Cleared before the prologue, so an invalidation made by the prologue is marked as pending
  // again. The source is read after it, so a source it replaces is the one painted.
  p.paint_pending = false;
  if (p.paint_prologue != nullptr) p.paint_prologue();
  if (w == nullptr || !plat::begin_paint(w, &update)) return;
  const Page* src = p.source;
  if (src == nullptr) {
    plat::paint_fill(w, plat::PaintRect{0, 0, 1 << 15, 1 << 15}, 0xFFFFFF);
  } else if (p.shake_on) {
    PaintShaken(w, src);
  } else if (p.whole_image) {
    plat::paint_image(w, ImageOf(src), 0, -p.voffset, 0, 0, src->width, src->height);
  } else {
    // Copies only the rectangle that needs painting. With an offset of 24, window row 10 shows
    // image row 34, the same shift as the negative offset in the whole-image path.
    plat::paint_image(w, ImageOf(src), update.left, update.top, update.left, update.top + p.voffset,
                      update.right - update.left, update.bottom - update.top);
  }
  plat::end_paint(w);
}

// Sets handled for M_PAINT and the presenter's own timer; the other messages are only observed,
// and the caller decides what else happens to them.
intptr_t PresenterHandleMessage(plat::Window* window, uint32_t id, uintptr_t wparam, intptr_t,
                                bool* handled) {
  PresenterState& p = P();
  if (window != p.window) return 0;
  switch (id) {
    case plat::M_PAINT:
      PresenterPaint();
      *handled = true;
      return 0;
    case plat::M_ERASEBKGND:
    case plat::M_NCPAINT:
      p.repaint_pending = true;
      return 0;
    case plat::M_KILLFOCUS:
      // Without the focus, other windows may paint over ours without
      // telling it; a slow timer repaints after they did.
      p.repaint_pending = false;
      plat::window_start_timer(window, kFocusRepaintTimerId, kFocusRepaintMs);
      return 0;
    case plat::M_TIMER:
      if (wparam != kFocusRepaintTimerId) return 0;
      // Repaints only if an erase or frame-paint message came since the flag was last cleared, so
      // an undisturbed window is not redrawn at each tick.
      if (p.repaint_pending) {
        p.repaint_pending = false;
        InvalidateWholeWindow();
      }
      *handled = true;
      return 0;
    case plat::M_SETFOCUS:
      plat::window_stop_timer(window, kFocusRepaintTimerId);
      InvalidateWholeWindow();
      return 0;
    default:
      return 0;
  }
}

void VerticalOffsetEnable(bool enable) {
  PresenterState& p = P();
  p.voffset_enabled = enable;
  p.voffset_shown = false;
  SetVerticalOffsetValue(0);
}

void VerticalOffsetSetAmount(int32_t amount) {
  // An offset already shown keeps its old value until the next VerticalOffsetShow(true).
  P().voffset_amount = amount;
}

void VerticalOffsetShow(bool show) {
  PresenterState& p = P();
  if (!p.voffset_enabled) return;
  p.voffset_shown = show;
  SetVerticalOffsetValue(show ? p.voffset_amount : 0);
}

int32_t VerticalOffset() {
  return P().voffset;
}

void VerticalOffsetPointer(int32_t y) {
  PresenterState& p = P();
  if (!p.voffset_enabled) return;
  // A hidden offset stays hidden while y is 4 or more; a shown one stays while y is 0 or less and
  // goes away at, say, y = 10.
  if (!p.voffset_shown && y < 4) {
    VerticalOffsetShow(true);
  } else if (p.voffset_shown && y > 0) {
    VerticalOffsetShow(false);
  }
}

void SetVerticalOffsetLayoutHook(void (*hook)()) {
  P().layout_hook = hook;
}

void SetPaintPrologueHook(void (*hook)()) {
  P().paint_prologue = hook;
}

void RecordWindowInvalidations(bool on) {
  P().recording = on;
  // Both starting and stopping clear the list, so it must be taken before recording is turned off.
  P().recorded.clear();
}

std::vector<plat::PaintRect> TakeWindowInvalidations() {
  std::vector<plat::PaintRect> out;
  out.swap(P().recorded);
  return out;
}

}  // namespace vk
