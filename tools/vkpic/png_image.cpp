/*
 * Converts between PNG bytes in memory and Image through libpng's simplified API. Both directions
 * fill a png_image, choose the 8-bit layout libpng should use, then copy between that interleaved
 * buffer and Image's separate colour, index and alpha arrays. Grey pictures travel as indices with
 * a palette, colour ones as BGR.
 */
#include "tools/vkpic/png_image.h"

#include <png.h>

#include <cstring>

namespace vkpic {

bool ReadPng(const std::vector<uint8_t>& file, Image* out, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng refuses the struct unless the version is set and the rest is zeroed.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
    *error = std::string("not a readable PNG: ") + png.message;
    return false;
  }
  // Both flags must be taken before png.format is overwritten below: until then it describes the
  // file, afterwards the layout libpng converts to. PNG_IMAGE_SIZE also depends on the new value.
  const bool grey = (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  const bool has_alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = grey ? PNG_FORMAT_GA : PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    *error = std::string("PNG decode failed: ") + png.message;
    png_image_free(&png);
    return false;
  }
  *out = Image{};
  out->width = static_cast<int32_t>(png.width);
  out->height = static_cast<int32_t>(png.height);
  const size_t count = size_t(png.width) * png.height;
  // Alpha stays empty for a file without transparency, which Image defines as solid.
  if (has_alpha) out->alpha.resize(count);
  if (grey) {
    // Grey pictures (masks among them) keep their levels as palette indices.
    out->indexed = true;
    out->indices.resize(count);
    // Entry i is the grey (i, i, i), so index 200 shows as level 200.
    for (int i = 0; i < 256; ++i) std::memset(out->palette[i], i, 3);
    for (size_t i = 0; i < count; ++i) {
      out->indices[i] = pixels[i * 2];
      if (has_alpha) out->alpha[i] = pixels[i * 2 + 1];
    }
    return true;
  }
  out->bgr.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&out->bgr[i * 3], &pixels[i * 4], 3);
    if (has_alpha) out->alpha[i] = pixels[i * 4 + 3];
  }
  return true;
}

bool WritePng(const Image& image, std::vector<uint8_t>* out, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  const size_t count = size_t(image.width) * image.height;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> colormap;
  // Alpha counts only with one value per pixel; otherwise the picture is written as solid.
  const bool alpha = image.alpha.size() == count;
  if (image.indexed && !alpha) {
    png.format = PNG_FORMAT_BGR_COLORMAP;
    png.colormap_entries = 256;
    colormap.assign(&image.palette[0][0], &image.palette[0][0] + 256 * 3);
    pixels = image.indices;
  } else {
    // The colour map is written as BGR without opacity, so an indexed image with alpha is expanded
    // to 32-bit pixels.
    const std::vector<uint8_t> bgr = ToBgr(image);
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const size_t bpp = alpha ? 4 : 3;
    pixels.resize(count * bpp);
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&pixels[i * bpp], &bgr[i * 3], 3);
      if (alpha) pixels[i * 4 + 3] = image.alpha[i];
    }
  }
  // The first call has no buffer and only reports the size needed; the second writes, then sets
  // size to the bytes used, to which the vector is trimmed.
  png_alloc_size_t size = 0;
  const void* map = colormap.empty() ? nullptr : colormap.data();
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, map)) {
    *error = std::string("PNG encode failed: ") + png.message;
    return false;
  }
  out->resize(size);
  if (!png_image_write_to_memory(&png, out->data(), &size, 0, pixels.data(), 0, map)) {
    *error = std::string("PNG encode failed: ") + png.message;
    return false;
  }
  out->resize(size);
  return true;
}

}  // namespace vkpic
