/*
 * Converts compiled script objects between memory and file bytes. WriteObject sizes one buffer for
 * the whole layout and fills it front to back; ReadObject walks the same layout and checks each
 * count against the bytes left before using it. Both pass only the file's side of the code through
 * ScrambleBlock, so a round trip relies on that call undoing itself.
 */
#include "tools/vkasm/asm_object.h"

#include <cstring>

#include "common/bytes.h"
#include "common/scramble_key.h"

namespace vkasm {

// Fifteen characters plus the terminating zero fill the 16 bytes, and the zero is written and
// compared too.
const char kPlainSignature[kSignatureSize] = "VaskorObjV1.000";
const char kScrambledSignature[kSignatureSize] = "VaskorObjX1.000";

std::vector<uint8_t> WriteObject(const Object& object) {
  const size_t table_size = 8 * object.functions.size();
  // Two functions and 10 code bytes give 28 + 16 + 4 + 10 = 58 bytes.
  std::vector<uint8_t> out(kSignatureSize + 12 + table_size + 4 + object.code.size());
  uint8_t* p = out.data();
  memcpy(p, object.scrambled ? kScrambledSignature : kPlainSignature, kSignatureSize);
  vk::WriteU32(p + 16, static_cast<uint32_t>(object.entry));
  vk::WriteU32(p + 20, object.read_marks);
  vk::WriteU32(p + 24, static_cast<uint32_t>(object.functions.size()));
  p += 28;
  for (const FunctionEntry& f : object.functions) {
    vk::WriteU32(p, f.key);
    vk::WriteU32(p + 4, f.offset);
    p += 8;
  }
  vk::WriteU32(p, static_cast<uint32_t>(object.code.size()));
  p += 4;
  if (!object.code.empty()) memcpy(p, object.code.data(), object.code.size());
  // Works on the copy in `out`, so the caller's object keeps its plain code.
  if (object.scrambled) vk::ScrambleBlock(p, object.code.size());
  return out;
}

// On failure `object` may be partly filled and *trailing is left untouched.
bool ReadObject(const uint8_t* bytes, size_t size, Object* object, std::string* error,
                size_t* trailing) {
  *object = Object{};
  if (size < kSignatureSize + 12) {
    *error = "file too short for an object header";
    return false;
  }
  if (memcmp(bytes, kPlainSignature, kSignatureSize) == 0) {
    object->scrambled = false;
  } else if (memcmp(bytes, kScrambledSignature, kSignatureSize) == 0) {
    object->scrambled = true;
  } else {
    *error = "not a compiled script object (bad signature)";
    return false;
  }
  object->entry = vk::ReadI32(bytes + 16);
  object->read_marks = vk::ReadU32(bytes + 20);
  uint32_t n = vk::ReadU32(bytes + 24);
  // A 60-byte file has 32 bytes left here: a count of 4 passes, 5 is refused.
  size_t pos = 28;
  // Compare counts against the bytes left before multiplying, so that a huge
  // count can neither wrap nor allocate.
  if (n > (size - pos) / 8) {
    *error = "function table of " + std::to_string(n) + " entries does not fit in the file";
    return false;
  }
  object->functions.resize(n);
  for (uint32_t i = 0; i < n; ++i, pos += 8)
    object->functions[i] = {vk::ReadU32(bytes + pos), vk::ReadU32(bytes + pos + 4)};
  // Cannot wrap, because the table check kept pos within size.
  if (size - pos < 4) {
    *error = "file ends before the code size";
    return false;
  }
  uint32_t s = vk::ReadU32(bytes + pos);
  pos += 4;
  if (s > size - pos) {
    *error = "code block of " + std::to_string(s) + " bytes does not fit in the file";
    return false;
  }
  object->code.assign(bytes + pos, bytes + pos + s);
  if (object->scrambled) vk::ScrambleBlock(object->code.data(), s);
  if (trailing) *trailing = size - pos - s;
  return true;
}

}  // namespace vkasm
