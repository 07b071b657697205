// The picture-loading built-ins: page_create_file, page_create_file_withalfa,
// pic_unpack, pic_len_x, pic_len_y, pic_is_exist. Each script handler reads
// its arguments and calls the function of the same meaning below.
#pragma once

#include <cstdint>

namespace vk {

struct Page;

// Binds the built-ins to their keys.
void RegisterPictureBuiltins();

// A new page holding the picture (a copy); with `with_mask` the picture's
// mask, when there is one that is 8-bit and of the picture's size, becomes
// its owned alpha page. A missing picture, or one that does not decode, is
// reported and gives a cleared 1x1 page (8-bit for mask names).
Page* PageCreateFile(const char* name, bool with_mask);
// Draws the picture into the page at (x, y), through its mask when there is
// one that fits.
void PicUnpack(uint32_t page_handle, const char* name, int32_t x, int32_t y);
// The picture's width or height; 1 when it stays missing.
int32_t PicLength(const char* name, bool height);
bool PicIsExist(const char* name);

}  // namespace vk
