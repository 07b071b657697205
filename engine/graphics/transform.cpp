/*
 * Copies a rectangle between pages with rotation and scaling, with plain stretching, or as a
 * mosaic of averaged blocks. The entry points taking page handles look up the pages, report
 * missing ones, do the copy and mark the destination area dirty. RotatedCopy works on pages
 * directly and marks nothing, so that is left to its caller. Rotation walks the destination and
 * samples the source in fixed point, while stretching precomputes one index table per axis.
 */
#include "engine/graphics/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/graphics_report.h"

namespace vk {
namespace {

constexpr int64_t kOne = 16384;  // 1.0 in the rotation's fixed point
constexpr double kDegree = 0.017453292519444445;

uint32_t g_random_state = 1;
// Yields 0 to 32767 from the upper bits of the state; started from 1, the sequence is the same
// each time.
uint32_t OwnRandom() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return (g_random_state >> 16) & 0x7FFF;
}
uint32_t (*g_random)() = OwnRandom;

// --- Rotation

// True when the angle is a whole number of turns at the 1/1000 degree the
// straight path tests.
bool WholeTurns(double angle) {
  // Truncation turns 360.0004 into 360000, which counts as a whole turn. The bound of 9.0e18 keeps
  // the cast to int64_t in range.
  const double milli = std::trunc(angle * 1000.0);
  if (!std::isfinite(milli) || std::fabs(milli) > 9.0e18) return false;
  return static_cast<int64_t>(milli) % 360000 == 0;
}

void StraightCopy(const Page* src, ClipRect s, Page* dst, ClipRect d) {
  // Centres the source in the destination: a width of 8 in 11 gives an offset of (11 - 8 + 1) / 2
  // = 2.
  int32_t x = static_cast<int32_t>(int64_t{d.x} + (int64_t{d.w} - s.w + 1) / 2);
  int32_t y = static_cast<int32_t>(int64_t{d.y} + (int64_t{d.h} - s.h + 1) / 2);
  if (!ClipCopy(src, &s, dst, &x, &y)) return;
  PlainCopy(src, s, dst, x, y);
  if (dst->alpha == nullptr) return;
  if (src->alpha != nullptr) {
    CopyAlphaRect(src->alpha, s, dst->alpha, x, y);
  } else {
    // A source without alpha writes 0, so that no earlier alpha values stay behind under the new
    // pixels.
    FillAlphaRect(dst->alpha, ClipRect{x, y, s.w, s.h}, 0);
  }
}

// The upper bounds are excluded, so a sample that counts as inside divides down to an existing
// column and row.
struct SampleBounds {
  int64_t x0, y0, x1, y1;  // fixed point, [x0, x1) x [y0, y1)
  bool Inside(int64_t px, int64_t py) const { return px >= x0 && px < x1 && py >= y0 && py < y1; }
};

// Draws one destination row of the rotated copy: pixels whose sample point
// lies outside the source are skipped up to the first inside one, and the
// row ends at the first sample that leaves the source again.
void RotatedRow(const Page* src, const SampleBounds& b, Page* dst, int32_t y, int32_t x0,
                int32_t width, int64_t px, int64_t py, int64_t ux, int64_t uy) {
  uint8_t* row = PageRow(dst, y);
  // An alpha page is used only when its size equals its page's, as the same coordinates index
  // both.
  uint8_t* arow = (dst->alpha != nullptr && dst->alpha->width == dst->width &&
                   dst->alpha->height == dst->height)
                      ? PageRow(dst->alpha, y)
                      : nullptr;
  const Page* sa = (src->alpha != nullptr && src->alpha->width == src->width &&
                    src->alpha->height == src->height)
                       ? src->alpha
                       : nullptr;
  bool entered = false;
  for (int32_t i = 0; i < width; ++i, px += ux, py += uy) {
    // A straight line crosses a rectangle in one unbroken stretch, so once it has left, no later
    // sample can be inside.
    if (!b.Inside(px, py)) {
      if (entered) return;
      continue;
    }
    entered = true;
    const auto sx = static_cast<int32_t>(px / kOne), sy = static_cast<int32_t>(py / kOne);
    const uint8_t* s = PageRow(src, sy);
    const int32_t x = x0 + i;
    if (src->indexed && dst->indexed) {
      row[x] = s[sx];
    } else if (src->indexed) {
      const PaletteEntry& c = src->palette[s[sx]];
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    } else {
      std::memcpy(row + 3 * x, s + 3 * sx, 3);
    }
    if (arow != nullptr) arow[x] = sa != nullptr ? PageRow(sa, sy)[sx] : 0;
  }
}

// --- Stretch

// Destination column -> source column, by the stretch's error terms.
std::vector<int32_t> StretchMap(int32_t from, int32_t to) {
  std::vector<int32_t> map(static_cast<size_t>(to));
  if (from == to) {
    for (int32_t i = 0; i < to; ++i) map[i] = i;
  } else if (from > to) {
    // Shrinking 4 to 2: term runs 2, 0, -2, so column 1 is taken and term returns to 2; column 3
    // follows the same way, giving {1, 3}.
    int64_t term = from / 2;
    int32_t out = 0;
    for (int32_t i = 0; i < from && out < to; ++i) {
      term -= to;
      if (term < 0) {
        map[out++] = i;
        term += from;
      }
    }
    for (; out < to; ++out) map[out] = from - 1;
  } else {
    // Enlarging 2 to 4: term starts at 3 and first drops below 0 at i = 2, giving {0, 0, 1, 1}.
    // The test on `in` keeps the index inside the source.
    int64_t term = to - 1;
    int32_t in = 0;
    map[0] = 0;
    for (int32_t i = 1; i < to; ++i) {
      term -= from;
      if (term < 0) {
        term += to;
        if (in < from - 1) ++in;
      }
      map[i] = in;
    }
  }
  return map;
}

// The maps hold offsets within the spans and nothing is checked here, so s and d must already be
// clipped to their pages.
void StretchRows(const Page* src, ClipRect s, Page* dst, ClipRect d) {
  const std::vector<int32_t> cols = StretchMap(s.w, d.w);
  const std::vector<int32_t> rows = StretchMap(s.h, d.h);
  const size_t bpp = dst->indexed ? 1 : 3;
  for (int32_t j = 0; j < d.h; ++j) {
    uint8_t* out = PageRow(dst, d.y + j) + d.x * bpp;
    if (j > 0 && rows[j] == rows[j - 1]) {
      // An enlarged row repeats the one above it.
      std::memmove(out, PageRow(dst, d.y + j - 1) + d.x * bpp, d.w * bpp);
      continue;
    }
    const uint8_t* in = PageRow(src, s.y + rows[j]) + s.x * (src->indexed ? 1 : 3);
    for (int32_t i = 0; i < d.w; ++i) {
      const int32_t c = cols[i];
      if (src->indexed && dst->indexed) {
        out[i] = in[c];
      } else if (src->indexed) {
        const PaletteEntry& e = src->palette[in[c]];
        out[3 * i] = e.blue;
        out[3 * i + 1] = e.green;
        out[3 * i + 2] = e.red;
      } else {
        std::memcpy(out + 3 * i, in + 3 * c, 3);
      }
    }
  }
}

bool SameSizeAlpha(const Page* p) {
  return p->alpha != nullptr && p->alpha->width == p->width && p->alpha->height == p->height;
}

// Clips one axis of the stretch: the source span to its page, then the
// destination span to its page, moving the other span in proportion.
// Returns false when nothing is left.
bool ClipStretchAxis(int64_t* sp, int64_t* sl, int64_t src_size, int64_t* dp, int64_t* dl,
                     int64_t dst_size) {
  // The lengths from before a cut are kept because they give the ratio. Source 0 to 90 remains of
  // start -10, length 100 on a page of 200, and a destination of start 0, length 50 becomes start
  // 5, length 45. If the destination page is only 30 wide, that shrinks to length 25 and the
  // source length to 25 * 90 / 45 = 50.
  const int64_t sl0 = *sl, dl0 = *dl;
  int64_t p = *sp, l = *sl;
  if (p < 0) {
    l += p;
    p = 0;
  }
  if (p + l > src_size) l = src_size - p;
  if (l <= 0) return false;
  if (l != sl0) {
    if (*sp < 0) *dp += (-*sp) * dl0 / sl0;
    *dl = l * dl0 / sl0;
  }
  *sp = p;
  *sl = l;
  if (*dl <= 0) return false;
  const int64_t dl1 = *dl, sl1 = *sl;
  int64_t q = *dp, m = *dl;
  if (q < 0) {
    m += q;
    q = 0;
  }
  if (q + m > dst_size) m = dst_size - q;
  if (m <= 0) return false;
  if (m != dl1) {
    if (*dp < 0) *sp += (-*dp) * sl1 / dl1;
    *sl = m * sl1 / dl1;
  }
  *dp = q;
  *dl = m;
  // The integer divisions can leave a source span of 0, which has no pixel to stretch.
  return *sl > 0 && *sp + *sl <= src_size;
}

}  // namespace

// Null goes back to the built-in generator, whose state restarts at 1 in either case, so its
// sequence can be repeated.
void SetGraphicsRandom(uint32_t (*draw)()) {
  g_random = draw != nullptr ? draw : OwnRandom;
  g_random_state = 1;
}

void RotatedCopy(const Page* src, ClipRect s, Page* dst, ClipRect d, double angle, double xs,
                 double ys) {
  // The scales are divisors below, so values near 0 are refused; negative ones pass and mirror the
  // picture.
  if (std::fabs(xs) <= 0.002 || std::fabs(ys) <= 0.002) return;
  if (!std::isfinite(xs) || !std::isfinite(ys) || !std::isfinite(angle)) return;
  if (!src->indexed && dst->indexed) return;
  if (xs == 1.0 && ys == 1.0 && WholeTurns(angle)) {
    StraightCopy(src, s, dst, d);
    return;
  }
  // The centres are taken before clipping, so that a cut edge does not shift the picture.
  const int64_t scx = int64_t{s.x} + s.w / 2, scy = int64_t{s.y} + s.h / 2;
  const int64_t dcx = int64_t{d.x} + d.w / 2, dcy = int64_t{d.y} + d.h / 2;
  if (!ClipToPage(src, &s) || !ClipToPage(dst, &d)) return;
  const SampleBounds b{s.x * kOne, s.y * kOne, (int64_t{s.x} + s.w) * kOne,
                       (int64_t{s.y} + s.h) * kOne};
  const double theta = -angle * kDegree;
  // Source steps per destination pixel to the right (ux, uy) and per row down (vx, vy), the
  // inverse of the drawn transform. At angle 0 with xs = 2, ux is 8192, half a source pixel, so a
  // source column covers two destination columns.
  const auto ux = static_cast<int64_t>(kOne * std::cos(theta) / xs);
  const auto uy = static_cast<int64_t>(kOne * std::sin(theta) / ys);
  const auto vx = static_cast<int64_t>(-kOne * std::sin(theta) / xs);
  const auto vy = static_cast<int64_t>(kOne * std::cos(theta) / ys);
  const int64_t lx = dcx - d.x, ly = dcy - d.y;
  // Walks back from the centre to the sample point of the top-left destination pixel.
  int64_t px = scx * kOne - lx * ux - ly * vx;
  int64_t py = scy * kOne - lx * uy - ly * vy;
  for (int32_t j = 0; j < d.h; ++j, px += vx, py += vy) {
    RotatedRow(src, b, dst, d.y + j, d.x, d.w, px, py, ux, uy);
  }
}

void GrpModifyCopy(uint32_t src_h, ClipRect s, uint32_t dst_h, ClipRect d, double angle, double xs,
                   double ys) {
  Page* src = FindPage(src_h);
  if (src == nullptr) return GraphicsReport(msg::kModifyCopySrcMissing);
  Page* dst = FindPage(dst_h);
  if (dst == nullptr) return GraphicsReport(msg::kModifyCopyDstMissing);
  if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return GraphicsReport(msg::kModifyCopyBadSize);
  RotatedCopy(src, s, dst, d, angle, xs, ys);
  ClipRect dirty = d;
  if (ClipToPage(dst, &dirty)) MarkDirty(dst, dirty);
}

void GrpModCopy(uint32_t src_h, ClipRect s, uint32_t dst_h, ClipRect d) {
  Page* src = FindPage(src_h);
  if (src == nullptr) return GraphicsReport(msg::kModcopySrcMissing);
  Page* dst = FindPage(dst_h);
  if (dst == nullptr) return GraphicsReport(msg::kModcopyDstMissing);
  if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return GraphicsReport(msg::kModcopyBadSize);
  if (!src->indexed && dst->indexed) return;
  int64_t sx = s.x, sw = s.w, dx = d.x, dw = d.w, sy = s.y, sh = s.h, dy = d.y, dh = d.h;
  if (!ClipStretchAxis(&sx, &sw, src->width, &dx, &dw, dst->width)) return;
  if (!ClipStretchAxis(&sy, &sh, src->height, &dy, &dh, dst->height)) return;
  const ClipRect from{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw),
                      static_cast<int32_t>(sh)};
  const ClipRect to{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dw),
                    static_cast<int32_t>(dh)};
  StretchRows(src, from, dst, to);
  // Alpha is stretched with the same rectangles, which are known to fit only if both alpha pages
  // match their pages in size.
  if (SameSizeAlpha(src) && SameSizeAlpha(dst)) StretchRows(src->alpha, from, dst->alpha, to);
  MarkDirty(dst, to);
}

void MakeMosaic(uint32_t src_h, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst_h,
                int32_t dx, int32_t dy, int32_t cell) {
  Page* src = FindPage(src_h);
  if (src == nullptr) return GraphicsReport(msg::kMosaicSrcMissing);
  Page* dst = FindPage(dst_h);
  if (dst == nullptr) return GraphicsReport(msg::kMosaicDstMissing);
  if (src->indexed || dst->indexed) return GraphicsReport(msg::kMosaicIndexed);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  const int64_t d = cell < 1 ? 1 : cell;
  ClipRect r{sx, sy, w, h};
  if (!ClipCopy(src, &r, dst, &dx, &dy)) return;
  const int64_t off_x = int64_t{r.x} - dx, off_y = int64_t{r.y} - dy;  // source - destination
  const int64_t X = dx, Y = dy, W = r.w, H = r.h;
  // Starts up to one cell early so that the remainder is split between both edges: H = 10 and d =
  // 4 give blocks of 1, 4, 4 and 1 rows. Without a remainder the first block is empty and skipped.
  for (int64_t cy = Y + (H % d) / 2 - d; cy < Y + H; cy += d) {
    const int64_t top = std::max(cy, Y), bottom = std::min(cy + d, Y + H);
    if (bottom <= top) continue;
    for (int64_t cx = X + (W % d) / 2 - d; cx < X + W; cx += d) {
      const int64_t left = std::max(cx, X), right = std::min(cx + d, X + W);
      if (right <= left) continue;
      const int64_t ch = bottom - top, cw = right - left;
      uint32_t sum[3] = {0, 0, 0};
      // Averages three random pixels of the clipped block. The row is drawn before the column, so
      // swapping them changes the picture for a given random sequence.
      for (int k = 0; k < 3; ++k) {
        const int64_t oy = g_random() % ch;
        const int64_t ox = g_random() % cw;
        const uint8_t* p =
            PageRow(src, static_cast<int32_t>(top + oy + off_y)) + 3 * (left + ox + off_x);
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
      const uint8_t fill[3] = {static_cast<uint8_t>(sum[0] / 3), static_cast<uint8_t>(sum[1] / 3),
                               static_cast<uint8_t>(sum[2] / 3)};
      // The block is filled only after its samples are taken, which matters when source and
      // destination are the same page.
      for (int64_t y = top; y < bottom; ++y) {
        uint8_t* out = PageRow(dst, static_cast<int32_t>(y));
        for (int64_t x = left; x < right; ++x) std::memcpy(out + 3 * x, fill, 3);
      }
    }
  }
  MarkDirty(dst, ClipRect{dx, dy, r.w, r.h});
}

}  // namespace vk
