// The graphic operations scripts apply to pages, with their checks and
// reports. Pages are given by handle; a handle that is not a live page
// reports the operation's message and changes nothing. Every operation clips
// with the page rules, does nothing when nothing is left and marks the
// changed destination rectangle dirty.
#pragma once

#include <cstdint>

namespace vk {

// Colour values are 0x00BBGGRR.
int32_t PointGet(uint32_t page, int32_t x, int32_t y);  // -1 outside, 0 for no page
void PointSet(uint32_t page, int32_t x, int32_t y, uint32_t colour);
void BoxFill(uint32_t page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
void ExtBoxFill(uint32_t page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                int32_t transparency);
void MulBoxFill(uint32_t page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
void ReverseBox(uint32_t page, int32_t x, int32_t y, int32_t w, int32_t h);
// keep < 0: no eighth parameter.
void Sepia(uint32_t page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t dark, uint32_t light,
           int32_t keep);

void GrpCopy(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst, int32_t dx,
             int32_t dy);
void GrpSwap(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst, int32_t dx,
             int32_t dy);
void GrpExtCopy(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst,
                int32_t dx, int32_t dy, int32_t transparency);
// `table` holds table_size script integers; at least 256 are needed.
void GrpAlfaTabledCopy(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t dst,
                       int32_t dx, int32_t dy, uint32_t alpha_base, const int32_t* table,
                       uint32_t table_size);
void MakeAlfaTable(uint32_t src_alpha, uint32_t dst_alpha, const int32_t* table,
                   uint32_t table_size);

// red | green << 8 | blue << 16, each modulo 256.
uint32_t Rgb(int32_t red, int32_t green, int32_t blue);

}  // namespace vk
