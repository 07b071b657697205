/*
 * Saves rows of blue, green, red pixels as PNG files and loads them back through libpng. Both
 * directions open the file, arm libpng's error jump, write or check the image header, and then
 * move the rows from top to bottom. They share no state, so one call leaves nothing behind for the
 * next.
 */
#include "tests/support/test_png.h"

#include <png.h>

#include <cstdio>

namespace vktest {

bool WriteBgrPng(const std::string& path, int32_t w, int32_t h, const uint8_t* rows,
                 size_t stride) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Errors that libpng raises from here on jump back to this test with a non-zero result, so the
  // struct and the file are released here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_bgr(png);
  png_write_info(png, info);
  for (int32_t y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadBgrPng(const std::string& path, int32_t* w, int32_t* h, std::vector<uint8_t>* bgr) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Tested before the outputs are touched: a refused image leaves w, h and bgr unchanged.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_set_bgr(png);
  *w = static_cast<int32_t>(png_get_image_width(png, info));
  *h = static_cast<int32_t>(png_get_image_height(png, info));
  // A 2 by 2 image takes 2 * 3 * 2 = 12 bytes, and its row 1 starts at byte 6.
  bgr->assign(static_cast<size_t>(*w) * 3 * *h, 0);
  for (int32_t y = 0; y < *h; ++y)
    png_read_row(png, bgr->data() + static_cast<size_t>(y) * *w * 3, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace vktest
