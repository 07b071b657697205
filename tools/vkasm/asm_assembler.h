// The assembler: readable source (UTF-8) to a compiled script object.
// docs/assembler.md describes the language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/vkasm/asm_object.h"
#include "tools/vkasm/asm_symbols.h"

namespace vkasm {

struct AsmOutput {
  Object object;
  Symbols symbols;  // names hashed and labels placed
  // "file:line: message": errors of the lines in source order, then those
  // found when the labels are resolved.
  std::vector<std::string> errors;
};

// Assembles `source`; `file_name` prefixes the messages. Returns false (and
// fills errors) when the source has any error; the object is then unusable.
bool Assemble(std::string_view source, std::string_view file_name, AsmOutput* out);

}  // namespace vkasm
