// Instruction encoders over a code buffer: the byte forms of every operand
// kind, for programs that generate code (the script compiler) rather than
// parse assembler text. The layouts are those of engine/script/opcodes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vkasm {

void EmitU16(std::vector<uint8_t>* code, uint16_t v);
void EmitU32(std::vector<uint8_t>* code, uint32_t v);

void EmitOp(std::vector<uint8_t>* code, uint16_t opcode);
void EmitPushInt(std::vector<uint8_t>* code, int32_t value);
void EmitPushFloat(std::vector<uint8_t>* code, float value);
// An instruction with a counted byte operand (push.s with the zero already
// in `bytes`, text, control records). `bytes` must be at most 65535 long.
void EmitCounted(std::vector<uint8_t>* code, uint16_t opcode, std::string_view bytes);
void EmitVarRef(std::vector<uint8_t>* code, uint16_t opcode, uint16_t flags, uint32_t key,
                int16_t slot);
void EmitCall(std::vector<uint8_t>* code, uint16_t opcode, uint32_t key, int16_t argc);
void EmitBuiltin(std::vector<uint8_t>* code, uint16_t opcode, uint32_t key, uint16_t argc);
void EmitTypes(std::vector<uint8_t>* code, uint16_t opcode, const std::vector<uint8_t>& types);
void EmitLine(std::vector<uint8_t>* code, uint16_t line);

// A jump-form instruction with its offset left open; returns the position of
// the offset for PatchJump.
size_t EmitJump(std::vector<uint8_t>* code, uint16_t opcode);
// Points the offset at `at` to code position `target` (relative to the end
// of the offset).
void PatchJump(std::vector<uint8_t>* code, size_t at, size_t target);

}  // namespace vkasm
