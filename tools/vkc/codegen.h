// The code generator: a checked Unit to a compiled script object, through
// the instruction encoders of the assembler library.
#pragma once

#include "tools/vkasm/asm_object.h"
#include "tools/vkasm/asm_symbols.h"
#include "tools/vkc/ast.h"

namespace vkc {

struct CodegenOptions {
  bool scrambled = false;
};

// Fills `object` (and `symbols`, the names for the disassembler). The unit
// must have passed Check.
void Generate(const Unit& unit, const CodegenOptions& options, vkasm::Object* object,
              vkasm::Symbols* symbols);

}  // namespace vkc
