// Fuzzes the ".rc8" decoder: the input follows the 8-bit magic.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/picture_codec.h"

// Puts the palette magic before the input, so mutations need not guess it, then decodes from
// memory and frees any pixels returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(vk::kPictureMagicSize + size);
  std::memcpy(file.data(), vk::kMagicPalette, vk::kPictureMagicSize);
  // An empty input may have a null pointer, which memcpy must not receive even for zero bytes.
  if (size) std::memcpy(file.data() + vk::kPictureMagicSize, data, size);
  vk::Raster raster;
  char report[128];
  vk::DecodePicture(file.data(), file.size(), &raster, report, sizeof report);
  if (raster.pixels) vk::FreeRaster(&raster);
  return 0;
}
