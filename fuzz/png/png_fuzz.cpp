// Fuzzes the engine's PNG reader (libpng under the page cap, palettes padded
// to 256 entries, masks from tRNS and alpha) on inputs held in memory.
// The harness writes the PNG signature and repairs every chunk's CRC, so
// that mutations reach the reader instead of stopping at a checksum.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/page.h"
#include "engine/graphics/png_loader.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void RepairCrcs(std::vector<uint8_t>* file) {
  size_t at = sizeof kSignature;
  while (file->size() - at >= 12) {
    const uint32_t length = Big32(file->data() + at);
    if (length > file->size() - at - 12) break;
    uint8_t* type = file->data() + at + 4;
    const uint32_t crc = uint32_t(crc32(0, type, length + 4));
    uint8_t* out = type + 4 + length;
    out[0] = uint8_t(crc >> 24), out[1] = uint8_t(crc >> 16), out[2] = uint8_t(crc >> 8);
    out[3] = uint8_t(crc);
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature);
  if (size > sizeof kSignature) file.insert(file.end(), data + sizeof kSignature, data + size);
  RepairCrcs(&file);
  vk::Page* colour = nullptr;
  vk::Page* alpha = nullptr;
  char message[128];
  if (vk::DecodePngBytes(file.data(), file.size(), &colour, &alpha, message, sizeof message)) {
    if (alpha) vk::ReleasePage(alpha, true);
    vk::ReleasePage(colour, true);
  }
  return 0;
}
