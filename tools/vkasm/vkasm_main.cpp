// vkasm: assembles a .vkasm source into a compiled script object.
//   vkasm [-o OUT.vko] [-s OUT.sym] SOURCE.vkasm
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tools/vkasm/asm_assembler.h"
#include "tools/vkasm/asm_files.h"

namespace {

// Exit status 2 marks a bad command line; files that cannot be read, assembled or written give 1.
int Usage() {
  fprintf(stderr, "usage: vkasm [-o OUT.vko] [-s OUT.sym] SOURCE.vkasm\n");
  return 2;
}

// Replaces the extension, but only a dot in the last path component counts: main.vkasm becomes
// main.vko, while a.b/main becomes a.b/main.vko.
std::string DefaultOutput(const std::string& source) {
  size_t slash = source.find_last_of("/\\");
  size_t dot = source.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return source + ".vko";
  return source.substr(0, dot) + ".vko";
}

}  // namespace

int main(int argc, char** argv) {
  plat::init(plat::RunControl{});
  std::string source_path, out_path, sym_path;
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, fails this test and ends in the usage message, as
    // does a second source path.
    if (!strcmp(argv[i], "-o") && i + 1 < argc) {
      out_path = argv[++i];
    } else if (!strcmp(argv[i], "-s") && i + 1 < argc) {
      sym_path = argv[++i];
    } else if (argv[i][0] == '-' || !source_path.empty()) {
      return Usage();
    } else {
      source_path = argv[i];
    }
  }
  if (source_path.empty()) return Usage();
  // Settled before assembling, because a failed assembly removes the file at this path.
  if (out_path.empty()) out_path = DefaultOutput(source_path);

  std::string source;
  if (!vkasm::ReadWholeFile(source_path, &source)) {
    fprintf(stderr, "%s: cannot read the file\n", source_path.c_str());
    return 1;
  }
  vkasm::AsmOutput result;
  if (!vkasm::Assemble(source, source_path, &result)) {
    for (const std::string& e : result.errors) fprintf(stderr, "%s\n", e.c_str());
    // No stale object may stand in for a source that does not assemble.
    vkasm::RemoveFile(out_path);
    // The symbol file goes too, so that old names and labels are not left beside a missing object.
    if (!sym_path.empty()) vkasm::RemoveFile(sym_path);
    return 1;
  }
  std::vector<uint8_t> bytes = vkasm::WriteObject(result.object);
  if (!vkasm::WriteWholeFile(out_path, std::string(bytes.begin(), bytes.end()))) {
    fprintf(stderr, "%s: cannot write the file\n", out_path.c_str());
    return 1;
  }
  if (!sym_path.empty() && !vkasm::WriteWholeFile(sym_path, vkasm::FormatSymbols(result.symbols))) {
    fprintf(stderr, "%s: cannot write the file\n", sym_path.c_str());
    // With -s the two files belong together, so the object just written is removed when its
    // symbols cannot be saved.
    vkasm::RemoveFile(out_path);
    return 1;
  }
  return 0;
}
