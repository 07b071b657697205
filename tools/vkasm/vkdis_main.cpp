// vkdis: prints a compiled script object as assembler source.
//   vkdis [-s SYMBOLS.sym] [-o OUT.vkasm] OBJECT.vko
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tools/vkasm/asm_disassembler.h"
#include "tools/vkasm/asm_files.h"

namespace {

// Status 2 is kept for a bad command line; failures with files return 1.
int Usage() {
  fprintf(stderr, "usage: vkdis [-s SYMBOLS.sym] [-o OUT.vkasm] OBJECT.vko\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  plat::init(plat::RunControl{});
  std::string object_path, out_path, sym_path;
  for (int i = 1; i < argc; ++i) {
    // A trailing -o or -s without a value falls through to the '-' test and prints the usage.
    if (!strcmp(argv[i], "-o") && i + 1 < argc) {
      out_path = argv[++i];
    } else if (!strcmp(argv[i], "-s") && i + 1 < argc) {
      sym_path = argv[++i];
    } else if (argv[i][0] == '-' || !object_path.empty()) {
      return Usage();
    } else {
      object_path = argv[i];
    }
  }
  if (object_path.empty()) return Usage();

  vkasm::Symbols symbols;
  // Symbols are read before the object, so a malformed symbol file ends the run before anything is
  // disassembled.
  if (!sym_path.empty()) {
    std::string text, error;
    if (!vkasm::ReadWholeFile(sym_path, &text)) {
      fprintf(stderr, "%s: cannot read the file\n", sym_path.c_str());
      return 1;
    }
    if (!vkasm::ParseSymbols(text, &symbols, &error)) {
      fprintf(stderr, "%s: %s\n", sym_path.c_str(), error.c_str());
      return 1;
    }
  }
  std::string bytes, text, error;
  if (!vkasm::ReadWholeFile(object_path, &bytes)) {
    fprintf(stderr, "%s: cannot read the file\n", object_path.c_str());
    return 1;
  }
  // Without -s a null pointer is passed instead of the empty table.
  if (!vkasm::DisassembleFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                              sym_path.empty() ? nullptr : &symbols, &text, &error)) {
    fprintf(stderr, "%s: %s\n", object_path.c_str(), error.c_str());
    return 1;
  }
  // Messages go to stderr, so stdout carries only the source text and can be redirected.
  if (out_path.empty()) {
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // Reached only after disassembly has succeeded, so a bad object leaves an existing output file
  // as it was.
  if (!vkasm::WriteWholeFile(out_path, text)) {
    fprintf(stderr, "%s: cannot write the file\n", out_path.c_str());
    return 1;
  }
  return 0;
}
