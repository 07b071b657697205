/*
 * Changes page pixels on behalf of scripts: points, filled and toned boxes, copies, swaps and
 * alpha tables. The usual path is to look up the handles, check the depths, clip, change the
 * pixels and then mark the changed area dirty so that the compositor redraws it. Boxes go through
 * ForEachChannel or ForEachIndex with a small function per byte, while the copies hand the clipped
 * rectangle to the functions of copies.h. The first failed check reports its message and ends the
 * operation before any pixel has changed.
 */
#include "engine/graphics/graphic_ops.h"

#include <cstring>
#include <vector>

#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/page.h"

namespace vk {
namespace {

Page* PageOrReport(uint32_t handle, const char* message) {
  Page* page = FindPage(handle);
  if (page == nullptr) GraphicsReport(message);
  return page;
}

struct Rgb8 {
  uint8_t r, g, b;
};
// The red channel is in the low byte: 0x00FF8040 gives r 0x40, g 0x80 and b 0xFF. The top byte is
// dropped.
Rgb8 Channels(uint32_t c) {
  return Rgb8{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Applies fn(channel byte, colour channel) to every byte of a clipped
// rectangle of a 24-bit page (blue, green, red order).
template <typename Fn>
void ForEachChannel(Page* page, ClipRect r, uint32_t colour, Fn fn) {
  const Rgb8 c = Channels(colour);
  const uint8_t order[3] = {c.b, c.g, c.r};
  for (int32_t y = r.y; y < r.y + r.h; ++y) {
    uint8_t* p = PageRow(page, y) + r.x * 3;
    for (int32_t i = 0; i < r.w; ++i, p += 3) {
      p[0] = fn(p[0], order[0]);
      p[1] = fn(p[1], order[1]);
      p[2] = fn(p[2], order[2]);
    }
  }
}

template <typename Fn>
void ForEachIndex(Page* page, ClipRect r, Fn fn) {
  for (int32_t y = r.y; y < r.y + r.h; ++y) {
    uint8_t* p = PageRow(page, y) + r.x;
    for (int32_t i = 0; i < r.w; ++i) p[i] = fn(p[i]);
  }
}

// The weights of dark and light add up to 2049. At l = 1, the smallest value SepiaPixel passes,
// the result is exactly dark; at its largest, 1786 for white, dark 0 and light 255 give 1786 * 255
// >> 11 = 222.
uint8_t SepiaChannel(uint32_t l, uint32_t dark, uint32_t light) {
  return static_cast<uint8_t>(((2049 - l) * dark + l * light) >> 11);
}

// Maps one pixel (blue, green, red bytes) onto the dark-to-light ramp.
void SepiaPixel(uint8_t* bgr, Rgb8 dark, Rgb8 light, int32_t keep) {
  // The brightness must be taken before the loop below overwrites the pixel's bytes; green counts
  // four times as much as blue and twice as much as red.
  const uint32_t l = bgr[0] + 4u * bgr[1] + 2u * bgr[2] + 1;
  uint8_t out[3] = {SepiaChannel(l, dark.b, light.b), SepiaChannel(l, dark.g, light.g),
                    SepiaChannel(l, dark.r, light.r)};
  for (int i = 0; i < 3; ++i) {
    if (keep >= 0) {
      // keep weighs the old byte against the ramp with h and 257 - h: at 0 the result is the ramp
      // colour, at 255 the old byte comes back unchanged. A negative keep skips the mix.
      const uint32_t h = static_cast<uint32_t>(keep) + 1;
      out[i] = static_cast<uint8_t>((h * bgr[i] + (257 - h) * out[i]) / 256);
    }
    bgr[i] = out[i];
  }
}

}  // namespace

int32_t PointGet(uint32_t handle, int32_t x, int32_t y) {
  Page* page = PageOrReport(handle, msg::kPointGetMissing);
  if (page == nullptr) return 0;
  if (x < 0 || y < 0 || x >= page->width || y >= page->height) return -1;
  const uint8_t* p = PageRow(page, y);
  if (page->indexed) {
    // On an indexed page this is the palette's colour, whereas PointSet stores the low byte of its
    // colour as the index, so a value written need not be the one read back.
    const PaletteEntry& c = page->palette[p[x]];
    return static_cast<int32_t>(c.red | (c.green << 8) | (c.blue << 16));
  }
  p += x * 3;
  return static_cast<int32_t>(p[2] | (p[1] << 8) | (p[0] << 16));
}

void PointSet(uint32_t handle, int32_t x, int32_t y, uint32_t colour) {
  Page* page = PageOrReport(handle, msg::kPointSetMissing);
  if (page == nullptr) return;
  if (x < 0 || y < 0 || x >= page->width || y >= page->height) return;
  uint8_t* p = PageRow(page, y);
  if (page->indexed) {
    p[x] = static_cast<uint8_t>(colour);
  } else {
    const Rgb8 c = Channels(colour);
    p += x * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
  MarkDirty(page, ClipRect{x, y, 1, 1});
}

void BoxFill(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  Page* page = PageOrReport(handle, msg::kBoxfillMissing);
  ClipRect r{x, y, w, h};
  if (page == nullptr || !ClipToPage(page, &r)) return;
  if (page->indexed) {
    const auto index = static_cast<uint8_t>(colour & 0xFF);
    ForEachIndex(page, r, [&](uint8_t) { return index; });
  } else {
    ForEachChannel(page, r, colour, [](uint8_t, uint8_t c) { return c; });
  }
  MarkDirty(page, r);
}

void ExtBoxFill(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                int32_t transparency) {
  Page* page = PageOrReport(handle, msg::kExtboxfillMissing);
  ClipRect r{x, y, w, h};
  if (page == nullptr || !ClipToPage(page, &r)) return;
  // k runs from 1 to 256 and the two weights add up to 257, so 0 gives exactly the new colour and
  // 255 leaves a channel as it was. At 128, a channel of 100 under colour 200 becomes (200 * 128 +
  // 100 * 129) >> 8 = 150.
  const uint32_t k = static_cast<uint32_t>(Clamp(transparency, 0, 255) + 1);
  if (page->indexed) {
    // The whole colour value takes part here, not only its low byte; the
    // arithmetic wraps in 32 bits and the low byte is the new index.
    ForEachIndex(page, r, [&](uint8_t index) {
      return static_cast<uint8_t>((index * k + colour * (257 - k)) >> 8);
    });
  } else {
    ForEachChannel(page, r, colour, [&](uint8_t p, uint8_t c) {
      return static_cast<uint8_t>((c * (257 - k) + p * k) >> 8);
    });
  }
  MarkDirty(page, r);
}

// Multiplies each channel by the colour: 255 keeps it, 0 makes it black and 127 halves it. An
// indexed page is refused, as its bytes are palette positions and not brightnesses.
void MulBoxFill(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  Page* page = PageOrReport(handle, msg::kMulboxfillMissing);
  if (page == nullptr) return;
  if (page->indexed) {
    GraphicsReport(msg::kMulboxfillIndexed);
    return;
  }
  ClipRect r{x, y, w, h};
  if (!ClipToPage(page, &r)) return;
  ForEachChannel(page, r, colour,
                 [](uint8_t p, uint8_t c) { return static_cast<uint8_t>(((c + 1u) * p) >> 8); });
  MarkDirty(page, r);
}

void ReverseBox(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  Page* page = PageOrReport(handle, msg::kReverseMissing);
  if (page == nullptr) return;
  if (page->indexed) {
    GraphicsReport(msg::kReverseIndexed);
    return;
  }
  ClipRect r{x, y, w, h};
  if (!ClipToPage(page, &r)) return;
  // The colour argument goes unused here, so 0 is passed. Since 255 - (255 - p) is p, reversing
  // the same box twice restores it.
  ForEachChannel(page, r, 0, [](uint8_t p, uint8_t) { return static_cast<uint8_t>(255 - p); });
  MarkDirty(page, r);
}

void Sepia(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t dark,
           uint32_t light, int32_t keep) {
  Page* page = PageOrReport(handle, msg::kSepiaMissing);
  ClipRect r{x, y, w, h};
  if (page == nullptr || !ClipToPage(page, &r)) return;
  // A keep above 256 would make 257 - h in SepiaPixel wrap below zero as an unsigned number.
  if (keep > 255) keep = 255;
  const Rgb8 d = Channels(dark), l = Channels(light);
  if (page->indexed) {
    // An indexed page has its colours only in the palette, so all 256 entries are toned and the
    // pixels outside the rectangle change colour too.
    for (int i = 0; i < 256; ++i) {
      PaletteEntry& e = page->palette[i];
      uint8_t bgr[3] = {e.blue, e.green, e.red};
      SepiaPixel(bgr, d, l, keep);
      e.blue = bgr[0];
      e.green = bgr[1];
      e.red = bgr[2];
    }
  } else {
    for (int32_t yy = r.y; yy < r.y + r.h; ++yy) {
      uint8_t* p = PageRow(page, yy) + r.x * 3;
      for (int32_t i = 0; i < r.w; ++i, p += 3) SepiaPixel(p, d, l, keep);
    }
  }
  MarkDirty(page, r);
}

void GrpCopy(uint32_t src_h, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst_h,
             int32_t dx, int32_t dy) {
  Page* src = PageOrReport(src_h, msg::kCopySrcMissing);
  if (src == nullptr) return;
  Page* dst = PageOrReport(dst_h, msg::kCopyDstMissing);
  if (dst == nullptr) return;
  if (!src->indexed && dst->indexed) {
    GraphicsReport(msg::kCopy24To8);
    return;
  }
  ClipRect r{sx, sy, w, h};
  if (!ClipCopy(src, &r, dst, &dx, &dy)) return;
  PlainCopy(src, r, dst, dx, dy);
  if (src->alpha != nullptr && dst->alpha != nullptr)
    CopyAlphaRect(src->alpha, r, dst->alpha, dx, dy);
  MarkDirty(dst, ClipRect{dx, dy, r.w, r.h});
}

namespace {

// Exchanges the two areas through a one-row buffer. Both pages must have the same depth, because
// the byte size is taken from the first page alone; GrpSwap checks this before the call.
void SwapRows(Page* a, ClipRect r, Page* b, int32_t dx, int32_t dy) {
  const size_t bpp = a->indexed ? 1 : 3;
  const size_t bytes = static_cast<size_t>(r.w) * bpp;
  std::vector<uint8_t> row(bytes);
  auto swap_row = [&](int32_t i) {
    uint8_t* pa = PageRow(a, r.y + i) + r.x * bpp;
    uint8_t* pb = PageRow(b, dy + i) + dx * bpp;
    std::memcpy(row.data(), pa, bytes);
    // The two rows may overlap when both areas are on one page, which memcpy does not allow.
    std::memmove(pa, pb, bytes);
    std::memcpy(pb, row.data(), bytes);
  };
  if (dy < r.y) {
    for (int32_t i = 0; i < r.h; ++i) swap_row(i);
  } else {
    for (int32_t i = r.h - 1; i >= 0; --i) swap_row(i);
  }
}

// Alpha pages of exactly their owners' sizes can take the rectangle clipped for the colour pages
// as it is; with any other size the alpha values stay unswapped.
bool AlphaPairUsable(const Page* a, const Page* b) {
  return a->alpha != nullptr && b->alpha != nullptr && a->alpha->width == a->width &&
         a->alpha->height == a->height && b->alpha->width == b->width &&
         b->alpha->height == b->height;
}

}  // namespace

void GrpSwap(uint32_t src_h, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst_h,
             int32_t dx, int32_t dy) {
  Page* src = PageOrReport(src_h, msg::kSwapSrcMissing);
  if (src == nullptr) return;
  Page* dst = PageOrReport(dst_h, msg::kSwapDstMissing);
  if (dst == nullptr) return;
  if (src->indexed != dst->indexed) {
    GraphicsReport(src->indexed ? msg::kSwap8To24 : msg::kSwap24To8);
    return;
  }
  ClipRect r{sx, sy, w, h};
  if (!ClipCopy(src, &r, dst, &dx, &dy)) return;
  SwapRows(src, r, dst, dx, dy);
  if (AlphaPairUsable(src, dst)) SwapRows(src->alpha, r, dst->alpha, dx, dy);
  MarkDirty(src, r);
  MarkDirty(dst, ClipRect{dx, dy, r.w, r.h});
}

void GrpExtCopy(uint32_t src_h, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst_h,
                int32_t dx, int32_t dy, int32_t transparency) {
  Page* src = PageOrReport(src_h, msg::kExtcopySrcMissing);
  if (src == nullptr) return;
  Page* dst = PageOrReport(dst_h, msg::kExtcopyDstMissing);
  if (dst == nullptr) return;
  if (dst->indexed) {
    GraphicsReport(msg::kExtcopyDstIndexed);
    return;
  }
  ClipRect r{sx, sy, w, h};
  if (!ClipCopy(src, &r, dst, &dx, &dy)) return;
  const int32_t t = Clamp(transparency, 0, 255);
  if (src->alpha != nullptr) {
    MaskedCopy(src, src->alpha, r, dst, dx, dy, t);
  } else {
    ConstantCopy(src, r, dst, dx, dy, t);
  }
  MarkDirty(dst, ClipRect{dx, dy, r.w, r.h});
}

void GrpAlfaTabledCopy(uint32_t src_h, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst_h,
                       int32_t dx, int32_t dy, uint32_t base_h, const int32_t* table,
                       uint32_t table_size) {
  Page* src = PageOrReport(src_h, msg::kTabledSrcMissing);
  if (src == nullptr) return;
  Page* dst = PageOrReport(dst_h, msg::kTabledDstMissing);
  if (dst == nullptr) return;
  Page* base = PageOrReport(base_h, msg::kTabledBaseMissing);
  if (base == nullptr) return;
  if (!base->indexed) return GraphicsReport(msg::kTabledBaseDepth);
  if (!src->indexed && dst->indexed) return GraphicsReport(msg::kTabled24To8);
  if (table == nullptr || table_size < 256) return GraphicsReport(msg::kTabledShort);
  // The derived transparency must cover the source rectangle: clip the
  // source to the alpha base as well.
  ClipRect r{sx, sy, w, h};
  // A rectangle reaching past the base is cut, not refused: with a base 100 wide, x = 80 and w =
  // 50 leave w = 20. Without the cut MaskedCopy would find the mask too small and draw the source
  // without it. The sum is taken in 64 bits so that large script values cannot overflow.
  if (static_cast<int64_t>(r.x) + r.w > base->width) r.w = base->width - r.x;
  if (static_cast<int64_t>(r.y) + r.h > base->height) r.h = base->height - r.y;
  if (!ClipCopy(src, &r, dst, &dx, &dy)) return;
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(Clamp(table[i], 0, 255));
  // A stand-in alpha page outside the page list, for one masked copy.
  std::vector<uint8_t> pixels(static_cast<size_t>(base->stride) * base->height);
  // The struct copy takes over the base's size, stride and depth, while the pixels point to the
  // new buffer, so the base page itself keeps its values. The buffer must live until MaskedCopy
  // returns.
  Page mask = *base;
  mask.pixels = pixels.data();
  mask.alpha = nullptr;
  for (int32_t y = 0; y < base->height; ++y) {
    const uint8_t* from = PageRow(base, y);
    uint8_t* to = PageRow(&mask, y);
    for (int32_t x = 0; x < base->width; ++x) to[x] = map[from[x]];
  }
  MaskedCopy(src, &mask, r, dst, dx, dy, 0);
  MarkDirty(dst, ClipRect{dx, dy, r.w, r.h});
}

void MakeAlfaTable(uint32_t src_h, uint32_t dst_h, const int32_t* table, uint32_t table_size) {
  Page* src = PageOrReport(src_h, msg::kMakeTableSrcMissing);
  if (src == nullptr) return;
  Page* dst = PageOrReport(dst_h, msg::kMakeTableDstMissing);
  if (dst == nullptr) return;
  if (!src->indexed) return GraphicsReport(msg::kMakeTableSrcDepth);
  if (!dst->indexed) return GraphicsReport(msg::kMakeTableDstDepth);
  if (table == nullptr || table_size < 256) return GraphicsReport(msg::kMakeTableShort);
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(Clamp(table[i], 0, 255));
  // Only the common top-left part is written when the sizes differ. Source and destination may be
  // the same page, since each value is read before its own place is overwritten.
  const int32_t w = src->width < dst->width ? src->width : dst->width;
  const int32_t h = src->height < dst->height ? src->height : dst->height;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = PageRow(src, y);
    uint8_t* to = PageRow(dst, y);
    for (int32_t x = 0; x < w; ++x) to[x] = map[from[x]];
  }
  MarkPageDirty(dst);
}

uint32_t Rgb(int32_t red, int32_t green, int32_t blue) {
  // Masking wraps each value instead of clamping it: 256 becomes 0 and -1 becomes 255.
  return (static_cast<uint32_t>(red) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
         ((static_cast<uint32_t>(blue) & 0xFF) << 16);
}

}  // namespace vk
