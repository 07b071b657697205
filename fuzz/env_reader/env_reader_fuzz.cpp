// Feeds arbitrary bytes as an env file, then reads back every key the file
// could name, with buffers of several sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/env_file.h"
#include "common/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vk::EnvReset();
  vk::LoadEnvBytes(data, size);
  // Walk the lines again and look each first word up.
  vk::LineReader reader;
  vk::LineReaderInitBytes(&reader, data, size);
  char line[vk::kEnvLineSize];
  for (int length; (length = vk::ReadLine(&reader, line, sizeof line)) >= 0;) {
    if (static_cast<size_t>(length) >= sizeof line) __builtin_trap();
    vk::EnvPair pair;
    if (!vk::ParseEnvLine(line, static_cast<size_t>(length), &pair)) continue;
    char small[3], large[600];
    vk::EnvString(pair.key, small, sizeof small, "");
    vk::EnvString(pair.key, large, sizeof large, "");
    if (std::strlen(small) >= sizeof small || std::strlen(large) >= sizeof large) __builtin_trap();
    vk::EnvInt(pair.key, 0);
  }
  vk::EnvReset();
  return 0;
}
