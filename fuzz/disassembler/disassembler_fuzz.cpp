// libFuzzer target: a file of random bytes read as a compiled script object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/vkasm/asm_assembler.h"
#include "tools/vkasm/asm_disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vkasm::Object object;
  std::string error;
  if (!vkasm::ReadObject(data, size, &object, &error)) return 0;
  std::string text = vkasm::Disassemble(object, nullptr);
  // The disassembly is exact: it must rebuild the object it came from.
  vkasm::AsmOutput out;
  if (!vkasm::Assemble(text, "fuzz.vkasm", &out) ||
      vkasm::WriteObject(out.object) != vkasm::WriteObject(object)) {
    fprintf(stderr, "round trip failed:\n%s\n", text.c_str());
    for (const std::string& e : out.errors) fprintf(stderr, "%s\n", e.c_str());
    abort();
  }
  return 0;
}
