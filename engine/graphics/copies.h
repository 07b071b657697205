// Rectangle copies between pages, shared by the graphic operations, the
// picture loader, the sprite compositor and text output.
//
// All of them take an already clipped rectangle (ClipCopy): `rect` on the
// source and its top-left (dx, dy) on the destination. Rows run top to
// bottom when dy < rect.y, else bottom to top, so that copies within one page
// are overlap-safe. None of them marks anything dirty.
#pragma once

#include <cstdint>

#include "engine/graphics/page.h"

namespace vk {

// 8->8 and 24->24 copy bytes; 8->24 goes through the palette; 24->8 does
// nothing.
void PlainCopy(const Page* src, ClipRect rect, Page* dst, int32_t dx, int32_t dy);

// Plain copy of the same rectangle between two 8-bit pages (alpha pages).
void CopyAlphaRect(const Page* src_alpha, ClipRect rect, Page* dst_alpha, int32_t dx, int32_t dy);

// Draws src through `mask` (an 8-bit page covering at least the source
// rectangle; normally src->alpha) with extra transparency e. 255 or more
// draws nothing. Into a 24-bit destination it blends and folds the mask into
// the destination's alpha page when it has one; into an 8-bit destination an
// 8-bit source's indices are copied without the mask.
void MaskedCopy(const Page* src, const Page* mask, ClipRect rect, Page* dst, int32_t dx, int32_t dy,
                int32_t e);

// One transparency t (clamped to 0..255) for all pixels, into a 24-bit
// destination (an 8-bit destination takes an 8-bit source's indices).
void ConstantCopy(const Page* src, ClipRect rect, Page* dst, int32_t dx, int32_t dy, int32_t t);

// Sets every value of a rectangle of an 8-bit page.
void FillAlphaRect(Page* alpha, ClipRect rect, uint8_t value);

// The sprite drawing rule: picks plain, constant or masked copy from whether
// the pages have alpha pages and t, and keeps the destination's alpha page
// in step.
void DrawSpriteRule(const Page* src, ClipRect rect, Page* dst, int32_t dx, int32_t dy, int32_t t);

}  // namespace vk
