// Fuzzes the ".rct" decoder: the first input byte picks a complete or a
// difference picture, the rest follows the magic. A decoded difference
// picture is merged over a small fixed base.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/picture_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> file(vk::kPictureMagicSize + size - 1);
  std::memcpy(file.data(), (data[0] & 1) ? vk::kMagicDifference : vk::kMagicFullColour,
              vk::kPictureMagicSize);
  if (size > 1) std::memcpy(file.data() + vk::kPictureMagicSize, data + 1, size - 1);
  vk::Raster raster;
  char report[128];
  vk::PictureStatus status =
      vk::DecodePicture(file.data(), file.size(), &raster, report, sizeof report);
  if (raster.pixels) {
    static const uint8_t base[4 * 3 * 3] = {};
    vk::MergeDifference(raster.pixels, raster.stride, raster.width, raster.height, base, 12, 3, 3);
    vk::FreeRaster(&raster);
  }
  (void)status;
  return 0;
}
