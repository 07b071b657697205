// Pages: the engine's off-screen raster surfaces.
//
// A page is an 8-bit palette raster or a 24-bit raster with rows top to
// bottom. Row y starts at y * stride; a 24-bit pixel is three bytes blue,
// green, red; an 8-bit pixel is an index into the page's 256-entry palette.
// Padding bytes at the end of a row are never pixels.
//
// Pixel memory is always zero-filled at creation, so a page that nobody
// clears is black (index 0) until drawn into.
//
// Creating a page for a decoder:
//
//   if (!PageSizeAllowed(w, h)) -> refuse the picture
//   Page* page = CreatePage(w, h, 24, /*resident=*/false);
//   for (int32_t y = 0; y < h; ++y) {
//     uint8_t* row = PageRow(page, y);   // 3 * w bytes (8-bit: w bytes)
//     ...
//   }
//   page->palette[i] = {b, g, r, 0};   // 8-bit pages only
//
// An alpha page is an 8-bit page of the same size whose values are
// transparency (0 opaque, 255 fully transparent); attach one with
// AttachAlphaPage.
#pragma once

#include <cstdint>

namespace vk {

struct DirtyGrid;

// Largest width or height of a page, and largest pixel block in bytes. Every
// size is computed in 64 bits and checked against these before allocation.
inline constexpr int32_t kPageMaxSide = 16384;
inline constexpr uint64_t kPageMaxBytes = 256ull * 1024 * 1024;

// A palette entry in the layout of a Windows RGBQUAD.
struct PaletteEntry {
  uint8_t blue, green, red, reserved;
};

struct Page {
  int32_t width;          // at least 1
  int32_t height;         // at least 1
  int32_t stride;         // bytes per row, a multiple of 4
  int32_t resident;       // survives a non-forced release and the graphics reset
  int32_t indexed;        // 1 = 8-bit palette page, 0 = 24-bit page
  int32_t owns_alpha;     // the alpha page was made with this page
  Page* alpha;            // alpha page or nullptr
  PaletteEntry* palette;  // 256 entries for 8-bit pages, nullptr otherwise
  uint8_t* pixels;        // stride * height bytes
  uint32_t handle;        // the script handle
  DirtyGrid* grid;        // the compositor's grid when sprites draw here
  Page* prev;             // page list, newest first
  Page* next;
};

// Bytes per row for a width and depth (8 or 24).
int32_t PageStride(int32_t width, int bits);

// True when a page of this size may be made (1..kPageMaxSide per side and
// within kPageMaxBytes as 24-bit). Decoders ask before creating.
bool PageSizeAllowed(int64_t width, int64_t height);

// Makes a zero-filled page of `bits` 8 (grey palette) or 24 and puts it at
// the head of the page list. Sizes below 1 become 1; a size beyond the caps
// is reported and gives a 1x1 page. Never returns nullptr.
Page* CreatePage(int32_t width, int32_t height, int bits, bool resident);

// Makes the page and a zeroed (opaque) 8-bit alpha page that it owns.
Page* CreatePageWithAlpha(int32_t width, int32_t height, int bits, bool resident);

inline uint8_t* PageRow(Page* page, int32_t y) {
  return page->pixels + static_cast<int64_t>(y) * page->stride;
}
inline const uint8_t* PageRow(const Page* page, int32_t y) {
  return page->pixels + static_cast<int64_t>(y) * page->stride;
}

// Sets every palette entry i to blue = green = red = i.
void SetGreyPalette(Page* page);

// The live page of a script handle, or nullptr.
Page* FindPage(uint32_t handle);
bool IsLivePage(uint32_t handle);

// Makes `alpha` the page's alpha page (nullptr detaches). Checks nothing:
// callers ensure an 8-bit page of the same size.
void AttachAlphaPage(Page* page, Page* alpha, bool owned);

// Releases a page. A missing page is ignored. Not forced, the page is kept
// when it is resident, when it is the front buffer, or while a live sprite
// uses it (as source, destination or transformed page). Every other page's
// reference to it as alpha page is cleared. The page's own alpha page is not
// released here (see ReleasePageAndOwnedAlpha). Returns true when released.
bool ReleasePage(Page* page, bool forced);

// The script-level release: the owned alpha page first, then the page; a
// resident page that is kept keeps its alpha page too.
bool ReleasePageAndOwnedAlpha(Page* page);

// The front-buffer designation (the compositor's SetFrontBuffer also moves
// the dirty grid and the presenter's source).
Page* FrontBuffer();
void SetFrontBufferRecord(Page* page);

// Head of the page list (newest page).
Page* FirstPage();
uint32_t LivePageCount();

// Marks every live page resident (end of the start script's init).
void MarkAllPagesResident();
// The graphics reset: releases every non-resident page that nothing live
// still needs (the front buffer, alpha pages of kept pages, sprite pages).
void ResetPages();
// Process exit: clears the designation and releases every page, forced.
void ReleaseAllPages();

// Clip rules shared by every drawing operation. Both return false when
// nothing is left.
struct ClipRect {
  int32_t x, y, w, h;
};
// Clips a rectangle to the page.
bool ClipToPage(const Page* page, ClipRect* rect);
// Clips a copy of `src_rect` on `src` to a destination point on `dst`;
// afterwards src_rect and (*dx, *dy) describe the part to copy, with the
// destination size equal to the source size.
bool ClipCopy(const Page* src, ClipRect* src_rect, const Page* dst, int32_t* dx, int32_t* dy);

}  // namespace vk
