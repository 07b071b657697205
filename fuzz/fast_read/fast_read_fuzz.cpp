// Random bytes as "fastread.inf": the three counting lines come out
// terminated, without comments and without blanks at either end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/resources/fast_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char lines[3][vk::kFastReadLineSize];
  std::memset(lines, 0x7F, sizeof lines);
  vk::FastReadLinesFromBytes(data, size, lines);
  for (const char* line : lines) {
    size_t length = strnlen(line, vk::kFastReadLineSize);
    if (length == vk::kFastReadLineSize) __builtin_trap();
    if (length > 0 && (uint8_t(line[0]) <= 0x20 || uint8_t(line[length - 1]) <= 0x20))
      __builtin_trap();
  }
  return 0;
}
