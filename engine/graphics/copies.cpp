/*
 * Copies pixel rectangles between pages row by row, leaving the pixel arithmetic to the row
 * functions of blend_rows.h. DrawSpriteRule picks one of the copies: with a source alpha page
 * MaskedCopy, otherwise PlainCopy or ConstantCopy, after which it updates the destination's alpha
 * page itself. MaskedCopy falls back to ConstantCopy when its mask is too small, and both turn to
 * PlainCopy for an 8-bit destination. Callers clip first, since the colour rows are addressed
 * without further checks.
 */
#include "engine/graphics/copies.h"

#include <cstring>

#include "engine/graphics/blend_rows.h"

namespace vk {
namespace {

// Calls row(i) for i in 0..h-1 in the order that keeps copies within one
// page intact.
template <typename RowFn>
void ForEachRow(int32_t h, bool top_down, RowFn row) {
  // With source row 0 copied to row 1 of the same page, going down would overwrite row 1 before it
  // is read; going up reads it first.
  if (top_down) {
    for (int32_t i = 0; i < h; ++i) row(i);
  } else {
    for (int32_t i = h - 1; i >= 0; --i) row(i);
  }
}

int32_t ClampTransparency(int32_t t) {
  return t < 0 ? 0 : (t > 255 ? 255 : t);
}

// A mask must cover the source rectangle to be read under it.
bool MaskCovers(const Page* mask, ClipRect rect) {
  return mask != nullptr && mask->indexed && rect.x + rect.w <= mask->width &&
         rect.y + rect.h <= mask->height;
}

}  // namespace

void PlainCopy(const Page* src, ClipRect r, Page* dst, int32_t dx, int32_t dy) {
  const bool top_down = dy < r.y;
  if (src->indexed == dst->indexed) {
    const size_t bpp = src->indexed ? 1 : 3;
    ForEachRow(r.h, top_down, [&](int32_t i) {
      // Source and destination may overlap within one row when dy equals r.y, which the row order
      // cannot solve, so this is memmove and not memcpy.
      std::memmove(PageRow(dst, dy + i) + dx * bpp, PageRow(src, r.y + i) + r.x * bpp,
                   static_cast<size_t>(r.w) * bpp);
    });
  } else if (src->indexed) {
    ForEachRow(r.h, top_down, [&](int32_t i) {
      PaletteRowTo24(PageRow(src, r.y + i) + r.x, src->palette, PageRow(dst, dy + i) + dx * 3, r.w);
    });
  }
}

void CopyAlphaRect(const Page* src_alpha, ClipRect r, Page* dst_alpha, int32_t dx, int32_t dy) {
  if (!src_alpha->indexed || !dst_alpha->indexed) return;
  // The rectangle was clipped to the colour pages, so it is tested again here against the alpha
  // pages; one that does not fit is left out whole, not cut.
  if (!MaskCovers(src_alpha, r)) return;
  if (dx + r.w > dst_alpha->width || dy + r.h > dst_alpha->height) return;
  PlainCopy(src_alpha, r, dst_alpha, dx, dy);
}

void MaskedCopy(const Page* src, const Page* mask, ClipRect r, Page* dst, int32_t dx, int32_t dy,
                int32_t e) {
  if (e < 0) e = 0;
  if (e >= 255) return;
  if (dst->indexed) {
    if (src->indexed) PlainCopy(src, r, dst, dx, dy);
    return;
  }
  if (!MaskCovers(mask, r)) {
    // Without a usable mask the source is drawn as if opaque.
    ConstantCopy(src, r, dst, dx, dy, e);
    return;
  }
  const bool top_down = dy < r.y;
  ForEachRow(r.h, top_down, [&](int32_t i) {
    const uint8_t* m = PageRow(mask, r.y + i) + r.x;
    uint8_t* d = PageRow(dst, dy + i) + dx * 3;
    if (src->indexed) {
      MaskedRow8To24(PageRow(src, r.y + i) + r.x, src->palette, m, d, r.w, e);
    } else {
      MaskedRow24(PageRow(src, r.y + i) + r.x * 3, m, d, r.w, e);
    }
  });
  Page* da = dst->alpha;
  // The fold is skipped whole when the destination's alpha page is smaller than the area drawn.
  if (da != nullptr && dx + r.w <= da->width && dy + r.h <= da->height) {
    ForEachRow(r.h, top_down, [&](int32_t i) {
      FoldAlphaRow(PageRow(mask, r.y + i) + r.x, PageRow(da, dy + i) + dx, r.w);
    });
  }
}

void ConstantCopy(const Page* src, ClipRect r, Page* dst, int32_t dx, int32_t dy, int32_t t) {
  t = ClampTransparency(t);
  if (dst->indexed) {
    if (src->indexed) PlainCopy(src, r, dst, dx, dy);
    return;
  }
  const bool top_down = dy < r.y;
  ForEachRow(r.h, top_down, [&](int32_t i) {
    uint8_t* d = PageRow(dst, dy + i) + dx * 3;
    if (src->indexed) {
      ConstantRow8To24(PageRow(src, r.y + i) + r.x, src->palette, d, r.w, t);
    } else {
      ConstantRow24(PageRow(src, r.y + i) + r.x * 3, d, r.w, t);
    }
  });
}

void FillAlphaRect(Page* alpha, ClipRect r, uint8_t value) {
  if (!ClipToPage(alpha, &r)) return;
  for (int32_t y = r.y; y < r.y + r.h; ++y) {
    std::memset(PageRow(alpha, y) + r.x, value, static_cast<size_t>(r.w));
  }
}

void DrawSpriteRule(const Page* src, ClipRect r, Page* dst, int32_t dx, int32_t dy, int32_t t) {
  t = ClampTransparency(t);
  if (src->alpha != nullptr) {
    MaskedCopy(src, src->alpha, r, dst, dx, dy, t);
    return;
  }
  if (t == 0) {
    PlainCopy(src, r, dst, dx, dy);
  } else {
    ConstantCopy(src, r, dst, dx, dy, t);
  }
  Page* da = dst->alpha;
  if (da == nullptr) return;
  ClipRect area{dx, dy, r.w, r.h};
  // An opaque draw makes the area opaque, so its alpha becomes 0; with t between 1 and 255 the
  // existing alpha values are scaled by t instead.
  if (t == 0) {
    FillAlphaRect(da, area, 0);
  } else if (ClipToPage(da, &area)) {
    for (int32_t y = area.y; y < area.y + area.h; ++y) {
      ScaleAlphaRow(PageRow(da, y) + area.x, area.w, t);
    }
  }
}

}  // namespace vk
