// Fuzzes the engine's PNG reader (libpng under the page cap, palettes padded
// to 256 entries, masks from tRNS and alpha) on inputs held in memory.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/page.h"
#include "engine/graphics/png_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vk::Page* colour = nullptr;
  vk::Page* alpha = nullptr;
  char message[128];
  if (vk::DecodePngBytes(data, size, &colour, &alpha, message, sizeof message)) {
    if (alpha) vk::ReleasePage(alpha, true);
    vk::ReleasePage(colour, true);
  }
  return 0;
}
