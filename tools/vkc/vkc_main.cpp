// vkc: compiles a script source (.vks) into a compiled object (.vko).
//   vkc [-o OUT.vko] [-s OUT.sym] [-S OUT.vkasm] [-I DIR]... [--scramble]
//       [--lang=en|ja|both] [--deps=FILE] SOURCE.vks
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tools/vkasm/asm_disassembler.h"
#include "tools/vkasm/asm_files.h"
#include "tools/vkc/compiler.h"

namespace {

// Exit status 2 marks a bad command line; a failed compile or a failed write exits with 1 instead.
int Usage() {
  fprintf(stderr,
          "usage: vkc [-o OUT.vko] [-s OUT.sym] [-S OUT.vkasm] [-I DIR]... [--scramble]\n"
          "           [--lang=en|ja|both] [--deps=FILE] SOURCE.vks\n");
  return 2;
}

// A dot starts an extension only when it comes after the last slash of either kind:
// "dir/scene.vks" gives "dir/scene.vko", while "v1.2/scene" gives "v1.2/scene.vko" rather than
// being cut inside the folder name.
std::string DefaultOutput(const std::string& source) {
  size_t slash = source.find_last_of("/\\");
  size_t dot = source.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return source + ".vko";
  return source.substr(0, dot) + ".vko";
}

bool Write(const std::string& path, const std::string& bytes) {
  if (vkasm::WriteWholeFile(path, bytes)) return true;
  fprintf(stderr, "%s: cannot write the file\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  plat::init(plat::RunControl{});
  vkc::CompileOptions options;
  std::string source, out_path, sym_path, asm_path, deps_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A value option that is the last argument fails the i + 1 test, falls through the chain and
    // is rejected by the leading '-' check at its end.
    if ((a == "-o" || a == "-s" || a == "-S" || a == "-I") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "-o") out_path = v;
      if (a == "-s") sym_path = v;
      if (a == "-S") asm_path = v;
      if (a == "-I") options.include_dirs.push_back(v);
    } else if (a == "--scramble") {
      options.scrambled = true;
    } else if (a == "--lang=en") {
      options.language = vkc::Language::kEnglish;
    } else if (a == "--lang=ja") {
      options.language = vkc::Language::kJapanese;
    } else if (a == "--lang=both") {
      options.language = vkc::Language::kBoth;
    } else if (a.rfind("--deps=", 0) == 0) {
      // 7 is the length of the prefix. A bare "--deps=" leaves the path empty, which means no
      // dependency file is written.
      deps_path = a.substr(7);
    } else if (a.empty() || a[0] == '-' || !source.empty()) {
      // A second source name also ends here, since one run compiles one file.
      return Usage();
    } else {
      source = a;
    }
  }
  if (source.empty()) return Usage();
  if (out_path.empty()) out_path = DefaultOutput(source);

  vkc::CompileResult r = vkc::CompileFile(source, options);
  if (!r.ok) {
    for (const std::string& m : r.messages) fprintf(stderr, "%s\n", m.c_str());
    vkasm::RemoveFile(out_path);  // no stale object survives a failed compile
    return 1;
  }
  // The object goes first and the dependency line last. The first write that fails ends the run
  // with status 1, so later outputs are skipped while those already written stay.
  std::vector<uint8_t> bytes = vkasm::WriteObject(r.object);
  if (!Write(out_path, std::string(bytes.begin(), bytes.end()))) return 1;
  if (!sym_path.empty() && !Write(sym_path, vkasm::FormatSymbols(r.symbols))) return 1;
  if (!asm_path.empty() && !Write(asm_path, vkasm::Disassemble(r.object, &r.symbols))) return 1;
  if (!deps_path.empty()) {
    // A make-style dependency line, for the build to follow included headers.
    std::string deps = out_path + ":";
    for (const std::string& f : r.files) deps += " " + f;
    if (!Write(deps_path, deps + "\n")) return 1;
  }
  return 0;
}
