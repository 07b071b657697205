// Pixel loops of the copies and blends, one row at a time.
//
// These hold the exact arithmetic of the engine's blends; they are built
// with full optimisation and must stay bit-exact. 24-bit rows are bytes blue,
// green, red; `n` counts pixels. Transparency m (from an alpha page) and t
// (a constant) run from 0 (opaque) to 255 (transparent).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/page.h"

namespace vk {

// 8-bit indices to 24-bit pixels through a palette.
void PaletteRowTo24(const uint8_t* src, const PaletteEntry* palette, uint8_t* dst, int32_t n);

// Masked blend with extra transparency e (0..254): a = m + e + 1; a >= 255
// leaves d, a <= 2 takes s, else d = (d * a + s * (257 - a)) >> 8.
void MaskedRow24(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, int32_t e);
void MaskedRow8To24(const uint8_t* src, const PaletteEntry* palette, const uint8_t* mask,
                    uint8_t* dst, int32_t n, int32_t e);

// After a masked copy: d_alpha = d_alpha * (m + 1) >> 8.
void FoldAlphaRow(const uint8_t* mask, uint8_t* dst_alpha, int32_t n);

// The rows above work as by memmove: a destination that overlaps its source
// (a page drawn onto itself within one row) sees only old source values.
// On x86 processors they run on 16 pixels at a time with SSE2, or SSSE3
// where present; these one-pixel-at-a-time forms are the reference those
// loops are held to, and the path taken without SSE2.
void MaskedRow24Scalar(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, int32_t e);
void MaskedRow8To24Scalar(const uint8_t* src, const PaletteEntry* palette, const uint8_t* mask,
                          uint8_t* dst, int32_t n, int32_t e);
void FoldAlphaRowScalar(const uint8_t* mask, uint8_t* dst_alpha, int32_t n);

// The instruction sets of the row loops, in order; the alpha fold needs no
// more than SSE2.
enum class BlendIsa : int32_t { kScalar, kSse2, kSsse3 };

// The best set this processor has (asked once).
BlendIsa BlendRowsIsa();

// The masked row through the loop of a given set, so that each can be held
// to the reference; `isa` must not be above BlendRowsIsa().
void MaskedRow24With(BlendIsa isa, const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n,
                     int32_t e);

// Constant transparency t (0..255). 24-bit source: d = (d * (t + 1) + s *
// (256 - t)) >> 8 (the four-bytes-at-a-time form). 8-bit source through the
// palette: the two products floored separately.
void ConstantRow24(const uint8_t* src, uint8_t* dst, int32_t n, int32_t t);
void ConstantRow8To24(const uint8_t* src, const PaletteEntry* palette, uint8_t* dst, int32_t n,
                      int32_t t);

// v = (v * t) >> 8 for every value of an alpha row.
void ScaleAlphaRow(uint8_t* alpha, int32_t n, int32_t t);

}  // namespace vk
