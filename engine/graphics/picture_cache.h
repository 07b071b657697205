// The picture cache: decoded pictures kept by base name within a memory
// budget, most recently used first.
//
// Pages handed out from the cache are pinned until their user lets go
// (ReleaseCachedPicture): eviction passes over pinned entries, so a picture
// stays valid while its user loads more pictures (its mask, its base).
#pragma once

#include <cstdint>

namespace vk {

struct Page;

// Budget from the physical memory: half of it, within 4 MB and 256 MB.
uint64_t PictureCacheBudgetFor(uint64_t physical_memory);
// Sets the budget (0 disables the cache) and evicts down to it.
void SetPictureCacheBudget(uint64_t bytes);
uint64_t PictureCacheBudget();

// stride * height + 368, plus 1024 for an 8-bit page.
uint64_t PictureCacheCost(const Page* page);

// The cached page of a base name (moved to the head of the list), or
// nullptr. `count` adds the look-up (and a hit) to the statistics.
Page* FindCachedPicture(const char* base_name, bool count);
// Pins an entry's page for a user; ReleaseCachedPicture unpins it.
void PinCachedPicture(Page* page);
// Unpins a cached page; false when the page is no cache page.
bool ReleaseCachedPicture(Page* page);

// Puts a resident copy of `page` into the cache under `base_name` and
// evicts unpinned entries from the tail while the total exceeds the budget
// (the new entry too, when it alone is too large). An entry already held
// under that name is kept as it is.
void InsertCachedPicture(const char* base_name, const Page* page);

// A new page of the same size and depth with the same palette and pixels.
Page* CopyPicturePage(const Page* page, bool resident);

struct PictureCacheStats {
  uint32_t lookups;
  uint32_t hits;
  uint32_t entries;
  uint32_t hit_rate;  // percent, 0 before the first look-up
  uint64_t total_cost;
};
PictureCacheStats GetPictureCacheStats();

// Releases every entry (forced) and clears the statistics.
void ClearPictureCache();

}  // namespace vk
