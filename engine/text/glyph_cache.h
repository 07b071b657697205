// The glyph cache: rendered coverage masks of one font kept across runs in
// "savedata\fc_<face>_<4w>x<4s>.fcd" under the work folder.
//
// File layout (little-endian): face name (260 bytes, zero-terminated),
// 4 x width, 4 x size, an advance byte per character code (65536), an int32
// data offset per character code (65536, 0 = not cached), the capacity, the
// used byte count of the data area (at least 4, so that no glyph has offset
// 0), a reserved word written as 0, then the used bytes of data. A glyph is
// `rows` rows of `advance` mask bytes (0 ink, 255 background).
//
// A file is accepted only when its name and sizes are the ones asked for,
// its used count fits the file and every glyph lies inside the data;
// anything else starts an empty cache (the file is rebuilt).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct TextSettings;

inline constexpr size_t kCacheNameSize = 260;
inline constexpr size_t kCacheCodes = 65536;
inline constexpr size_t kCacheHeaderSize = 327960;
inline constexpr uint32_t kCacheGrowth = 0x80000;

// Saves the active cache when modified, then opens the one for (face, size,
// width); an empty face only closes. Returns true when glyphs were loaded
// from a file.
bool OpenGlyphCache(const char* face, int32_t size, int32_t width);
// Saves the active cache when it was modified (and LOADSAVEDISABLE is not 1).
void SaveGlyphCache();
void CloseGlyphCache();  // saves, then forgets
bool GlyphCacheActive();

// The record matches when the face is the cache's and its size and width
// times 4 (anti-aliasing) or 1 equal the cache's.
bool GlyphCacheMatches(const TextSettings& s);

// A cached glyph of `rows` rows, or nullptr; *advance receives its advance.
const uint8_t* CachedGlyph(uint32_t code, int32_t rows, int32_t* advance);
// The advance of a cached glyph, or -1.
int32_t CachedAdvance(uint32_t code);
// Adds a glyph whose rows are `stride` bytes apart. Glyphs wider than 255
// are not cached.
void CacheGlyph(uint32_t code, int32_t advance, int32_t rows, const uint8_t* mask, int32_t stride);

// The file name for a face and sizes, with the characters that cannot be
// part of a file name (\ / : * ? " < > | and control bytes) replaced by '_'.
void GlyphCacheFileName(const char* face, int32_t width4, int32_t size4, char* out, size_t size);

// Tests: the number of glyphs cached and the used data bytes.
uint32_t GlyphCacheCount();
uint32_t GlyphCacheUsed();

}  // namespace vk
