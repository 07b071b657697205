// Source text of the assembler: tokens, string literals and the conversion
// between the source's UTF-8 and the objects' code page 932.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkasm {

struct Token {
  bool quoted = false;  // a "..." literal
  std::string text;     // as written (UTF-8), without the quotes
  std::string bytes;    // the value in code page 932 (escapes applied)
  int column = 0;       // 1-based
};

// Splits one source line into tokens; a ';' outside a literal starts a
// comment. Returns false with *error set on a malformed literal or text that
// has no code page 932 form.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error);

// UTF-8 to code page 932; false when some character has no CP932 form.
bool Utf8ToCp932(std::string_view utf8, std::string* out);

// A "..." literal (UTF-8) whose value is exactly `bytes`: characters that
// convert both ways unchanged are written as text, everything else as
// escapes (\\ \" \n \r \t \0 \xHH).
std::string QuoteCp932(std::string_view bytes);

// True when `word` can be written bare (no quotes) in a name position.
bool IsBareName(std::string_view word);

// Label names: letters, digits, '_' and '.', not starting with a digit or '.'.
bool IsLabelName(std::string_view word);

// Integer literals: decimal with optional sign, or 0x hexadecimal.
bool ParseInt64(std::string_view text, int64_t* value);

}  // namespace vkasm
