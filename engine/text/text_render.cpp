/*
 * Text reaches the page in two stages: each character is rasterised, or copied from the glyph
 * cache, into a one-line coverage mask, and the mask is then blended onto the page, first for the
 * effect copies and last in the text colour. In raster and mask 255 means no ink and 0 full ink.
 * Both buffers are shared by all calls, so a change of font, size or anti-aliasing rebuilds the
 * raster, and DrawString wipes the mask before use. Measuring and drawing both go through
 * MeasureChar, which keeps a measured width equal to the pen's steps.
 */
#include "engine/text/text_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/cp932.h"
#include "common/env_file.h"
#include "engine/graphics/compositor.h"
#include "engine/text/glyph_cache.h"
#include "platform/platform.h"

namespace vk {
namespace {

// The raster font and its 8-bit drawing surface, rebuilt when face or
// sizes change.
struct Raster {
  plat::Font* font = nullptr;
  char face[kFaceSize] = {};
  int32_t height = 0, width = 0;
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
};
Raster g_raster;

// The one-line coverage mask, as wide as the screen and as high as the
// font.
struct Mask {
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
};
Mask g_mask;

// Negative means nothing is pending; DrawString uses the value once and puts -1 back.
int32_t g_pending_advance = -1;

// Raster samples per screen pixel along each axis. In mode 2 this changes when skipping starts or
// stops, and the different height then makes RasterFor rebuild the font.
int32_t Scale() {
  return AntiAliasActive() ? 4 : 1;
}

// Sizes beyond this are drawn at this size: the raster of a larger font
// would not fit in memory on the 32-bit target.
constexpr int32_t kMaxFontSize = 1024;

int32_t RenderSize(int32_t size) {
  return std::clamp(size, 1, kMaxFontSize);
}

// Holds one font at a time, so alternating between two faces or sizes recreates it at every
// switch. With anti-aliasing, size 21 and width 10 give height 84 and width 40 + 2 = 42: the extra
// half pixel lets two single-width cells fill the odd size.
Raster& RasterFor(const TextSettings& s) {
  const int32_t scale = Scale();
  const int32_t size = RenderSize(s.size);
  const int32_t height = scale * size;
  const int32_t width = scale * std::clamp(s.width, 0, kMaxFontSize) + ((size & 1) ? scale / 2 : 0);
  Raster& r = g_raster;
  // A null font never counts as a match, so the next call tries to create it again.
  if (r.font && r.height == height && r.width == width && std::strcmp(r.face, s.face) == 0)
    return r;
  plat::font_destroy(r.font);
  std::memcpy(r.face, s.face, sizeof r.face);
  r.height = height;
  r.width = width;
  r.font = plat::font_create(plat::FontRequest{s.face, height, width, 400, false});
  // Width 1024 at an even size gives 4 x 4096 = 16384 columns, just the limit; an odd size would
  // exceed it by 8 and is cut.
  r.w = std::clamp(4 * width, 1, 16384);
  r.h = std::clamp(height, 1, 16384);
  r.pixels.assign(static_cast<size_t>(r.w) * r.h, 255);
  return r;
}

// Old contents stay when the dimensions are unchanged, so the caller must clear the mask itself.
void EnsureMask(int32_t height) {
  const int32_t width = std::clamp(EnvInt("CLIENT_WIDTH", 640), 1, 16384);
  height = std::clamp(height, 1, 16384);
  if (g_mask.w == width && g_mask.h == height) return;
  g_mask.w = width;
  g_mask.h = height;
  g_mask.pixels.assign(static_cast<size_t>(width) * height, 255);
}

int32_t RasterAdvance(const TextSettings& s, const char* ch, size_t bytes) {
  Raster& r = RasterFor(s);
  int32_t cx = 0, cy = 0;
  if (!plat::font_text_extent(r.font, ch, bytes, &cx, &cy)) return 0;
  if (Scale() == 1) return std::max(cx, 0);
  // Rounds the raster width up to whole pixels, then takes one pixel off single-byte characters: a
  // cx of 40 gives 9 for one byte and 10 for two.
  const int32_t advance = (cx + 3) / 4 - (bytes == 1 ? 1 : 0);
  return std::max(advance, 0);
}

// Outside the raster counts as blank, so the sampling window may hang over its edges.
uint8_t RasterAt(const Raster& r, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= r.w || y >= r.h) return 255;
  return r.pixels[static_cast<size_t>(y) * r.w + x];
}

// Clears the raster window [x0, x1) x [0, rows) that the sampling reads;
// ink outside it from earlier glyphs is never read.
void ClearRasterWindow(Raster& r, int32_t x0, int32_t x1, int32_t rows) {
  x0 = std::clamp(x0, 0, r.w);
  // Clamping against the new x0 keeps the fill count from going negative.
  x1 = std::clamp(x1, x0, r.w);
  rows = std::clamp(rows, 0, r.h);
  for (int32_t y = 0; y < rows; ++y)
    std::fill_n(r.pixels.data() + static_cast<size_t>(y) * r.w + x0, x1 - x0, uint8_t{255});
}

// Renders one character into the mask at column `left`. Only the columns
// that fall inside the mask are rendered and sampled, so a huge font costs
// what it shows.
void RenderGlyph(const TextSettings& s, const char* ch, size_t bytes, int32_t advance,
                 int32_t left) {
  Raster& r = RasterFor(s);
  const int32_t first = std::max(0, -left);
  // With a 640-wide mask, an advance of 20 at column 630 renders columns 0 to 9 only.
  const int32_t end = std::min(advance, g_mask.w - left);
  if (first >= end) return;
  const bool aa = Scale() == 4;
  const int32_t rows = std::min(RenderSize(s.size), g_mask.h);
  if (aa) {
    // The window must start where the sampling below starts, at 2 * advance, or ink of an earlier
    // glyph would show through.
    ClearRasterWindow(r, 2 * advance + 4 * first, 2 * advance + 4 * end, 4 * rows);
  } else {
    ClearRasterWindow(r, advance / 2 + first, advance / 2 + end, rows);
  }
  auto draw = [&](int32_t x, int32_t y) {
    plat::font_draw(r.font, ch, bytes, x, y, r.pixels.data(), r.w, r.h, r.w);
  };
  if (aa) {
    draw(4 * advance + 1, 1);
    // The extra draws lie two samples to the left and above, which thickens strokes by half a
    // screen pixel; without anti-aliasing the second draw is a whole pixel to the right.
    if (s.thicken) {
      draw(4 * advance - 1, 1);
      draw(4 * advance + 1, -1);
      draw(4 * advance - 1, -1);
    }
  } else {
    draw(advance, 0);
    if (s.thicken) draw(advance + 1, 0);
  }
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = g_mask.pixels.data() + static_cast<size_t>(y) * g_mask.w;
    for (int32_t i = first; i < end; ++i) {
      const int32_t mx = left + i;
      if (!aa) {
        out[mx] = RasterAt(r, advance / 2 + i, y);
        continue;
      }
      // 4 x 4 block: the four centre samples count twice.
      int32_t sum = 0;
      const int32_t bx = 2 * advance + 4 * i, by = 4 * y;
      for (int32_t dy = 0; dy < 4; ++dy)
        for (int32_t dx = 0; dx < 4; ++dx) {
          // Twelve outer samples and four double ones add up to a weight of 20, hence the
          // division. If the two left columns are full ink and the rest blank, the sum is 10 * 255
          // = 2550 and the mask gets 127.
          const int32_t weight = (dx == 1 || dx == 2) && (dy == 1 || dy == 2) ? 2 : 1;
          sum += weight * RasterAt(r, bx + dx, by + dy);
        }
      out[mx] = static_cast<uint8_t>(sum / 20);
    }
  }
}

// Does no clipping: the whole glyph must fit in the mask, which DrawString checks first. Glyph
// rows are packed `advance` bytes apart.
void CopyCachedGlyph(const uint8_t* glyph, int32_t advance, int32_t rows, int32_t left) {
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = g_mask.pixels.data() + static_cast<size_t>(y) * g_mask.w + left;
    std::memcpy(out, glyph + static_cast<int64_t>(y) * advance, static_cast<size_t>(advance));
  }
}

// Positions this far out draw nothing (and keep the clip sums in range).
constexpr int64_t kFarOut = int64_t{1} << 30;
bool FarOut(int64_t x, int64_t y) {
  return x < -kFarOut || x > kFarOut || y < -kFarOut || y > kFarOut;
}

// Blends `colour` through the mask rectangle (0, 0, w, size) at (x, y).
void BlendMask(Page* page, int64_t x, int64_t y, int32_t w, int32_t rows, uint32_t colour) {
  if (FarOut(x, y)) return;
  ClipRect src{0, 0, w, rows};
  int32_t dx = static_cast<int32_t>(x), dy = static_cast<int32_t>(y);
  // Carries only the mask's dimensions for clipping; the pixels are read from g_mask directly.
  Page mask_page{};
  mask_page.width = g_mask.w;
  mask_page.height = g_mask.h;
  mask_page.stride = g_mask.w;
  if (!ClipCopy(&mask_page, &src, page, &dx, &dy)) return;
  const int32_t c[3] = {static_cast<int32_t>((colour >> 16) & 0xFF),
                        static_cast<int32_t>((colour >> 8) & 0xFF),
                        static_cast<int32_t>(colour & 0xFF)};
  const int bpp = page->indexed ? 1 : 3;
  for (int32_t row = 0; row < src.h; ++row) {
    const uint8_t* m = g_mask.pixels.data() + static_cast<size_t>(src.y + row) * g_mask.w + src.x;
    uint8_t* d = PageRow(page, dy + row) + static_cast<int64_t>(dx) * bpp;
    for (int32_t i = 0; i < src.w; ++i, d += bpp) {
      const int32_t mv = m[i];
      if (mv >= 254) continue;
      for (int ch = 0; ch < bpp; ++ch) {
        // 24-bit pixels are blue, green, red; an 8-bit page takes the red value.
        const int32_t cv = bpp == 3 ? c[ch] : c[2];
        if (mv <= 1) {
          d[ch] = static_cast<uint8_t>(cv);
        } else {
          // The weights add up to 257, so the largest sum, 255 * 257 = 65535, still shifts down to
          // 255. Colour 200 over 100 with mask 127 gives (200 * 129 + 100 * 128) >> 8 = 150.
          const int32_t b = mv + 1;
          d[ch] = static_cast<uint8_t>((cv * (257 - b) + d[ch] * b) >> 8);
        }
      }
    }
  }
}

}  // namespace

// Reads text[0] unchecked, so length must be at least 1. A lead byte with nothing after it counts
// as a single byte. The bytes 0x96 0xBE give 0xBE96.
uint32_t CharCode(const char* text, size_t length, size_t* bytes) {
  const uint8_t first = static_cast<uint8_t>(text[0]);
  if (IsLeadByte(first) && length >= 2) {
    *bytes = 2;
    return first + 256u * static_cast<uint8_t>(text[1]);
  }
  *bytes = 1;
  return first;
}

int32_t MeasureChar(const TextSettings& s, const char* ch, size_t bytes) {
  size_t n = 0;
  const uint32_t code = CharCode(ch, bytes, &n);
  if (GlyphCacheMatches(s)) {
    const int32_t cached = CachedAdvance(code);
    if (cached >= 0) return cached;
  }
  return RasterAdvance(s, ch, n);
}

int32_t MeasureString(const TextSettings& s, const char* text, size_t length) {
  int32_t total = 0;
  for (size_t i = 0; i < length;) {
    size_t n = 0;
    CharCode(text + i, length - i, &n);
    total += MeasureChar(s, text + i, n);
    i += n;
  }
  return total;
}

// A null page still renders the mask, fills the glyph cache and returns the size, but blends and
// marks nothing.
DrawnText DrawString(const TextSettings& s, Page* page, const char* text, size_t length) {
  DrawnText out{{s.x, s.y, 0, 0}, 0};
  const int32_t size = RenderSize(s.size);
  EnsureMask(size);
  std::fill(g_mask.pixels.begin(), g_mask.pixels.end(), 255);
  const bool matches = GlyphCacheMatches(s);
  int32_t pen = 0;
  for (size_t i = 0; i < length;) {
    size_t n = 0;
    const uint32_t code = CharCode(text + i, length - i, &n);
    const int32_t advance = MeasureChar(s, text + i, n);
    // Only a glyph that lies wholly in the mask may be copied from the cache or stored there; a
    // clipped one would be cached with columns missing.
    const bool inside = pen >= 0 && pen + advance <= g_mask.w && size <= g_mask.h;
    int32_t cached_advance = 0;
    const uint8_t* glyph = matches && inside ? CachedGlyph(code, size, &cached_advance) : nullptr;
    if (glyph && cached_advance == advance) {
      CopyCachedGlyph(glyph, advance, size, pen);
    } else {
      RenderGlyph(s, text + i, n, advance, pen);
      if (matches && inside && CachedAdvance(code) < 0)
        CacheGlyph(code, advance, size, g_mask.pixels.data() + pen, g_mask.w);
    }
    pen += advance;
    i += n;
  }
  const int32_t width = pen;
  // Effect offsets grow with the font: size 20 gives f = 2 and e = 1, size 36 gives 4 and 2.
  const int32_t f = std::max(1, size / 9), e = std::max(1, size / 18);
  int32_t grow_w = 0, grow_h = 0;
  const uint32_t effect_colour = static_cast<uint32_t>(s.shadow) & 0xFFFFFF;
  if (page) {
    // A shadow of -1 yields kind 127, which matches no case and draws plain text.
    switch (EffectKindOf(s.shadow)) {
      case kEffectShadow:
        // Coordinates are widened to 64 bits before the offset is added, so extreme script
        // positions cannot overflow; BlendMask then drops them.
        BlendMask(page, int64_t{s.x} + f, int64_t{s.y} + e, width, size, effect_colour);
        grow_w = f + 1;
        grow_h = e;
        break;
      case kEffectOutline:
      case kEffectOutlineShadow:
        BlendMask(page, int64_t{s.x} + e, int64_t{s.y} + e, width, size, effect_colour);
        BlendMask(page, int64_t{s.x} - e, int64_t{s.y} + e, width, size, effect_colour);
        BlendMask(page, int64_t{s.x} + e, int64_t{s.y} - e, width, size, effect_colour);
        BlendMask(page, int64_t{s.x} - e, int64_t{s.y} - e, width, size, effect_colour);
        grow_w = f + 1;
        grow_h = e;
        if (EffectKindOf(s.shadow) == kEffectOutlineShadow) {
          BlendMask(page, int64_t{s.x} + 2 * e, int64_t{s.y} + 2 * e, width, size, effect_colour);
          BlendMask(page, int64_t{s.x} + 2 * e, int64_t{s.y} + e, width, size, effect_colour);
          grow_w = 2 * f + 1;
          grow_h = 2 * e;
        }
        break;
      default:
        break;
    }
    BlendMask(page, s.x, s.y, width, size, s.colour);
  }
  out.rect = ClipRect{s.x, s.y, width + grow_w, size + grow_h};
  if (page && !FarOut(s.x, s.y)) {
    ClipRect dirty = out.rect;
    if (ClipToPage(page, &dirty)) MarkDirty(page, dirty);
  }
  out.advance = width;
  // Replaces only what the caller sees: the page was already marked dirty with the real width.
  if (g_pending_advance >= 0) {
    out.advance = g_pending_advance + 1;
    out.rect.w = out.advance;
    g_pending_advance = -1;
  }
  return out;
}

void SetPendingAdvance(int32_t value) {
  g_pending_advance = value;
}

// Emptying both structs is enough for a restart: RasterFor sees a null font and EnsureMask a zero
// size, and each rebuilds.
void ReleaseTextRaster() {
  plat::font_destroy(g_raster.font);
  g_raster = Raster{};
  g_mask = Mask{};
  g_pending_advance = -1;
}

}  // namespace vk
