// PNG files for the picture tools, read from and written to memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vkpic/picture_encoder.h"

namespace vkpic {

// Reads any PNG: palette images stay indexed (tRNS becomes per-pixel alpha),
// grey and colour images of any depth become 8-bit blue, green, red. Alpha is
// kept only when the file has transparency.
bool ReadPng(const std::vector<uint8_t>& file, Image* out, std::string* error);

// Writes an 8-bit palette PNG for indexed images without alpha, else a
// 24-bit (or, with alpha, 32-bit) colour PNG.
bool WritePng(const Image& image, std::vector<uint8_t>* out, std::string* error);

}  // namespace vkpic
