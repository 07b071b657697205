/*
 * Keeps the live sprites on one doubly linked list whose order is the stacking order, and covers
 * creation, restacking, hiding, pasting and release. Restacking takes a sprite off the list and
 * links it back elsewhere, while creation and release also balance the count, the handle and the
 * destination's grid reference. Changes are announced through MarkSpriteDirty; pixels are drawn
 * here only when a sprite is pasted into a page.
 */
#include "engine/graphics/sprite.h"

#include "common/checked_alloc.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/handles.h"
#include "engine/graphics/timeline.h"

namespace vk {
namespace {

// CreateSprite and FreeSprite keep `count`, not the link helpers, so restacking leaves it
// unchanged.
struct SpriteList {
  Sprite* head = nullptr;
  Sprite* tail = nullptr;
  uint32_t count = 0;
};

SpriteList g_sprites;

// `s` must be on the list: a null link is read as being at an end, so unlinking a detached sprite
// would overwrite head and tail.
void Unlink(Sprite* s) {
  if (s->prev != nullptr)
    s->prev->next = s->next;
  else
    g_sprites.head = s->next;
  if (s->next != nullptr)
    s->next->prev = s->prev;
  else
    g_sprites.tail = s->prev;
  s->prev = s->next = nullptr;
}

void InsertBefore(Sprite* at, Sprite* s) {  // at == nullptr: at the tail
  s->next = at;
  s->prev = at != nullptr ? at->prev : g_sprites.tail;
  if (s->prev != nullptr)
    s->prev->next = s;
  else
    g_sprites.head = s;
  if (at != nullptr)
    at->prev = s;
  else
    g_sprites.tail = s;
}

void InsertAfter(Sprite* at, Sprite* s) {  // at == nullptr: at the head
  InsertBefore(at != nullptr ? at->next : g_sprites.head, s);
}

int32_t AtLeastOne(int32_t v) {
  return v < 1 ? 1 : v;
}

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Order matters: the area is marked while the sprite still has its pages, and an owned source is
// remembered before CheckedFree and released last.
void FreeSprite(Sprite* s) {
  MarkSpriteDirty(s);
  Unlink(s);
  --g_sprites.count;
  DropGridReference(s->dest);
  if (s->tpage != nullptr) {
    Page* t = s->tpage;
    s->tpage = nullptr;
    if (t->alpha != nullptr) ReleasePage(t->alpha, true);
    ReleasePage(t, true);
  }
  Page* source = s->owns_source ? s->source : nullptr;
  ReleaseGraphicsHandle(s->handle);
  CheckedFree(s);
  if (source != nullptr) ReleasePageAndOwnedAlpha(source);
}

}  // namespace

// The block comes zeroed, so the sprite starts shown (hide_depth 0), opaque and without timelines.
// Its group is its own handle until a priority call joins it to another.
Sprite* CreateSprite(Page* source, ClipRect rect, Page* dest, bool transformed) {
  auto* s = static_cast<Sprite*>(CheckedCalloc(1, sizeof(Sprite)));
  s->source = source;
  s->src_x = s->base_x = rect.x;
  s->src_y = s->base_y = rect.y;
  s->width = AtLeastOne(rect.w);
  s->height = AtLeastOne(rect.h);
  s->dest = dest;
  s->x = s->y = kSpriteParkedPosition;
  s->transformed = transformed ? 1 : 0;
  s->xscale.current = s->yscale.current = 1.0f;
  s->handle = AcquireSpriteHandle(s);
  s->group = s->handle;
  InsertAfter(nullptr, s);
  ++g_sprites.count;
  AddGridReference(dest);
  return s;
}

bool ReleaseSprite(Sprite* s) {
  if (s == nullptr || s->resident) return false;
  FreeSprite(s);
  return true;
}

Sprite* FindSprite(uint32_t handle) {
  return SpriteOfHandle(handle);
}
Sprite* SpriteListHead() {
  return g_sprites.head;
}
Sprite* SpriteListTail() {
  return g_sprites.tail;
}
uint32_t LiveSpriteCount() {
  return g_sprites.count;
}

bool PageIsSpriteSource(const Page* page) {
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) {
    if (s->source == page) return true;
  }
  return false;
}

bool PageIsSpriteDestination(const Page* page) {
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) {
    if (s->dest == page) return true;
  }
  return false;
}

bool PageUsedBySprites(const Page* page) {
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) {
    if (s->source == page || s->dest == page || s->tpage == page) return true;
    if (s->tpage != nullptr && s->tpage->alpha == page) return true;
  }
  return false;
}

// A plain sprite marks its current cell on the source page, a transformed one its rendered page;
// before the first render there is nothing to mark.
void MarkSpriteDirty(Sprite* s) {
  if (s->transformed) {
    if (s->tpage != nullptr) MarkPageDirty(s->tpage);
  } else {
    MarkDirty(s->source, ClipRect{s->src_x, s->src_y, s->width, s->height});
  }
}

// Walks to the end of ref's group so that the group stays contiguous, then joins it: with A A B on
// the list and ref the first A, the sprite lands between the second A and B. If ref is null or the
// sprite itself, it goes to the tail and keeps its old group.
void SpritePriorityLow(Sprite* s, Sprite* ref) {
  if (ref == s) ref = nullptr;
  Unlink(s);
  if (ref == nullptr) {
    InsertBefore(nullptr, s);
  } else {
    Sprite* last = ref;
    while (last->next != nullptr && last->next->group == ref->group) last = last->next;
    InsertAfter(last, s);
    s->group = ref->group;
  }
  MarkSpriteDirty(s);
}

void SpritePriorityHigh(Sprite* s, Sprite* ref) {
  if (ref == s) ref = nullptr;
  Unlink(s);
  if (ref == nullptr) {
    InsertAfter(nullptr, s);
  } else {
    Sprite* first = ref;
    while (first->prev != nullptr && first->prev->group == ref->group) first = first->prev;
    InsertBefore(first, s);
    s->group = ref->group;
  }
  MarkSpriteDirty(s);
}

// Goes directly behind ref, even in the middle of a group; taking over ref's group keeps that run
// unbroken.
void SpritePriorityLowSingle(Sprite* s, Sprite* ref) {
  if (ref == s) ref = nullptr;
  Unlink(s);
  if (ref == nullptr) {
    InsertBefore(nullptr, s);
  } else {
    InsertAfter(ref, s);
    s->group = ref->group;
  }
  MarkSpriteDirty(s);
}

void SpritePriorityHighSingle(Sprite* s, Sprite* ref) {
  if (ref == s) ref = nullptr;
  Unlink(s);
  if (ref == nullptr) {
    InsertAfter(nullptr, s);
  } else {
    InsertBefore(ref, s);
    s->group = ref->group;
  }
  MarkSpriteDirty(s);
}

void SpritePushAll() {
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) {
    // A sprite that goes out of sight must leave the screen too.
    if (s->hide_depth == 0) MarkSpriteDirty(s);
    // Hiding counts downwards: two pushes give -2, and two pops bring it back through -1 to 0.
    --s->hide_depth;
  }
}

void SpritePopAll() {
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) {
    const int32_t before = s->hide_depth;
    // A pop without a matching push stays at 0.
    s->hide_depth = before >= 0 ? 0 : before + 1;
    if (s->hide_depth == 0) MarkSpriteDirty(s);
  }
}

void SpritePasteAt(Sprite* s, Page* target, int32_t x, int32_t y) {
  if (s->hide_depth != 0 || s->transparency == 255) return;
  const Page* src;
  ClipRect from;
  int64_t at_x = x, at_y = y;
  if (s->transformed) {
    if (s->tpage == nullptr) return;
    src = s->tpage;
    from = ClipRect{0, 0, s->tw, s->th};
  } else {
    src = s->source;
    from = ClipRect{s->src_x, s->src_y, s->width, s->height};
    if (!ClipToPage(src, &from)) return;
    // What clipping cuts from the left or top moves the target by the same amount: a cell at src_x
    // -5 pasted at 10 starts at source 0 and target 15.
    at_x += from.x - s->src_x;
    at_y += from.y - s->src_y;
  }
  int32_t dx = ClampToInt32(at_x), dy = ClampToInt32(at_y);
  if (!ClipCopy(src, &from, target, &dx, &dy)) return;
  DrawSpriteRule(src, from, target, dx, dy, s->transparency);
  MarkDirty(target, ClipRect{dx, dy, from.w, from.h});
}

void SpritePaste(Sprite* s, Page* target, uint32_t now) {
  StepMove(s, now);
  if (s->transformed) {
    SpritePasteAt(s, target, s->tx, s->ty);
  } else {
    SpritePasteAt(s, target, s->x, s->y);
  }
}

bool SelectSpriteCell(Sprite* s, int32_t cell) {
  int32_t nx, ny;
  if (cell == -2) {
    nx = s->base_x;
    ny = s->base_y;
  } else {
    // Cells are numbered row by row from the page's origin, not from base_x and base_y. A sheet
    // 100 wide with cells 32 wide has k = 3, so cell 4 is at (32, height).
    int32_t k = s->source->width / s->width;
    if (k < 1) k = 1;
    nx = ClampToInt32(static_cast<int64_t>(s->width) * (cell % k));
    ny = ClampToInt32(static_cast<int64_t>(cell / k) * s->height);
  }
  if (nx == s->src_x && ny == s->src_y) return false;
  s->src_x = nx;
  s->src_y = ny;
  return true;
}

void MarkAllSpritesResident() {
  // Residents survive ReleaseSprite and ResetSprites, but not ReleaseAllSprites.
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) s->resident = 1;
  MarkAllGridsResident();
}

void ResetSprites() {
  for (Sprite* s = g_sprites.head; s != nullptr; s = s->next) {
    StopTimelines(s);
    s->hide_depth = 0;
    s->x = s->y = kSpriteParkedPosition;
    if (s->tpage != nullptr) {
      Page* t = s->tpage;
      s->tpage = nullptr;
      if (t->alpha != nullptr) ReleasePage(t->alpha, true);
      ReleasePage(t, true);
    }
    s->tx = kSpriteParkedPosition - s->tw / 2;
    s->ty = kSpriteParkedPosition - s->th / 2;
    s->render_valid = 0;
  }
  // `next` is read before FreeSprite releases the node. FreeSprite also drops grid references, so
  // this pass comes before FreeUnusedGrids.
  for (Sprite* s = g_sprites.head; s != nullptr;) {
    Sprite* next = s->next;
    if (!s->resident) FreeSprite(s);
    s = next;
  }
  FreeUnusedGrids();
  if (FrontBuffer() != nullptr && FrontBuffer()->grid == nullptr) AddGridReference(FrontBuffer());
  ResetPages();
  SetInvalidationCounter(0);
}

void ReleaseAllSprites() {
  while (g_sprites.head != nullptr) FreeSprite(g_sprites.head);
  ReleaseAllGrids();
}

}  // namespace vk
