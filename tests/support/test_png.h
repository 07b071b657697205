// Reading and writing the 8-bit RGB PNG files that golden-image tests keep.
// Pixels are rows of blue, green, red, as pages hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vktest {

// Writes h rows of w pixels, each row `stride` bytes after the previous one.
bool WriteBgrPng(const std::string& path, int32_t w, int32_t h, const uint8_t* rows, size_t stride);
// Reads an 8-bit RGB PNG into rows without padding; false for any other kind.
bool ReadBgrPng(const std::string& path, int32_t* w, int32_t* h, std::vector<uint8_t>* bgr);

}  // namespace vktest
