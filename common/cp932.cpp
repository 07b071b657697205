/*
 * Scans and edits zero-terminated code page 932 texts in place or into a caller's buffer. The
 * scans step over a lead byte and its trail byte together, so that a trail byte is not taken for a
 * letter or separator. A lead byte right before the terminator counts as one byte, which keeps
 * them from running past the end.
 */
#include "common/cp932.h"

namespace vk {

void LowerCp932(char* text) {
  for (char* p = text; *p;) {
    if (IsLeadByte(*p) && p[1]) {
      p += 2;
      continue;
    }
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    ++p;
  }
}

void UpperCp932(char* text) {
  for (char* p = text; *p;) {
    if (IsLeadByte(*p) && p[1]) {
      p += 2;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    ++p;
  }
}

int CompareNoCase(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const uint8_t*>(a);
  const auto* q = reinterpret_cast<const uint8_t*>(b);
  for (;;) {
    if (IsLeadByte(*p) && p[1] && *p == *q && p[1] == q[1]) {
      p += 2;
      q += 2;
      continue;
    }
    int x = *p, y = *q;
    if (!IsLeadByte(*p) && x >= 'A' && x <= 'Z') x += 32;
    if (!IsLeadByte(*q) && y >= 'A' && y <= 'Z') y += 32;
    // Equal zero bytes end both texts and give 0; a text that ends earlier gives a negative
    // result.
    if (x != y || x == 0) return x - y;
    ++p;
    ++q;
  }
}

size_t CopyBounded(char* dst, size_t size, const char* src) {
  if (size == 0) return 0;
  size_t n = 0;
  while (src[n]) {
    size_t len = CharLength(src + n);
    // With size 4, two letters and a double-byte character stop at n = 2, since 2 + 2 exceeds 3.
    if (n + len > size - 1) break;
    n += len;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  dst[n] = 0;
  return n;
}

const char* FindLastChar(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p; p += CharLength(p))
    if (*p == c && !IsLeadByte(*p)) found = p;
  return found;
}

const char* FindChar(const char* text, char c) {
  for (const char* p = text; *p; p += CharLength(p))
    if (*p == c && !IsLeadByte(*p)) return p;
  return nullptr;
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; p += CharLength(p))
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  return base;
}

}  // namespace vk
