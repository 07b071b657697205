// The instruction table of the assembler: mnemonic, opcode and operand form
// of every instruction, built from engine/script/opcodes.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace vkasm {

enum class Form : uint8_t {
  None,       // no operands
  Int,        // i32
  Float,      // f32
  String,     // bytes(n) ending in a zero the assembler adds
  RawString,  // bytes(n) exactly as written
  Bytes,      // bytes(n) without terminator (text, control records)
  VarRef,     // variable reference
  ElemRef,    // variable reference of an array element (subscript count)
  Call,       // u32 function key, u32 call-site cache, i16 argument count
  Builtin,    // u32 built-in key, u16 argument count
  Jump,       // i32 relative to the end of the offset
  Types,      // u16 n, n type bytes
  Line,       // u16
  JumpTable,  // u16 n, n i32 each relative to the end of that entry
};

struct InstrInfo {
  const char* mnemonic;
  uint16_t opcode;
  Form form;
  int8_t var_type;  // type field the mnemonic implies for variable references, -1 none
};

// Every mnemonic, drop forms included. Several mnemonics may share an opcode
// (loads of each type, push.s and pushraw.s); the first one listed for an
// opcode is the disassembler's default.
const InstrInfo* Instructions(int* count);
const InstrInfo* FindMnemonic(std::string_view mnemonic);

// Mnemonics of `opcode` in table order; *count receives their number.
// Returns the position of the first in Instructions(), or -1.
int FirstOfOpcode(uint16_t opcode, int* count);

// Type letters of type bytes and type suffixes: i f s ia fa sa.
const char* TypeName(uint32_t type);      // nullptr outside 0..5
int TypeFromName(std::string_view name);  // -1 when unknown

}  // namespace vkasm
