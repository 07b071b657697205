// The lexer of script source: UTF-8 (or Shift-JIS) text to tokens. Line
// ends are tokens, except inside parentheses and brackets; a line holding
// only "---" opens and closes a block of scenario text, which comes out as
// one token holding its raw lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vkc/diagnostics.h"

namespace vkc {

enum class Tok : uint8_t {
  kEnd,
  kNewline,
  kIdent,     // keywords, constants and built-in names (type mark included)
  kVariable,  // #x @x %x _x, with an optional @NAMESPACE
  kFunction,  // $name, with an optional @NAMESPACE
  kInt,
  kFloat,
  kString,
  kPunct,  // operators and punctuation, in `text`
  kTextBlock,
};

struct TextSourceLine {
  int line = 0;
  int column = 0;    // of the first character kept
  std::string text;  // UTF-8, indentation removed
};

struct Token {
  Tok kind = Tok::kEnd;
  Position at;
  std::string text;   // as written (UTF-8); for strings, the source form
  std::string bytes;  // strings: the value in code page 932
  int64_t int_value = 0;
  double float_value = 0;
  std::vector<TextSourceLine> lines;  // kTextBlock
};

// Turns source text (already UTF-8) into tokens ending in kEnd. Lexical
// errors go to *errors; the tokens up to the error are kept.
std::vector<Token> Tokenize(const std::string& utf8, int file, std::vector<Diagnostic>* errors);

// Source bytes as UTF-8: a byte-order mark is dropped; text that is not
// valid UTF-8 but is valid Shift-JIS is converted. False when neither.
bool SourceToUtf8(const std::string& bytes, std::string* utf8);

// UTF-8 to code page 932; false when some character has no such form.
bool ToCp932(const std::string& utf8, std::string* out);

// Counts characters (not bytes) of UTF-8 text.
int CharCount(const char* begin, const char* end);

}  // namespace vkc
