// The disassembler: a compiled script object to assembler source (UTF-8).
//
// The output assembles to the same bytes. With the symbols the assembler
// wrote for an object, names and labels come back as they were written, so
// a source in the canonical layout (as this prints it) survives the round
// trip unchanged. Without symbols, names print as keys and labels as L<offset>.
// Any byte sequence is accepted as code: what does not decode prints as
// .bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/vkasm/asm_object.h"
#include "tools/vkasm/asm_symbols.h"

namespace vkasm {

std::string Disassemble(const Object& object, const Symbols* symbols);

// Reads the file bytes first; false with *error when they are no object.
bool DisassembleFile(const uint8_t* bytes, size_t size, const Symbols* symbols, std::string* text,
                     std::string* error);

}  // namespace vkasm
