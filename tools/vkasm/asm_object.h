// Compiled script objects in memory, and their file form.
//
// File layout (little-endian, no padding): 16-byte signature
// "VaskorObjV1.000\0" (plain) or "VaskorObjX1.000\0" (scrambled code); entry
// offset (i32, -1 none); read-mark count (u32); function count n (u32);
// n entries { name key u32, code offset u32 }; code size s (u32); s bytes of
// code. Only the code block of a scrambled object is scrambled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vkasm {

struct FunctionEntry {
  uint32_t key;
  uint32_t offset;
};

struct Object {
  bool scrambled = false;
  int32_t entry = -1;
  uint32_t read_marks = 0;
  std::vector<FunctionEntry> functions;
  std::vector<uint8_t> code;  // always plain in memory
};

inline constexpr size_t kSignatureSize = 16;
extern const char kPlainSignature[kSignatureSize];      // "VaskorObjV1.000"
extern const char kScrambledSignature[kSignatureSize];  // "VaskorObjX1.000"

// The file bytes of `object` (the code scrambled when object.scrambled).
std::vector<uint8_t> WriteObject(const Object& object);

// Parses file bytes into `object` (code descrambled). Refuses a bad
// signature, a function table or code block that does not fit in `size`;
// bytes after the code block are counted in *trailing (may be null).
bool ReadObject(const uint8_t* bytes, size_t size, Object* object, std::string* error,
                size_t* trailing = nullptr);

}  // namespace vkasm
