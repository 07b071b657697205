/*
 * Keeps the live pages in one doubly linked list, newest first, and decides when a page may go.
 * CreatePage allocates a page, gives it a handle and links it; a release that succeeds ends in
 * FreePage, which undoes those steps and clears other pages' alpha references. FreePage leaves the
 * front-buffer record alone, so its callers deal with that first. The clip functions at the end
 * keep no state and cut script rectangles down to what lies inside the pages.
 */
#include "engine/graphics/page.h"

#include <cstring>

#include "common/checked_alloc.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/handles.h"
#include "engine/graphics/sprite.h"

namespace vk {
namespace {

struct PageList {
  Page* head = nullptr;
  Page* front = nullptr;
  uint32_t count = 0;
};

PageList g_pages;

void Link(Page* page) {
  page->prev = nullptr;
  page->next = g_pages.head;
  if (g_pages.head != nullptr) g_pages.head->prev = page;
  g_pages.head = page;
  ++g_pages.count;
}

void Unlink(Page* page) {
  if (page->prev != nullptr) page->prev->next = page->next;
  if (page->next != nullptr) page->next->prev = page->prev;
  if (g_pages.head == page) g_pages.head = page->next;
  page->prev = page->next = nullptr;
  --g_pages.count;
}

// A page may still be some other page's alpha page without being owned.
void ForgetAlphaReferences(const Page* page) {
  for (Page* p = g_pages.head; p != nullptr; p = p->next) {
    if (p->alpha == page) {
      p->alpha = nullptr;
      p->owns_alpha = 0;
    }
  }
}

bool IsAlphaOfKeptPage(const Page* page) {
  for (Page* p = g_pages.head; p != nullptr; p = p->next) {
    if (p->alpha == page && p->resident) return true;
  }
  return false;
}

// Unlinking comes first, so the alpha walk visits only the remaining pages. The handle is given up
// before the memory, so no look-up can return a freed page.
void FreePage(Page* page) {
  Unlink(page);
  ForgetAlphaReferences(page);
  ForgetGridOfPage(page);
  ReleaseGraphicsHandle(page->handle);
  CheckedFree(page->pixels);
  CheckedFree(page->palette);
  CheckedFree(page);
}

}  // namespace

// Rounds the row up to a multiple of 4: 5 pixels at 24 bits take 15 bytes, and (15 + 3) & ~3 gives
// 16; at 8 bits they give 8.
int32_t PageStride(int32_t width, int bits) {
  int64_t bytes = bits == 8 ? width : static_cast<int64_t>(width) * 3;
  return static_cast<int32_t>((bytes + 3) & ~int64_t{3});
}

bool PageSizeAllowed(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kPageMaxSide || height > kPageMaxSide) return false;
  // Counts 24 bits even for a page meant to be 8-bit. At width 16384 a row is 49152 bytes, so the
  // largest height is 5461.
  uint64_t bytes =
      static_cast<uint64_t>((width * 3 + 3) & ~int64_t{3}) * static_cast<uint64_t>(height);
  return bytes <= kPageMaxBytes;
}

void SetGreyPalette(Page* page) {
  if (page->palette == nullptr) return;
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<uint8_t>(i);
    page->palette[i] = PaletteEntry{v, v, v, 0};
  }
}

Page* CreatePage(int32_t width, int32_t height, int bits, bool resident) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // Both sides fall back to 1, so callers must read the size from the page instead of assuming the
  // one they asked for.
  if (!PageSizeAllowed(width, height)) {
    GraphicsReport(msg::kPageTooLarge);
    width = height = 1;
  }
  auto* page = static_cast<Page*>(CheckedCalloc(1, sizeof(Page)));
  page->width = width;
  page->height = height;
  page->indexed = bits == 8 ? 1 : 0;
  page->stride = PageStride(width, page->indexed ? 8 : 24);
  page->resident = resident ? 1 : 0;
  page->pixels = static_cast<uint8_t*>(
      CheckedCalloc(static_cast<size_t>(page->stride), static_cast<size_t>(height)));
  if (page->indexed) {
    page->palette = static_cast<PaletteEntry*>(CheckedCalloc(256, sizeof(PaletteEntry)));
    SetGreyPalette(page);
  }
  page->handle = AcquirePageHandle(page);
  Link(page);
  return page;
}

Page* CreatePageWithAlpha(int32_t width, int32_t height, int bits, bool resident) {
  Page* page = CreatePage(width, height, bits, resident);
  // Takes the size from the page, which may differ from the arguments after clamping or the 1x1
  // fallback; the two must match.
  Page* alpha = CreatePage(page->width, page->height, 8, resident);
  AttachAlphaPage(page, alpha, true);
  return page;
}

Page* FindPage(uint32_t handle) {
  return PageOfHandle(handle);
}
bool IsLivePage(uint32_t handle) {
  return PageOfHandle(handle) != nullptr;
}

void AttachAlphaPage(Page* page, Page* alpha, bool owned) {
  // A former alpha page is only dropped here, not released; it stays in the page list.
  page->alpha = alpha;
  page->owns_alpha = (alpha != nullptr && owned) ? 1 : 0;
}

bool ReleasePage(Page* page, bool forced) {
  if (page == nullptr) return false;
  if (!forced) {
    if (page->resident || page == g_pages.front || PageUsedBySprites(page)) return false;
  } else if (page == g_pages.front) {
    SetFrontBuffer(nullptr);
  }
  FreePage(page);
  return true;
}

bool ReleasePageAndOwnedAlpha(Page* page) {
  if (page == nullptr) return false;
  // Stands before the alpha release, because a resident page is kept and would otherwise lose its
  // transparency.
  if (page->resident) return false;
  // A script can make an 8-bit page its own alpha page: it goes once.
  if (page->owns_alpha && page->alpha != nullptr && page->alpha != page) {
    // Releasing the alpha page clears this page's reference to it.
    ReleasePage(page->alpha, false);
  }
  return ReleasePage(page, false);
}

Page* FrontBuffer() {
  return g_pages.front;
}
void SetFrontBufferRecord(Page* page) {
  g_pages.front = page;
}

Page* FirstPage() {
  return g_pages.head;
}
uint32_t LivePageCount() {
  return g_pages.count;
}

void MarkAllPagesResident() {
  for (Page* p = g_pages.head; p != nullptr; p = p->next) p->resident = 1;
}

void ResetPages() {
  // Alpha pages of kept pages are kept with them; one pass from the oldest
  // end would miss alpha pages created after their parents, so repeat until
  // nothing more goes.
  bool released = true;
  while (released) {
    released = false;
    for (Page* p = g_pages.head; p != nullptr;) {
      // Read before the release, which frees p and no other page in the list.
      Page* next = p->next;
      if (!p->resident && !IsAlphaOfKeptPage(p) && ReleasePage(p, false)) released = true;
      p = next;
    }
  }
}

void ReleaseAllPages() {
  SetFrontBuffer(nullptr);
  while (g_pages.head != nullptr) FreePage(g_pages.head);
}

// Works in 64 bits: on a page 100 wide, x = -10 with w = 50 becomes x = 0, w = 40. The rectangle
// is left unchanged when false is returned.
bool ClipToPage(const Page* page, ClipRect* r) {
  int64_t x = r->x, y = r->y, w = r->w, h = r->h;
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > page->width) w = page->width - x;
  if (y + h > page->height) h = page->height - y;
  if (w <= 0 || h <= 0) return false;
  *r = ClipRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                static_cast<int32_t>(h)};
  return true;
}

// No step enlarges the rectangle, so an extent driven to zero or below is caught by the final
// test, before any output is written. With a source 100 wide, a target 50 wide, a->x = -10, a->w =
// 60 and *dx = -15, the source edge gives bx = -5 and aw = 50, then the target edge gives ax = 5,
// aw = 45 and bx = 0.
bool ClipCopy(const Page* src, ClipRect* a, const Page* dst, int32_t* dx, int32_t* dy) {
  // Widths and positions are script values: keep the sums in 64 bits and
  // give up on rectangles that lie wholly off either page.
  int64_t ax = a->x, ay = a->y, aw = a->w, ah = a->h, bx = *dx, by = *dy;
  if (ax < 0) {
    bx -= ax;
    aw += ax;
    ax = 0;
  }
  if (ay < 0) {
    by -= ay;
    ah += ay;
    ay = 0;
  }
  if (ax + aw > src->width) aw = src->width - ax;
  if (ay + ah > src->height) ah = src->height - ay;
  // ax grows by the amount aw shrinks, so ax + aw is unchanged and the source end needs no second
  // check.
  if (bx < 0) {
    ax -= bx;
    aw += bx;
    bx = 0;
  }
  if (by < 0) {
    ay -= by;
    ah += by;
    by = 0;
  }
  if (bx + aw > dst->width) aw = dst->width - bx;
  if (by + ah > dst->height) ah = dst->height - by;
  if (aw <= 0 || ah <= 0) return false;
  *a = ClipRect{static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(aw),
                static_cast<int32_t>(ah)};
  *dx = static_cast<int32_t>(bx);
  *dy = static_cast<int32_t>(by);
  return true;
}

}  // namespace vk
