// The text renderer: measures and draws code page 932 strings into pages
// through the glyph raster of the platform, with 4 x 4 anti-aliasing, the
// double draw of thickened faces, drop shadow and outlines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/page.h"
#include "engine/text/text_settings.h"

namespace vk {

struct DrawnText {
  ClipRect rect;    // the drawn area, effects included (marked dirty)
  int32_t advance;  // how far x moves
};

// Character code of the character at text[0..length): its byte, or first
// byte + 256 x second byte for a double-byte character. *bytes receives 1
// or 2.
uint32_t CharCode(const char* text, size_t length, size_t* bytes);

// Advance of one character (cache or raster).
int32_t MeasureChar(const TextSettings& s, const char* ch, size_t bytes);
// Total width of a string.
int32_t MeasureString(const TextSettings& s, const char* text, size_t length);

// Draws the string with its top-left at (s.x, s.y) on `page`.
DrawnText DrawString(const TextSettings& s, Page* page, const char* text, size_t length);

// The console's one-shot advance: the next DrawString reports value + 1.
void SetPendingAdvance(int32_t value);

// Releases the mask and the raster font (the text reset; the next string
// makes them again).
void ReleaseTextRaster();

}  // namespace vk
