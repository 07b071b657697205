/*
 * Appends instructions to a byte vector, the opcode first and its operands after it, with numbers
 * stored low byte first. Code only grows at the end, except that PatchJump goes back to fill an
 * offset left open by EmitJump. That position is an index rather than a pointer, so it stays valid
 * while the vector grows.
 */
#include "tools/vkasm/asm_encoder.h"

#include <cstring>

#include "common/bytes.h"
#include "engine/script/opcodes.h"

namespace vkasm {

void EmitU16(std::vector<uint8_t>* code, uint16_t v) {
  code->push_back(static_cast<uint8_t>(v));
  code->push_back(static_cast<uint8_t>(v >> 8));
}

void EmitU32(std::vector<uint8_t>* code, uint32_t v) {
  EmitU16(code, static_cast<uint16_t>(v));
  EmitU16(code, static_cast<uint16_t>(v >> 16));
}

void EmitOp(std::vector<uint8_t>* code, uint16_t opcode) {
  EmitU16(code, opcode);
}

void EmitPushInt(std::vector<uint8_t>* code, int32_t value) {
  EmitU16(code, vk::op::kPushInt);
  EmitU32(code, static_cast<uint32_t>(value));
}

// Copies the bits unchanged, so negative zero and NaN payloads survive; 1.0f is stored as 00 00 80
// 3F.
void EmitPushFloat(std::vector<uint8_t>* code, float value) {
  uint32_t bits = 0;
  memcpy(&bits, &value, 4);
  EmitU16(code, vk::op::kPushFloat);
  EmitU32(code, bits);
}

// The count field has 16 bits, hence the limit on the length: 65536 bytes would be announced as 0.
void EmitCounted(std::vector<uint8_t>* code, uint16_t opcode, std::string_view bytes) {
  EmitU16(code, opcode);
  EmitU16(code, static_cast<uint16_t>(bytes.size()));
  code->insert(code->end(), bytes.begin(), bytes.end());
}

void EmitVarRef(std::vector<uint8_t>* code, uint16_t opcode, uint16_t flags, uint32_t key,
                int16_t slot) {
  EmitU16(code, opcode);
  EmitU16(code, flags);
  EmitU32(code, key);
  EmitU16(code, static_cast<uint16_t>(slot));
}

void EmitCall(std::vector<uint8_t>* code, uint16_t opcode, uint32_t key, int16_t argc) {
  EmitU16(code, opcode);
  EmitU32(code, key);
  EmitU32(code, 0);  // call-site cache, filled by the engine
  EmitU16(code, static_cast<uint16_t>(argc));
}

void EmitBuiltin(std::vector<uint8_t>* code, uint16_t opcode, uint32_t key, uint16_t argc) {
  EmitU16(code, opcode);
  EmitU32(code, key);
  EmitU16(code, argc);
}

void EmitTypes(std::vector<uint8_t>* code, uint16_t opcode, const std::vector<uint8_t>& types) {
  EmitU16(code, opcode);
  EmitU16(code, static_cast<uint16_t>(types.size()));
  code->insert(code->end(), types.begin(), types.end());
}

void EmitLine(std::vector<uint8_t>* code, uint16_t line) {
  EmitU16(code, vk::op::kLine);
  EmitU16(code, line);
}

size_t EmitJump(std::vector<uint8_t>* code, uint16_t opcode) {
  EmitU16(code, opcode);
  size_t at = code->size();
  EmitU32(code, 0);
  return at;
}

// The four offset bytes must already exist. With at 12 and target 20 it stores 20 - 16 = 4; a
// backward target of 10 stores -6.
void PatchJump(std::vector<uint8_t>* code, size_t at, size_t target) {
  int64_t rel = static_cast<int64_t>(target) - static_cast<int64_t>(at + 4);
  vk::WriteU32(code->data() + at, static_cast<uint32_t>(static_cast<int32_t>(rel)));
}

}  // namespace vkasm
