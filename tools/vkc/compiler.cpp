/*
 * Runs the stages in order: parse, check, generate. Finish is the common end of both entry points;
 * it checks a Unit only if parsing gave no errors and generates code only if the check gave none,
 * so the result holds either messages or an object.
 */
#include "tools/vkc/compiler.h"

#include "tools/vkc/checker.h"
#include "tools/vkc/codegen.h"
#include "tools/vkc/parser.h"

namespace vkc {
namespace {

std::string Where(const std::vector<std::string>& files, const Position& at) {
  // A position outside the file list shows as "?", and one without a line as the file alone.
  std::string file =
      at.file >= 0 && static_cast<size_t>(at.file) < files.size() ? files[at.file] : "?";
  if (at.line <= 0) return file;
  return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

void Finish(Unit& unit, const CompileOptions& options, CompileResult* r) {
  if (unit.errors.empty()) Check(&unit);
  r->files = unit.files;
  r->diagnostics = unit.errors;
  for (const Diagnostic& d : unit.errors) {
    std::string where = Where(unit.files, d.at);
    // Language::kBoth passes both tests and yields two messages for each diagnostic, English
    // first.
    if (options.language != Language::kJapanese)
      r->messages.push_back(where + ": error: " + EnglishText(d));
    if (options.language != Language::kEnglish)
      r->messages.push_back(where + ": エラー: " + JapaneseText(d));
  }
  r->ok = unit.errors.empty();
  // After an error the object and symbols stay as default-constructed; callers have to look at ok.
  if (!r->ok) return;
  CodegenOptions cg;
  cg.scrambled = options.scrambled;
  Generate(unit, cg, &r->object, &r->symbols);
}

ParseOptions ParseOptionsOf(const CompileOptions& options) {
  ParseOptions p;
  p.include_dirs = options.include_dirs;
  return p;
}

}  // namespace

CompileResult CompileFile(const std::string& path, const CompileOptions& options) {
  CompileResult r;
  Unit unit;
  ParseFile(path, ParseOptionsOf(options), &unit);
  Finish(unit, options, &r);
  return r;
}

CompileResult CompileSource(const std::string& source, const std::string& name,
                            const CompileOptions& options) {
  CompileResult r;
  Unit unit;
  ParseSource(source, name, ParseOptionsOf(options), &unit);
  Finish(unit, options, &r);
  return r;
}

}  // namespace vkc
