// Code page 932 <-> UTF-8 through iconv, plus the CP932 text helpers the
// backend needs (the core's own helpers live in a library that depends on
// this one).
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/cp932.h"
#include "platform/common/transcript_line.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace headless {
namespace {

// One descriptor per direction for the whole process, used under a lock
// (iconv keeps state) and never closed, so conversions keep working in exit
// handlers.
std::mutex g_mutex;

iconv_t ToUtf8Converter() {
  static iconv_t cd = iconv_open("UTF-8", "CP932");
  return cd;
}
iconv_t ToCp932Converter() {
  static iconv_t cd = iconv_open("CP932", "UTF-8");
  return cd;
}

bool IsAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool Convert(iconv_t cd, const char* text, size_t length, std::string* out) {
  out->clear();
  // ASCII is the same in both encodings (0x5C and 0x7E included).
  if (IsAscii(text, length)) {
    out->assign(text, length);
    return true;
  }
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::lock_guard<std::mutex> hold(g_mutex);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  char* in = const_cast<char*>(text);
  size_t in_left = length;
  char buffer[1024];
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out->append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  char* dst = buffer;
  size_t dst_left = sizeof buffer;
  if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
  out->append(buffer, dst - buffer);
  return true;
}

int ConvertInto(iconv_t cd, const char* text, char* out, size_t out_size) {
  if (out_size > 0) out[0] = '\0';
  if (!text) return -1;
  std::string converted;
  if (!Convert(cd, text, strlen(text), &converted)) return -1;
  if (converted.size() + 1 > out_size) return -1;
  memcpy(out, converted.c_str(), converted.size() + 1);
  return static_cast<int>(converted.size());
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ToUtf8(const char* cp932, size_t length, std::string* out) {
  return Convert(ToUtf8Converter(), cp932, length, out);
}

bool ToUtf8(const std::string& cp932, std::string* out) {
  return ToUtf8(cp932.data(), cp932.size(), out);
}

bool ToCp932(const std::string& utf8, std::string* out) {
  return Convert(ToCp932Converter(), utf8.data(), utf8.size(), out);
}

std::string ToUtf8Lenient(const std::string& cp932) {
  return common::LenientUtf8(cp932, ToUtf8);
}

bool EqualNoCaseCp932(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    if (vk::IsLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
    } else {
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
      ++i;
    }
  }
  return true;
}

std::string LowerCp932Copy(const std::string& text) {
  std::string result = text;
  for (size_t i = 0; i < result.size();) {
    if (vk::IsLeadByte(result[i]) && i + 1 < result.size()) {
      i += 2;
    } else {
      result[i] = AsciiLower(result[i]);
      ++i;
    }
  }
  return result;
}

}  // namespace headless

int cp932_to_utf8(const char* text, char* out, size_t out_size) {
  return headless::ConvertInto(headless::ToUtf8Converter(), text, out, out_size);
}

int utf8_to_cp932(const char* text, char* out, size_t out_size) {
  return headless::ConvertInto(headless::ToCp932Converter(), text, out, out_size);
}

}  // namespace plat
