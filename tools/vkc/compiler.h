// The compiler as one call: source file to object bytes, or messages.
#pragma once

#include <string>
#include <vector>

#include "tools/vkasm/asm_object.h"
#include "tools/vkasm/asm_symbols.h"
#include "tools/vkc/diagnostics.h"

namespace vkc {

enum class Language { kEnglish, kJapanese, kBoth };

struct CompileOptions {
  std::vector<std::string> include_dirs;
  bool scrambled = false;
  Language language = Language::kBoth;
};

struct CompileResult {
  bool ok = false;
  vkasm::Object object;
  vkasm::Symbols symbols;
  std::vector<std::string> files;  // the source and the headers it read
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> messages;  // "file:line:column: error: ..." (UTF-8)
};

CompileResult CompileFile(const std::string& path, const CompileOptions& options);
// The same for source in memory; `name` stands for its path.
CompileResult CompileSource(const std::string& source, const std::string& name,
                            const CompileOptions& options);

}  // namespace vkc
