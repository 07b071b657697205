/*
 * Splits source lines into tokens and converts text between UTF-8 and code page 932. Tokenize
 * hands quoted words to ReadLiteral, which applies escapes, and bare words straight to
 * Utf8ToCp932. QuoteCp932 goes the other way, and writes a character as text only if CharToUtf8
 * finds that it converts back to the same bytes.
 */
#include "tools/vkasm/asm_text.h"

#include <cstring>

#include "common/cp932.h"
#include "platform/platform.h"

namespace vkasm {
namespace {

// Counting '\r' as space lets lines with CRLF endings tokenize like those with a bare newline.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Returns -1 for a non-digit. ParseInt64 uses it for decimal as well and rejects digits not below
// its base.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a literal starting after its opening quote. *pos ends after the
// closing quote. UTF-8 runs are converted to CP932; escapes are raw bytes.
bool ReadLiteral(std::string_view line, size_t* pos, Token* token, std::string* error) {
  // Source bytes are gathered here so that a multi-byte character reaches the converter whole.
  std::string run;  // pending UTF-8 text
  // Runs before each escape and at the closing quote, which keeps text and raw bytes in order: for
  // A\x42C it adds A, then the escape adds byte 0x42, and the closing quote adds C.
  auto flush = [&]() {
    if (run.empty()) return true;
    std::string converted;
    if (!Utf8ToCp932(run, &converted)) {
      *error = "text has no code page 932 form: \"" + run + "\"";
      return false;
    }
    token->bytes += converted;
    run.clear();
    return true;
  };
  size_t i = *pos;
  while (i < line.size()) {
    char c = line[i];
    if (c == '"') {
      // Keeps the source spelling with its escapes unapplied; the value goes to token->bytes.
      token->text.assign(line.substr(*pos, i - *pos));
      *pos = i + 1;
      return flush();
    }
    if (c != '\\') {
      if (c == '\0') {
        *error = "zero byte in a literal (write \\0)";
        return false;
      }
      run += c;
      ++i;
      continue;
    }
    // A backslash at the end of the line escapes nothing, so this ends in the missing-quote error
    // below.
    if (i + 1 >= line.size()) break;
    if (!flush()) return false;
    char e = line[i + 1];
    i += 2;
    switch (e) {
      case '\\':
        token->bytes += '\\';
        break;
      case '"':
        token->bytes += '"';
        break;
      case 'n':
        token->bytes += '\n';
        break;
      case 'r':
        token->bytes += '\r';
        break;
      case 't':
        token->bytes += '\t';
        break;
      case '0':
        token->bytes += '\0';
        break;
      case 'x': {
        // Digits past the end of the line count as -1, so a cut-off escape is refused. \x8A gives
        // 8 * 16 + 10 = 138.
        int hi = i < line.size() ? HexDigit(line[i]) : -1;
        int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
        token->bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  *error = "literal without its closing quote";
  return false;
}

// Converts one CP932 character to UTF-8 when it converts back to the same
// bytes (some CP932 codes share a Unicode character; those stay escapes).
bool CharToUtf8(const char* ch, size_t n, std::string* out) {
  // The converter takes a zero-terminated string, so the one or two bytes are copied out with a
  // terminator.
  char in[3] = {ch[0], n > 1 ? ch[1] : '\0', '\0'};
  char utf8[16];
  if (plat::cp932_to_utf8(in, utf8, sizeof utf8) <= 0) return false;
  std::string back;
  if (!Utf8ToCp932(utf8, &back) || back != std::string_view(ch, n)) return false;
  *out = utf8;
  return true;
}

void AppendEscape(std::string* out, uint8_t b) {
  static const char kHex[] = "0123456789ABCDEF";
  switch (b) {
    case '\\':
      *out += "\\\\";
      return;
    case '"':
      *out += "\\\"";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '\t':
      *out += "\\t";
      return;
    case 0:
      *out += "\\0";
      return;
    default:
      *out += "\\x";
      *out += kHex[b >> 4];
      *out += kHex[b & 15];
  }
}

}  // namespace

bool Utf8ToCp932(std::string_view utf8, std::string* out) {
  out->clear();
  if (utf8.empty()) return true;
  // Pure ASCII is copied as it stands. A zero byte clears the flag so that the text reaches the
  // check below.
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<uint8_t>(c) < 0x80 && c != '\0';
  if (ascii) {
    out->assign(utf8);
    return true;
  }
  // The converter would stop at a zero byte and silently drop the text after it.
  if (memchr(utf8.data(), '\0', utf8.size())) return false;
  std::string in(utf8);
  // CP932 never needs more bytes than the UTF-8 form.
  std::vector<char> buffer(in.size() + 1);
  int n = plat::utf8_to_cp932(in.c_str(), buffer.data(), buffer.size());
  if (n < 0) return false;
  out->assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

// On failure the tokens read before the fault stay in `tokens`.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  tokens->clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == ';') break;
    Token t;
    // Counts bytes, not characters: a three-byte UTF-8 character moves later columns by three.
    t.column = static_cast<int>(i) + 1;
    if (c == '"') {
      t.quoted = true;
      ++i;
      if (!ReadLiteral(line, &i, &t, error)) {
        *error = "column " + std::to_string(t.column) + ": " + *error;
        return false;
      }
      // Refuses "a"b and "a""b", which would otherwise pass as two tokens.
      if (i < line.size() && !IsSpace(line[i]) && line[i] != ';') {
        *error = "column " + std::to_string(i + 1) + ": space expected after a literal";
        return false;
      }
    } else {
      // A quote also ends a bare word, so name"x" gives two tokens even without a space.
      size_t start = i;
      while (i < line.size() && !IsSpace(line[i]) && line[i] != ';' && line[i] != '"') ++i;
      t.text.assign(line.substr(start, i - start));
      if (!Utf8ToCp932(t.text, &t.bytes)) {
        *error =
            "column " + std::to_string(t.column) + ": text has no code page 932 form: " + t.text;
        return false;
      }
    }
    tokens->push_back(std::move(t));
  }
  return true;
}

std::string QuoteCp932(std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b >= 0x80) {
      // A lead byte at the very end has no partner and is tried alone.
      size_t n = (vk::IsLeadByte(static_cast<char>(b)) && i + 1 < bytes.size()) ? 2 : 1;
      std::string utf8;
      if (CharToUtf8(bytes.data() + i, n, &utf8)) {
        out += utf8;
        i += n;
        continue;
      }
    }
    // Only one byte is escaped before the loop goes on, so the second byte of a pair without a
    // usable text form is judged by itself; if it is 0x41, it is printed as A after the escape.
    // The value stays the same.
    AppendEscape(&out, b);
    ++i;
  }
  out += '"';
  return out;
}

// Only ASCII letters, digits and the listed signs pass; names with Japanese characters need
// quotes.
bool IsBareName(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '@' || c == '#' || c == '%' || c == '$' || c == '!' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// loop.1 passes; .loop and 1loop fail on their first character.
bool IsLabelName(std::string_view s) {
  auto head = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !head(s[0])) return false;
  for (char c : s)
    if (!head(c) && !(c >= '0' && c <= '9') && c != '.') return false;
  return true;
}

bool ParseInt64(std::string_view text, int64_t* value) {
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  // The sign is already consumed, so -0x10 gives -16. A lone 0x leaves no digits and is refused
  // below.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    int d = HexDigit(text[i]);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Checked after each digit, so v holds at most 40 bits before the next multiplication and can
    // neither wrap nor overflow when negated. Callers still have to check the range of their own
    // operand.
    if (v > 0xFFFFFFFFFFull) return false;  // far beyond any operand
  }
  *value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace vkasm
