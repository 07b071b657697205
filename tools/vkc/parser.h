// The parser: tokens of a source file (and the headers it includes) to the
// syntax tree of a Unit.
#pragma once

#include <string>
#include <vector>

#include "tools/vkc/ast.h"

namespace vkc {

struct ParseOptions {
  std::vector<std::string> include_dirs;  // searched after the including file's folder
};

// Parses the file at `path` into `unit`. Reading and syntax errors go to
// unit->errors; returns false when there were any.
bool ParseFile(const std::string& path, const ParseOptions& options, Unit* unit);

// The same for source held in memory (`name` is used in messages and as the
// base of relative includes).
bool ParseSource(const std::string& bytes, const std::string& name, const ParseOptions& options,
                 Unit* unit);

}  // namespace vkc
