// A small PNG writer for test fixtures: any colour type, interlaced or not,
// palettes of any length, tRNS.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace vktest {

struct PngPicture {
  uint32_t width = 1;
  uint32_t height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  std::vector<uint8_t> rows;        // unpadded rows in the file's sample order (RGB)
  std::vector<png_color> palette;   // PLTE entries
  std::vector<uint8_t> trns_alpha;  // palette transparency
  bool has_key = false;             // tRNS colour key
  png_color_16 key = {};
};

inline void AppendBytes(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
inline void NoFlush(png_structp) {}

inline std::vector<uint8_t> WriteTestPng(const PngPicture& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_check_for_invalid_index(png, 0);  // fixtures may index past a short palette
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  }
  if (!s.trns_alpha.empty() || s.has_key) {
    png_set_tRNS(png, info, s.trns_alpha.empty() ? nullptr : s.trns_alpha.data(),
                 int(s.trns_alpha.size()), s.has_key ? &s.key : nullptr);
  }
  png_write_info(png, info);
  if (s.interlaced) png_set_interlace_handling(png);
  const size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(s.height);
  for (uint32_t y = 0; y < s.height; ++y) {
    rows[y] = const_cast<png_bytep>(s.rows.data() + y * row_bytes);
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace vktest
