/*
 * Holds resident copies of decoded pictures in a list ordered by last use, with a running total of
 * their costs. Insertion, a budget change and an unpin each end in EvictToBudget, which frees from
 * the least recently used end. FindCachedPicture does not pin, so a caller that keeps the page
 * must call PinCachedPicture before anything that can evict, and ReleaseCachedPicture once for
 * each pin.
 */
#include "engine/graphics/picture_cache.h"

#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/picture_codec.h"
#include "engine/graphics/page.h"

namespace vk {
namespace {

constexpr uint64_t kMinBudget = 4ull * 1024 * 1024;
constexpr uint64_t kMaxBudget = 256ull * 1024 * 1024;

struct CacheEntry {
  char name[kPictureBaseNameMax + 1];
  uint64_t cost;
  Page* page;  // resident
  uint32_t pins;
  CacheEntry* prev;
  CacheEntry* next;
};

struct PictureCache {
  CacheEntry* head = nullptr;
  CacheEntry* tail = nullptr;
  uint64_t budget = 0;
  uint64_t total = 0;
  uint32_t entries = 0;
  uint32_t lookups = 0;
  uint32_t hits = 0;
};
PictureCache g_cache;

// Leaves total and entries alone, so a look-up can use it to move an entry to the head.
void Unlink(CacheEntry* e) {
  (e->prev ? e->prev->next : g_cache.head) = e->next;
  (e->next ? e->next->prev : g_cache.tail) = e->prev;
  e->prev = e->next = nullptr;
}

void LinkAtHead(CacheEntry* e) {
  e->prev = nullptr;
  e->next = g_cache.head;
  (g_cache.head ? g_cache.head->prev : g_cache.tail) = e;
  g_cache.head = e;
}

void FreeEntry(CacheEntry* e) {
  Unlink(e);
  g_cache.total -= e->cost;
  --g_cache.entries;
  // The cached page is resident, so an unforced release would refuse it.
  ReleasePage(e->page, true);
  CheckedFree(e);
}

// Evicts from the tail, passing over pinned entries.
void EvictToBudget() {
  CacheEntry* e = g_cache.tail;
  while (e && g_cache.total > g_cache.budget) {
    // Read before e may be freed. When only pinned entries remain, the total can stay over budget
    // until a later unpin.
    CacheEntry* prev = e->prev;
    if (e->pins == 0) FreeEntry(e);
    e = prev;
  }
}

CacheEntry* EntryByName(const char* base_name) {
  for (CacheEntry* e = g_cache.head; e; e = e->next) {
    if (CompareNoCase(e->name, base_name) == 0) return e;
  }
  return nullptr;
}

CacheEntry* EntryByPage(const Page* page) {
  for (CacheEntry* e = g_cache.head; e; e = e->next) {
    if (e->page == page) return e;
  }
  return nullptr;
}

}  // namespace

uint64_t PictureCacheBudgetFor(uint64_t physical_memory) {
  const uint64_t half = physical_memory / 2;
  return half < kMinBudget ? kMinBudget : half > kMaxBudget ? kMaxBudget : half;
}

void SetPictureCacheBudget(uint64_t bytes) {
  g_cache.budget = bytes;
  EvictToBudget();
}

uint64_t PictureCacheBudget() {
  return g_cache.budget;
}

// A 640x480 24-bit page has a stride of 1920 and costs 921600 + 368 = 921968. The 1024 equals 256
// palette entries of 4 bytes.
uint64_t PictureCacheCost(const Page* page) {
  return uint64_t(page->stride) * uint64_t(page->height) + 368 + (page->indexed ? 1024 : 0);
}

Page* FindCachedPicture(const char* base_name, bool count) {
  if (count) ++g_cache.lookups;
  CacheEntry* e = EntryByName(base_name);
  if (!e) return nullptr;
  if (count) ++g_cache.hits;
  Unlink(e);
  LinkAtHead(e);
  return e->page;
}

void PinCachedPicture(Page* page) {
  if (CacheEntry* e = EntryByPage(page)) ++e->pins;
}

bool ReleaseCachedPicture(Page* page) {
  CacheEntry* e = EntryByPage(page);
  if (!e) return false;
  if (e->pins > 0) --e->pins;
  EvictToBudget();
  return true;
}

Page* CopyPicturePage(const Page* page, bool resident) {
  Page* copy = CreatePage(page->width, page->height, page->indexed ? 8 : 24, resident);
  if (page->indexed) std::memcpy(copy->palette, page->palette, 256 * sizeof(PaletteEntry));
  // Equal width and depth give both pages the same stride, so one block copy covers every row.
  std::memcpy(copy->pixels, page->pixels, size_t(page->stride) * size_t(page->height));
  return copy;
}

void InsertCachedPicture(const char* base_name, const Page* page) {
  if (g_cache.budget == 0 || EntryByName(base_name)) return;
  auto* e = static_cast<CacheEntry*>(CheckedCalloc(1, sizeof(CacheEntry)));
  CopyBounded(e->name, sizeof e->name, base_name);
  e->page = CopyPicturePage(page, true);
  e->cost = PictureCacheCost(e->page);
  LinkAtHead(e);
  g_cache.total += e->cost;
  ++g_cache.entries;
  // The new entry is unpinned and at the head, so one that alone exceeds the budget goes last,
  // after every other unpinned entry.
  EvictToBudget();
}

PictureCacheStats GetPictureCacheStats() {
  PictureCacheStats s{};
  s.lookups = g_cache.lookups;
  s.hits = g_cache.hits;
  s.entries = g_cache.entries;
  // Rounds down, so 2 hits in 3 look-ups give 66; the 64-bit product cannot overflow.
  s.hit_rate = g_cache.lookups ? uint32_t(uint64_t(g_cache.hits) * 100 / g_cache.lookups) : 0;
  s.total_cost = g_cache.total;
  return s;
}

void ClearPictureCache() {
  while (g_cache.head) FreeEntry(g_cache.head);
  g_cache.lookups = g_cache.hits = 0;
}

}  // namespace vk
