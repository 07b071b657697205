// The text of a transcript line, the same on every backend (header only):
// "<kind> <text>" in UTF-8 on one line. How a character is converted and
// where the line is written stay in the backend.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace plat::common {

// Converts one code page 932 character (1 or 2 bytes) to UTF-8; false when
// it does not convert.
using CharToUtf8 = bool (*)(const char* cp932, size_t length, std::string* utf8);

// A code page 932 text in UTF-8, one character at a time; each byte of a
// character that does not convert becomes "\xNN" (a lead byte at the end
// stands alone).
inline std::string LenientUtf8(const std::string& cp932, CharToUtf8 convert) {
  std::string out, piece;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char lead = static_cast<unsigned char>(cp932[i]);
    bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    size_t length = double_byte && i + 1 < cp932.size() ? 2 : 1;
    if (convert(cp932.data() + i, length, &piece)) {
      out += piece;
    } else {
      for (size_t k = 0; k < length; ++k) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(cp932[i + k]));
        out += escape;
      }
    }
    i += length;
  }
  return out;
}

// A code page 932 text on one transcript line: CR, LF and CR LF become the
// two characters "\n" (0x0D and 0x0A are never trail bytes).
inline std::string OneLineCp932(const char* cp932) {
  std::string text;
  for (const char* p = cp932 ? cp932 : ""; *p; ++p) {
    if (*p == '\r') {
      text += "\\n";
      if (p[1] == '\n') ++p;
    } else if (*p == '\n') {
      text += "\\n";
    } else {
      text += *p;
    }
  }
  return text;
}

// The transcript line (UTF-8, without newline) of one thing a person would
// have seen: the kind, a space and the code page 932 text on one line.
inline std::string TranscriptLine(const char* kind, const char* cp932_text, CharToUtf8 convert) {
  return std::string(kind ? kind : "") + " " + LenientUtf8(OneLineCp932(cp932_text), convert);
}

}  // namespace plat::common
