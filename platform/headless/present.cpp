// Headless presentation: every window keeps an image of its client area in
// memory, exactly what a screen would show after the paints so far. An
// invalidation posts one M_PAINT until the window has been painted.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace plat {
namespace {

// Keeps one pixel buffer and one pending update rectangle per window, in a map shared by the
// functions below under one mutex. A size has to be set first, since an unsized window has an
// empty client area and both invalidating and painting come to nothing. Invalidating grows the
// rectangle and may post M_PAINT; begin_paint then hands the rectangle out, the paint calls write
// pixels, and end_paint empties it. Drawing is clipped to the client area, not to the update
// rectangle.
struct WindowImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;   // 24-bit, stride = 3 * width rounded to 4
  bool update_pending = false;   // an M_PAINT is queued
  PaintRect update{0, 0, 0, 0};  // empty when left >= right
  bool painting = false;
};

std::mutex g_mutex;
// Call with g_mutex held. Indexing with an unknown window adds a 0 x 0 record. The map is never
// freed, so calls during static destruction still find it.
std::unordered_map<Window*, WindowImage>& Images() {
  static auto* images = new std::unordered_map<Window*, WindowImage>;
  return *images;
}

int32_t StrideOf(int32_t width) {
  // Width 5 needs 15 bytes: (15 + 3) & ~3 = 16, so one byte of padding.
  return (width * 3 + 3) & ~3;
}

bool IsEmpty(const PaintRect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// Rectangles that don't meet give left >= right or top >= bottom, which IsEmpty and the fill loops
// take as nothing.
PaintRect Intersect(const PaintRect& a, const PaintRect& b) {
  return PaintRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

// The result is the bounding box, so it can cover pixels in neither: (0,0,10,10) and (20,20,30,30)
// give (0,0,30,30). Without the empty checks, an empty (0,0,0,0) would stretch the box to the
// origin.
PaintRect Union(const PaintRect& a, const PaintRect& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return PaintRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

PaintRect ClientOf(const WindowImage& w) {
  return PaintRect{0, 0, w.width, w.height};
}

// Has no bounds check: callers must clip to the client area first.
void PutPixel(WindowImage& w, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = w.pixels.data() + static_cast<size_t>(y) * StrideOf(w.width) + x * 3;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

}  // namespace

void window_set_paint_size(Window* window, int32_t width, int32_t height) {
  if (window == nullptr || width < 1 || height < 1 || width > 16384 || height > 16384) return;
  std::lock_guard<std::mutex> hold(g_mutex);
  WindowImage& w = Images()[window];
  // Setting the same size again keeps the picture; a new size wipes it to white.
  if (w.width == width && w.height == height) return;
  w.width = width;
  w.height = height;
  w.pixels.assign(static_cast<size_t>(StrideOf(width)) * height, 0xFF);
}

void window_invalidate(Window* window, const PaintRect* rect) {
  if (window == nullptr) return;
  bool post_paint = false;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    WindowImage& w = Images()[window];
    PaintRect r = Intersect(rect != nullptr ? *rect : ClientOf(w), ClientOf(w));
    if (IsEmpty(r)) return;
    w.update = Union(w.update, r);
    // Later invalidations only widen the rectangle until begin_paint clears the flag.
    if (!w.update_pending) post_paint = w.update_pending = true;
  }
  // Posted after the lock is released, because g_mutex isn't recursive and a call back into these
  // functions would deadlock.
  if (post_paint) post(window, M_PAINT, 0, 0);
}

void window_validate(Window* window, const PaintRect* rect) {
  if (window == nullptr) return;
  std::lock_guard<std::mutex> hold(g_mutex);
  WindowImage& w = Images()[window];
  // The update region is kept as one rectangle: validating takes it away
  // only when the rectangle covers it.
  if (rect == nullptr || (rect->left <= w.update.left && rect->top <= w.update.top &&
                          rect->right >= w.update.right && rect->bottom >= w.update.bottom)) {
    w.update = PaintRect{0, 0, 0, 0};
  }
}

bool begin_paint(Window* window, PaintRect* update) {
  if (window == nullptr) return false;
  std::lock_guard<std::mutex> hold(g_mutex);
  WindowImage& w = Images()[window];
  w.painting = true;
  w.update_pending = false;
  // The window may have shrunk since the invalidation, so the rectangle is clipped again.
  if (update != nullptr) *update = Intersect(w.update, ClientOf(w));
  return true;
}

void paint_image(Window* window, const Image& image, int32_t x, int32_t y, int32_t src_x,
                 int32_t src_y, int32_t width, int32_t height) {
  if (window == nullptr || image.pixels == nullptr) return;
  if (image.bits == 8 && image.palette == nullptr) return;
  std::lock_guard<std::mutex> hold(g_mutex);
  WindowImage& w = Images()[window];
  // Keep the source part inside the image, then the target inside the
  // client area; 64-bit sums so that no script offset can wrap.
  int64_t sx = src_x, sy = src_y, dx = x, dy = y, cw = width, ch = height;
  // With src_x = -3, x = 10 and width = 20, the copy starts at source 0, target 13, and is 17
  // wide.
  if (sx < 0) {
    dx -= sx;
    cw += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    ch += sy;
    sy = 0;
  }
  cw = std::min<int64_t>(cw, image.width - sx);
  ch = std::min<int64_t>(ch, image.height - sy);
  // Moves sx and cw by equal and opposite amounts, so the right edge clipped above stays inside
  // the image. A cw or ch that ends up negative just skips the loops.
  if (dx < 0) {
    sx -= dx;
    cw += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    ch += dy;
    dy = 0;
  }
  cw = std::min<int64_t>(cw, w.width - dx);
  ch = std::min<int64_t>(ch, w.height - dy);
  for (int64_t row = 0; row < ch; ++row) {
    const uint8_t* s = image.pixels + (sy + row) * image.stride;
    for (int64_t col = 0; col < cw; ++col) {
      const int64_t px = sx + col;
      uint8_t b, g, r;
      if (image.bits == 8) {
        // Palette entries take 4 bytes, blue first; the fourth is ignored.
        const uint8_t* e = image.palette + 4 * s[px];
        b = e[0], g = e[1], r = e[2];
      } else {
        b = s[px * 3], g = s[px * 3 + 1], r = s[px * 3 + 2];
      }
      PutPixel(w, static_cast<int32_t>(dx + col), static_cast<int32_t>(dy + row), b, g, r);
    }
  }
}

void paint_fill(Window* window, const PaintRect& rect, uint32_t colour) {
  if (window == nullptr) return;
  std::lock_guard<std::mutex> hold(g_mutex);
  WindowImage& w = Images()[window];
  PaintRect r = Intersect(rect, ClientOf(w));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      // The colour holds red in its low byte: 0xFF0000 is blue.
      PutPixel(w, x, y, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
               static_cast<uint8_t>(colour));
    }
  }
}

void end_paint(Window* window) {
  if (window == nullptr) return;
  std::lock_guard<std::mutex> hold(g_mutex);
  WindowImage& w = Images()[window];
  w.painting = false;
  w.update = PaintRect{0, 0, 0, 0};
}

bool window_image(Window* window, Image* out) {
  if (window == nullptr || out == nullptr) return false;
  std::lock_guard<std::mutex> hold(g_mutex);
  // Uses find so that asking about an unknown window doesn't add a record.
  auto it = Images().find(window);
  if (it == Images().end() || it->second.width == 0) return false;
  // The result borrows the stored pixels: it shows later paints, and a change of size may leave
  // its pointer dangling.
  const WindowImage& w = it->second;
  *out = Image{w.width, w.height, 24, StrideOf(w.width), w.pixels.data(), nullptr};
  return true;
}

}  // namespace plat
