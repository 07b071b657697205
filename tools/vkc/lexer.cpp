/*
 * Turns script source into a flat list of tokens and converts text between UTF-8 and code page
 * 932. Raw bytes go through SourceToUtf8 first, and its result goes to Tokenize, which runs one
 * Lexer over the text. The Lexer moves a byte position forward; its main loop looks at the next
 * character and hands over to a helper, which leaves the position after the token. An error is
 * recorded and stops the loop before the next token, and Tokenize still returns a list that ends
 * in kEnd.
 */
#include "tools/vkc/lexer.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/platform.h"
#include "tools/vkasm/asm_text.h"

namespace vkc {
namespace {

// Bytes from 0x80 up count as letters, so Japanese names pass without being decoded. The parameter
// is unsigned because a plain char may be negative there and fail the last test.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Checks the shape only: a lead byte followed by the right number of continuation bytes.
bool ValidUtf8(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xE3 >> 4 is 14, so three bytes. A
    // continuation byte such as 0x82 fits no pattern and gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The second test catches a character cut off by the end of the text.
    if (len == 0 || i + len > n) return false;
    for (int k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

// Multi-character operators first, so that the longest one matches.
constexpr const char* kPuncts[] = {
    "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=",
    "%=",  "&=",  "|=", "^=", "<<", ">>", "+",  "-",  "*",  "/",  "%",  "<",  ">",  "=",
    "!",   "~",   "&",  "|",  "^",  "(",  ")",  "[",  "]",  "{",  "}",  ",",  ";",  ":"};

// Type marks of built-in names, longest first; a mark belongs to the name
// only when a '(' follows it, so "a%b" stays a remainder.
constexpr const char* kMarks[] = {"!#", "$#", "#", "$", "%", "!"};

// Refers to the source without copying it, so the source must outlive the Lexer; tokens hold
// copies of what they need. Tokenize fills the first members by position, so their order matters.
struct Lexer {
  const std::string& src;
  int file;
  std::vector<Diagnostic>* errors;
  std::vector<Token> out;
  size_t pos = 0;
  size_t line_start = 0;
  int line = 1;
  int depth = 0;  // open ( and [
  bool failed = false;

  // Columns are counted on from the last position asked for on the line,
  // so that a line costs one pass however many tokens it holds.
  mutable size_t column_pos = 0;
  mutable int column = 1;
  // Position of byte p, which must lie on the current line, since the line number is taken as it
  // stands. Columns count characters from 1: when a line starts with one three-byte character, a
  // blank and '=', the '=' is at byte 4 and column 3.
  Position At(size_t p) const {
    // The remembered place is useless when it belongs to an earlier line or lies beyond p;
    // counting then starts again at the line's first byte.
    if (column_pos < line_start || column_pos > p) {
      column_pos = line_start;
      column = 1;
    }
    column += CharCount(src.data() + column_pos, src.data() + p);
    column_pos = p;
    return {file, line, column};
  }
  // Only records the error and sets the flag. The calling helper goes on and has to leave by
  // itself.
  void Error(size_t p, Msg msg, std::vector<std::string> args = {}) {
    errors->push_back({At(p), msg, std::move(args)});
    failed = true;
  }
  // Gives a zero past the end, so lookahead needs no length test. A zero byte in the source looks
  // the same, which is why String also compares pos with the size.
  char Peek(size_t k = 0) const { return pos + k < src.size() ? src[pos + k] : '\0'; }

  // The last token can end an operand: then '%' is the remainder operator.
  bool AfterOperand() const {
    if (out.empty()) return false;
    const Token& t = out.back();
    switch (t.kind) {
      case Tok::kIdent: {
        // Words after which an operand starts: types and statement words.
        static const char* const kLeading[] = {"int", "float", "string", "return", "case",
                                               "to",  "if",    "while",  "switch", "for"};
        for (const char* w : kLeading)
          if (t.text == w) return false;
        return true;
      }
      case Tok::kVariable:
      case Tok::kFunction:
      case Tok::kInt:
      case Tok::kFloat:
      case Tok::kString:
        return true;
      case Tok::kPunct:
        // "int[] %x": empty brackets end a type, not an operand.
        if (t.text == "]") return !(out.size() >= 2 && out[out.size() - 2].text == "[");
        // After "(a)" a '%' is the remainder; after any other mark, such as '=' or ',', it may
        // begin a variable name.
        return t.text == ")";
      default:
        return false;
    }
  }

  // The token's text runs from start to pos, so pos must already be past the token. The returned
  // reference holds only until the next token is added.
  Token& Add(Tok kind, size_t start) {
    Token t;
    t.kind = kind;
    t.at = At(start);
    t.text.assign(src, start, pos - start);
    out.push_back(std::move(t));
    return out.back();
  }

  // Call it after pos has stepped over the line end, because the new line is taken to start at
  // pos.
  void NewLine() {
    ++line;
    line_start = pos;
  }

  // A line holding only "---" (and blanks) at `p`; returns the position
  // after it (before the line end) or npos.
  size_t DashLine(size_t p) const {
    while (p < src.size() && (src[p] == ' ' || src[p] == '\t')) ++p;
    // At the end of the source p equals the size, where compare sees an empty string and does not
    // throw.
    if (src.compare(p, 3, "---") != 0) return std::string::npos;
    p += 3;
    while (p < src.size() && (src[p] == ' ' || src[p] == '\t' || src[p] == '\r')) ++p;
    // Anything else on the line, even a fourth dash, makes it an ordinary line.
    if (p < src.size() && src[p] != '\n') return std::string::npos;
    return p;
  }

  // Takes the lines between two dash lines as raw text, so quotes and operators in them mean
  // nothing to the lexer. `start` is the first dash, for the position, and `after` is the end of
  // the opening line.
  void TextBlock(size_t start, size_t after) {
    Token t;
    t.kind = Tok::kTextBlock;
    t.at = At(start);
    pos = after;
    while (true) {
      // Here pos is at a line end or at the end of the source; the latter means that no closing
      // line came. The error points at the opening dashes, as the current line is far below them
      // by now.
      if (pos >= src.size()) {
        errors->push_back({t.at, Msg::kUnclosedText, {}});
        failed = true;
        return;
      }
      ++pos;  // the line end
      NewLine();
      size_t end = DashLine(pos);
      if (end != std::string::npos) {
        // Leaves the line end of the closing dashes unread, so that Run counts it and adds the
        // newline token that follows the block.
        pos = end;
        break;
      }
      size_t eol = src.find('\n', pos);
      if (eol == std::string::npos) eol = src.size();
      size_t b = pos;
      while (b < eol && (src[b] == ' ' || src[b] == '\t')) ++b;
      // Trailing blanks and the '\r' of a CRLF line end are cut as well, so both kinds of line end
      // give the same text.
      size_t e = eol;
      while (e > b && (src[e - 1] == '\r' || src[e - 1] == ' ' || src[e - 1] == '\t')) --e;
      TextSourceLine l;
      l.line = line;
      // An indentation of two blanks gives column 3.
      l.column = 1 + CharCount(src.data() + pos, src.data() + b);
      l.text.assign(src, b, e - b);
      t.lines.push_back(std::move(l));
      pos = eol;
    }
    out.push_back(std::move(t));
  }

  // Reads the rest of a name. For variables and functions pos is already past the leading mark;
  // for words it is still on the first letter.
  void Name(Tok kind, size_t start) {
    while (IsNameChar(static_cast<unsigned char>(Peek())) ||
           (kind == Tok::kVariable && Peek() == '#'))
      ++pos;
    // A namespace: '@' and a word.
    if (kind != Tok::kIdent && Peek() == '@' && IsNameStart(static_cast<unsigned char>(Peek(1)))) {
      ++pos;
      while (IsNameChar(static_cast<unsigned char>(Peek()))) ++pos;
    }
    if (kind == Tok::kIdent) {
      for (const char* mark : kMarks) {
        size_t n = strlen(mark);
        // The mark becomes part of the token's text and the '(' stays for the next token: "f$#("
        // gives "f$#" and then "(".
        if (src.compare(pos, n, mark) == 0 && pos + n < src.size() && src[pos + n] == '(') {
          pos += n;
          break;
        }
      }
    }
    Add(kind, start);
  }

  // Reads a decimal, hexadecimal or floating number. Letters glued to it are taken in as well, so
  // "12ab" gives one error for the whole run instead of a number and a name.
  void Number(size_t start) {
    bool is_float = false;
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      pos += 2;
      while (isxdigit(static_cast<unsigned char>(Peek()))) ++pos;
    } else {
      while (IsDigit(Peek())) ++pos;
      // The point counts only with a digit after it.
      if (Peek() == '.' && IsDigit(Peek(1))) {
        is_float = true;
        ++pos;
        while (IsDigit(Peek())) ++pos;
      }
      // Without digits after it the 'e' is no exponent and ends up in the glued-on letters, which
      // makes "1e" malformed.
      if ((Peek() == 'e' || Peek() == 'E') &&
          (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
        is_float = true;
        pos += 2;
        while (IsDigit(Peek())) ++pos;
      }
    }
    while (IsNameChar(static_cast<unsigned char>(Peek()))) ++pos;  // junk glued on
    Token& t = Add(is_float ? Tok::kFloat : Tok::kInt, start);
    char* end = nullptr;
    if (is_float) {
      t.float_value = strtod(t.text.c_str(), &end);
    } else {
      // Base 0 lets the prefix decide: "0x10" is 16 and "010" is octal 8, while "08" stops at the
      // 8 and is reported as malformed.
      unsigned long long v = strtoull(t.text.c_str(), &end, 0);
      t.int_value = static_cast<int64_t>(v);
      // Values up to 0xFFFFFFFF are accepted. A null end sends larger ones to the same error as
      // bad digits.
      if (v > 0xFFFFFFFFull) end = nullptr;
    }
    if (!end || *end != '\0') {
      // The error copies the text before the token is removed, since t refers to that token.
      Error(start, Msg::kBadNumber, {t.text});
      out.pop_back();
    }
  }

  // Collects plain characters in `run`, which is converted to code page 932 at each escape and at
  // the closing quote. Escapes go straight into `bytes`, so "\x" can produce byte values that a
  // conversion would change or refuse.
  void String(size_t start) {
    ++pos;
    std::string bytes, run;
    bool ok = true;
    auto flush = [&]() {
      if (run.empty()) return;
      std::string converted;
      if (!ToCp932(run, &converted)) {
        Error(start, Msg::kNoCp932, {run});
        ok = false;
      }
      bytes += converted;
      run.clear();
    };
    while (true) {
      char c = Peek();
      // A zero byte inside the source is ordinary content; only the real end leaves the loop here.
      if (c == '\0' && pos >= src.size()) break;
      if (c == '\n') break;
      if (c == '"') {
        ++pos;
        flush();
        // pos is past the closing quote, so the token's text includes both quotes; the parser
        // relies on that when it cuts them off.
        Token& t = Add(Tok::kString, start);
        t.bytes = std::move(bytes);
        if (!ok) out.pop_back();
        return;
      }
      if (c != '\\') {
        run += c;
        ++pos;
        continue;
      }
      // What came before the escape has to be added first, or the bytes would be out of order.
      flush();
      char e = Peek(1);
      pos += 2;
      switch (e) {
        case 'n':
          bytes += '\n';
          break;
        case 't':
          bytes += '\t';
          break;
        case 'r':
          bytes += '\r';
          break;
        case '\\':
          bytes += '\\';
          break;
        case '"':
          bytes += '"';
          break;
        case 'x':
          // Both hex digits are needed: "\x41" adds the byte 0x41, while "\x4" followed by another
          // character is reported as a bad escape.
          if (isxdigit(static_cast<unsigned char>(Peek())) &&
              isxdigit(static_cast<unsigned char>(Peek(1)))) {
            bytes += static_cast<char>(strtol(src.substr(pos, 2).c_str(), nullptr, 16));
            pos += 2;
            break;
          }
          [[fallthrough]];
        default:
          Error(pos - 2, Msg::kBadEscape, {std::string(1, e)});
          // Reading goes on to the closing quote, so further bad escapes in the same string are
          // reported too.
          ok = false;
      }
    }
    Error(start, Msg::kUnclosedString);
  }

  void Run() {
    if (src.size() > 4096) out.reserve(src.size() / 12);
    bool line_begin = true;
    while (pos < src.size() && !failed) {
      char c = src[pos];
      if (line_begin) {
        // Tested only at the start of a line, so "---" within a line still becomes operators.
        size_t after = DashLine(pos);
        line_begin = false;
        if (after != std::string::npos) {
          size_t dashes = pos;
          while (src[dashes] == ' ' || src[dashes] == '\t') ++dashes;
          TextBlock(dashes, after);
          continue;
        }
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++pos;
      } else if (c == '\n') {
        // No newline token is added inside brackets, at the start of the file or after another
        // newline token, so a call may span lines and blank lines leave no trace.
        if (depth == 0 && !out.empty() && out.back().kind != Tok::kNewline) Add(Tok::kNewline, pos);
        ++pos;
        NewLine();
        line_begin = true;
      } else if (c == '/' && Peek(1) == '/') {
        while (pos < src.size() && src[pos] != '\n') ++pos;
      } else if (c == '/' && Peek(1) == '*') {
        // Kept from before the loop, as the line number moves on while the comment is read.
        Position begin = At(pos);
        pos += 2;
        while (pos < src.size() && !(src[pos] == '*' && Peek(1) == '/')) {
          if (src[pos] == '\n') {
            // Line ends inside a comment are counted but give no token, so a statement can
            // continue after the comment.
            ++pos;
            NewLine();
          } else {
            ++pos;
          }
        }
        if (pos >= src.size()) {
          errors->push_back({begin, Msg::kUnclosedComment, {}});
          failed = true;
          return;
        }
        pos += 2;
      } else if (c == '"') {
        String(pos);
      } else if (IsDigit(c)) {
        Number(pos);
      } else if ((c == '#' || c == '@' || c == '_') &&
                 IsNameChar(static_cast<unsigned char>(Peek(1)))) {
        // Names with these marks may begin with a digit, as in "#1"; after '%' or '$' a letter,
        // '_' or a non-ASCII byte is needed.
        size_t start = pos++;
        Name(Tok::kVariable, start);
      } else if (c == '%' && !AfterOperand() && IsNameStart(static_cast<unsigned char>(Peek(1)))) {
        size_t start = pos++;
        Name(Tok::kVariable, start);
      } else if (c == '$' && IsNameStart(static_cast<unsigned char>(Peek(1)))) {
        size_t start = pos++;
        Name(Tok::kFunction, start);
      } else if (IsNameStart(static_cast<unsigned char>(c))) {
        Name(Tok::kIdent, pos);
      } else {
        bool matched = false;
        for (const char* p : kPuncts) {
          size_t n = strlen(p);
          if (src.compare(pos, n, p) != 0) continue;
          size_t start = pos;
          pos += n;
          Add(Tok::kPunct, start);
          // Braces are not counted: line ends inside a block must stay tokens, because they end
          // statements.
          if (*p == '(' || *p == '[') ++depth;
          // A stray closing bracket must not take the depth below zero, or later line ends would
          // no longer give tokens.
          if ((*p == ')' || *p == ']') && depth > 0) --depth;
          matched = true;
          break;
        }
        if (!matched) {
          size_t n = 1;
          while (pos + n < src.size() && (static_cast<unsigned char>(src[pos + n]) & 0xC0) == 0x80)
            ++n;
          // pos stays on the character; the loop ends because Error sets the flag.
          Error(pos, Msg::kUnexpectedChar, {src.substr(pos, n)});
        }
      }
    }
    if (!out.empty() && out.back().kind != Tok::kNewline && depth == 0) Add(Tok::kNewline, pos);
    Token end;
    end.kind = Tok::kEnd;
    end.at = At(pos);
    out.push_back(end);
  }
};

}  // namespace

// Continuation bytes are skipped, so one three-byte character and one letter count as 2. An empty
// or reversed range gives 0.
int CharCount(const char* begin, const char* end) {
  int n = 0;
  for (const char* p = begin; p < end; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++n;
  return n;
}

// On failure *out may hold the beginning of the text, so use it only when the result is true.
bool ToCp932(const std::string& utf8, std::string* out) {
  out->clear();
  // Plain ASCII (most of any script) needs no conversion.
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    *out = utf8;
    return true;
  }
  // Characters are converted one by one through a cache: scenario text
  // repeats the same few hundred characters. The key is the UTF-8 bytes.
  struct Converted {
    char bytes[2];
    uint8_t size;
  };
  // One cache per thread needs no lock. Entries stay for the life of the thread.
  thread_local std::unordered_map<uint32_t, Converted> cache;
  out->reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      *out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A byte that cannot start a character is passed on alone, and the converter decides about it.
    size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) return false;
    uint32_t key = 0;
    // The bytes E3 81 82 give the key 0xE38182; four bytes just fill the 32 bits.
    for (size_t k = 0; k < n; ++k) key = key << 8 | static_cast<unsigned char>(utf8[i + k]);
    auto it = cache.find(key);
    if (it == cache.end()) {
      std::string converted;
      // A cache entry has room for two bytes, so any other length counts as a failure. Failures
      // are not cached.
      if (!vkasm::Utf8ToCp932(utf8.substr(i, n), &converted) || converted.empty() ||
          converted.size() > 2)
        return false;
      Converted v{{converted[0], converted.size() > 1 ? converted[1] : '\0'},
                  static_cast<uint8_t>(converted.size())};
      it = cache.emplace(key, v).first;
    }
    out->append(it->second.bytes, it->second.size);
    i += n;
  }
  return true;
}

// Tries UTF-8 first and takes the text for Shift-JIS only when its shape does not fit.
bool SourceToUtf8(const std::string& bytes, std::string* utf8) {
  size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string body = bytes.substr(skip);
  if (ValidUtf8(body)) {
    *utf8 = std::move(body);
    return true;
  }
  // One byte of Shift-JIS can become three in UTF-8, as half-width katakana do; the extra byte is
  // for the terminating zero.
  std::string out(body.size() * 3 + 1, '\0');
  // The converter gets a C string without a length, so a zero byte would cut the text short
  // unnoticed.
  if (body.find('\0') != std::string::npos) return false;
  int n = plat::cp932_to_utf8(body.c_str(), out.data(), out.size());
  if (n < 0) return false;
  out.resize(static_cast<size_t>(n));
  *utf8 = std::move(out);
  return true;
}

std::vector<Token> Tokenize(const std::string& utf8, int file, std::vector<Diagnostic>* errors) {
  Lexer lx{utf8, file, errors, {}};
  lx.Run();
  if (lx.failed) {
    // Keep the tokens lexed so far, ended properly, so the caller can stop.
    if (lx.out.empty() || lx.out.back().kind != Tok::kEnd) {
      Token end;
      end.kind = Tok::kEnd;
      lx.out.push_back(end);
    }
  }
  // The list is a member and not a local variable, so without the move it would be copied.
  return std::move(lx.out);
}

}  // namespace vkc
