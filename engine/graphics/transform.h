// Copies that change geometry: the nearest-pixel stretch, the rotated and
// scaled copy in 14-bit fixed point (also used for transformed sprites) and
// the mosaic.
#pragma once

#include <cstdint>

#include "engine/graphics/page.h"

namespace vk {

// Turns and scales `src_rect` of src about its centre onto the centre of
// `dst_rect` of dst (neither needs to lie inside its page). A positive
// angle (degrees) turns clockwise on the screen; negative scales mirror.
// Marks nothing dirty.
void RotatedCopy(const Page* src, ClipRect src_rect, Page* dst, ClipRect dst_rect, double angle,
                 double x_scale, double y_scale);

// The built-in operations, pages by handle; they report missing pages and
// mark the destination rectangle dirty.
void GrpModifyCopy(uint32_t src, ClipRect src_rect, uint32_t dst, ClipRect dst_rect, double angle,
                   double x_scale, double y_scale);
void GrpModCopy(uint32_t src, ClipRect src_rect, uint32_t dst, ClipRect dst_rect);
void MakeMosaic(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst,
                int32_t dx, int32_t dy, int32_t cell);

// The random generator the mosaic draws from (the script random built-in's
// generator, 0..32767 per draw). Until set, an own generator of the same
// form is used; setting nullptr restarts that generator from seed 1.
void SetGraphicsRandom(uint32_t (*draw)());

}  // namespace vk
