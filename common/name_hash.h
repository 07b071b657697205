// The name hash: CRC-32 (reflected polynomial 0xEDB88320, initial value all
// ones, final complement) over a text's bytes. Script functions, variables
// and events are addressed by it; archive members by the hash of their
// lower-cased names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// The 256-entry CRC-32 table (little-endian reflected form).
extern const uint32_t kCrc32Table[256];

uint32_t NameHash(const void* bytes, size_t size);
uint32_t NameHash(const char* text);
// Hash of the code-page-932-aware lowercase of `text` (archive member key).
uint32_t LowerNameHash(const char* text);

}  // namespace vk
