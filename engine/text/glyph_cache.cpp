/*
 * Keeps the glyph masks of one font in a single growing data block, with an advance and an offset
 * for each character code, and mirrors them to a file. Opening a cache closes the previous one,
 * then loads the matching file or starts empty. New glyphs are appended to the block and lookups
 * return pointers into it. Closing writes the file again if glyphs were added. The state is one
 * process-wide object used without a lock.
 */
#include "engine/text/glyph_cache.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/env_file.h"
#include "engine/resources/fast_read.h"
#include "engine/text/text_settings.h"
#include "platform/platform.h"

namespace vk {
namespace {

constexpr size_t kAdvanceTable = 268;
// The fields follow each other without gaps: 268 + 65536 puts the offsets at 65804, 4 * 65536 more
// puts the capacity at 327948, and the reserved word at 327956 ends at 327960, the header size.
constexpr size_t kOffsetTable = kAdvanceTable + kCacheCodes;
constexpr size_t kCapacityField = kOffsetTable + 4 * kCacheCodes;
constexpr size_t kUsedField = kCapacityField + 4;
constexpr size_t kReservedField = kUsedField + 4;
static_assert(kReservedField + 4 == kCacheHeaderSize);

struct GlyphCache {
  bool active;
  bool modified;
  char name[kCacheNameSize];
  int32_t width4, size4;
  uint8_t advances[kCacheCodes];
  uint32_t offsets[kCacheCodes];
  uint8_t* data;
  uint32_t capacity;
  uint32_t used;
  uint32_t count;
};

GlyphCache& Cache() {
  static GlyphCache* cache = static_cast<GlyphCache*>(CheckedCalloc(1, sizeof(GlyphCache)));
  return *cache;
}

void StartEmpty(GlyphCache& c) {
  std::memset(c.advances, 0, sizeof c.advances);
  std::memset(c.offsets, 0, sizeof c.offsets);
  CheckedFree(c.data);
  c.capacity = kCacheGrowth;
  c.data = static_cast<uint8_t*>(CheckedAlloc(c.capacity));
  // These four bytes are filler: the first glyph lands at offset 4, which keeps 0 free to mean
  // "not cached".
  std::memset(c.data, 0, 4);
  c.used = 4;
  c.count = 0;
  c.modified = false;
}

void FilePath(const GlyphCache& c, char* out, size_t size) {
  char name[kCacheNameSize + 64];
  GlyphCacheFileName(c.name, c.width4, c.size4, name, sizeof name);
  WorkPath(name, out, size);
}

// Rows stored per glyph for a cache of this size: the anti-aliased size
// (the smallest a matching record can have), used to check a loaded file.
int32_t MinimumRows(const GlyphCache& c) {
  // A size4 of 96 gives 24 rows. A record of size 96 without anti-aliasing stores more rows, which
  // this lower bound does not see.
  return c.size4 / 4 > 0 ? c.size4 / 4 : 1;
}

// The tables are filled while they are being checked, so after a false return the cache holds a
// partial mix and has to be started empty again.
bool ParseHeader(GlyphCache& c, const uint8_t* header, int64_t file_size) {
  char name[kCacheNameSize];
  std::memcpy(name, header, kCacheNameSize);
  // strcmp needs a terminator inside the 260 bytes, or it would read past the array.
  if (std::memchr(name, 0, kCacheNameSize) == nullptr) return false;
  if (std::strcmp(name, c.name) != 0) return false;
  if (static_cast<int32_t>(ReadU32(header + 260)) != c.width4 ||
      static_cast<int32_t>(ReadU32(header + 264)) != c.size4)
    return false;
  const uint32_t used = ReadU32(header + kUsedField);
  // The upper limit keeps used + kCacheGrowth, the capacity LoadFile allocates, within 31 bits.
  if (used < 4 || used > 0x7FFFFFFFu - kCacheGrowth ||
      static_cast<int64_t>(used) > file_size - static_cast<int64_t>(kCacheHeaderSize))
    return false;
  const uint64_t rows = static_cast<uint64_t>(MinimumRows(c));
  uint32_t count = 0;
  for (size_t code = 0; code < kCacheCodes; ++code) {
    const uint32_t offset = ReadU32(header + kOffsetTable + 4 * code);
    const uint8_t advance = header[kAdvanceTable + code];
    c.advances[code] = advance;
    c.offsets[code] = offset;
    if (offset == 0) continue;
    // The sum is taken in 64 bits so that a huge offset cannot wrap. With offset 4, advance 12 and
    // 24 rows the glyph needs used to be at least 292.
    if (offset < 4 || offset + static_cast<uint64_t>(advance) * rows > used) return false;
    ++count;
  }
  c.used = used;
  c.count = count;
  return true;
}

bool LoadFile(GlyphCache& c) {
  char path[600];
  FilePath(c, path, sizeof path);
  plat::File* f = plat::file_open(path, "rb");
  if (!f) return false;
  const int64_t file_size = plat::file_size(f);
  uint8_t* header = static_cast<uint8_t*>(CheckedAlloc(kCacheHeaderSize));
  bool ok = file_size >= static_cast<int64_t>(kCacheHeaderSize) &&
            plat::file_read(f, header, kCacheHeaderSize) == kCacheHeaderSize &&
            ParseHeader(c, header, file_size);
  CheckedFree(header);
  if (ok) {
    CheckedFree(c.data);
    c.capacity = c.used + kCacheGrowth;
    c.data = static_cast<uint8_t*>(CheckedAlloc(c.capacity));
    ok = plat::file_read(f, c.data, c.used) == c.used;
  }
  plat::file_close(f);
  return ok;
}

void WriteFile(const GlyphCache& c) {
  char path[600];
  char folder[600];
  WorkPath("savedata", folder, sizeof folder);
  if (!plat::path_is_dir(folder)) plat::path_make_dir(folder);
  FilePath(c, path, sizeof path);
  uint8_t* header = static_cast<uint8_t*>(CheckedAlloc(kCacheHeaderSize));
  std::memset(header, 0, kCacheHeaderSize);
  // The header was zeroed before, so the name is terminated and the reserved word is written as 0.
  std::memcpy(header, c.name, std::strlen(c.name));
  WriteU32(header + 260, static_cast<uint32_t>(c.width4));
  WriteU32(header + 264, static_cast<uint32_t>(c.size4));
  std::memcpy(header + kAdvanceTable, c.advances, kCacheCodes);
  for (size_t code = 0; code < kCacheCodes; ++code)
    WriteU32(header + kOffsetTable + 4 * code, c.offsets[code]);
  WriteU32(header + kCapacityField, c.capacity);
  WriteU32(header + kUsedField, c.used);
  plat::File* f = plat::file_open(path, "wb");
  if (f) {  // a cache that cannot be written is skipped silently
    plat::file_write(f, header, kCacheHeaderSize);
    plat::file_write(f, c.data, c.used);
    plat::file_close(f);
  }
  CheckedFree(header);
}

}  // namespace

// The face "A/B" with width4 48 and size4 96 gives savedata\fc_A_B_048x096.fcd.
void GlyphCacheFileName(const char* face, int32_t width4, int32_t size4, char* out, size_t size) {
  char safe[kCacheNameSize];
  CopyBounded(safe, sizeof safe, face ? face : "");
  for (size_t i = 0; safe[i];) {
    if (IsLeadByte(safe[i]) && safe[i + 1]) {
      i += 2;  // a double-byte character stays whole (its trail may be 0x5C)
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(safe[i]);
    // b is never 0 here because the loop stops at the terminator; strchr would otherwise match a
    // zero at the end of its list.
    if (b < 0x20 || std::strchr("\\/:*?\"<>|", b)) safe[i] = '_';
    ++i;
  }
  // ".." can only remain as part of a plain name now: no separator is left.
  std::snprintf(out, size, "savedata\\fc_%s_%03dx%03d.fcd", safe, width4, size4);
}

bool OpenGlyphCache(const char* face, int32_t size, int32_t width) {
  // The old cache has to be saved before the name and sizes below are overwritten, since its file
  // name is built from them.
  CloseGlyphCache();
  if (!face || !face[0]) return false;
  GlyphCache& c = Cache();
  CopyBounded(c.name, sizeof c.name, face);
  c.size4 = 4 * size;
  c.width4 = 4 * width;
  c.active = true;
  StartEmpty(c);
  if (LoadFile(c)) return true;
  // A refused file may already have filled the tables or replaced the data, so everything is reset
  // once more.
  StartEmpty(c);
  return false;
}

void SaveGlyphCache() {
  GlyphCache& c = Cache();
  if (!c.active || !c.modified) return;
  if (EnvInt("LOADSAVEDISABLE", 0) == 1) return;
  WriteFile(c);
  c.modified = false;
}

void CloseGlyphCache() {
  GlyphCache& c = Cache();
  // Saving comes first because it does nothing once active is false, and it still needs the name
  // and the data.
  SaveGlyphCache();
  c.active = false;
  c.name[0] = 0;
  CheckedFree(c.data);
  c.data = nullptr;
  c.used = c.capacity = c.count = 0;
}

bool GlyphCacheActive() {
  return Cache().active;
}

bool GlyphCacheMatches(const TextSettings& s) {
  const GlyphCache& c = Cache();
  if (!c.active || std::strcmp(c.name, s.face) != 0) return false;
  // With size4 96, a record of size 24 matches under anti-aliasing and one of size 96 matches
  // without it. The 64-bit scale keeps the products from overflowing.
  const int64_t scale = AntiAliasActive() ? 4 : 1;
  return c.size4 == s.size * scale && c.width4 == s.width * scale;
}

// The result points into the data block, so it is valid only until CacheGlyph grows the block or
// the cache is closed. The row count is not stored; the check against used only keeps the read
// inside the data.
const uint8_t* CachedGlyph(uint32_t code, int32_t rows, int32_t* advance) {
  const GlyphCache& c = Cache();
  if (!c.active || code >= kCacheCodes || c.offsets[code] == 0 || rows <= 0) return nullptr;
  const uint64_t end = c.offsets[code] + static_cast<uint64_t>(c.advances[code]) * rows;
  if (end > c.used) return nullptr;
  *advance = c.advances[code];
  return c.data + c.offsets[code];
}

int32_t CachedAdvance(uint32_t code) {
  const GlyphCache& c = Cache();
  if (!c.active || code >= kCacheCodes || c.offsets[code] == 0) return -1;
  return c.advances[code];
}

void CacheGlyph(uint32_t code, int32_t advance, int32_t rows, const uint8_t* mask, int32_t stride) {
  GlyphCache& c = Cache();
  // The first mask stored for a code stays; later calls for the same code change nothing.
  if (!c.active || code >= kCacheCodes || c.offsets[code] != 0) return;
  // An advance has to fit its one-byte table entry. An advance of 0 takes no data but still gets a
  // nonzero offset, so the glyph counts as cached.
  if (advance < 0 || advance > 255 || rows <= 0) return;
  const uint64_t bytes = static_cast<uint64_t>(advance) * rows;
  if (c.used + bytes + 16 > 0x7FFFFFFFu) return;
  // Capacity grows in steps of kCacheGrowth until more than 16 spare bytes remain after the new
  // glyph.
  uint64_t capacity = c.capacity;
  while (c.used + bytes + 16 >= capacity) capacity += kCacheGrowth;
  if (capacity != c.capacity) {
    c.data = static_cast<uint8_t*>(CheckedRealloc(c.data, capacity));
    c.capacity = static_cast<uint32_t>(capacity);
  }
  uint8_t* out = c.data + c.used;
  // Rows are packed to exactly `advance` bytes, which drops the padding that `stride` leaves
  // between them.
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(out + static_cast<int64_t>(y) * advance, mask + static_cast<int64_t>(y) * stride,
                static_cast<size_t>(advance));
  c.advances[code] = static_cast<uint8_t>(advance);
  c.offsets[code] = c.used;
  c.used += static_cast<uint32_t>(bytes);
  ++c.count;
  c.modified = true;
}

uint32_t GlyphCacheCount() {
  return Cache().count;
}
uint32_t GlyphCacheUsed() {
  return Cache().used;
}

}  // namespace vk
