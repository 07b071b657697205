/*
 * Converts between decimal texts and 32-bit integers, parsing by hand so that overflow has a
 * defined result.
 */
#include "common/decimal_text.h"

#include <cstdio>

namespace vk {

int32_t TextToInt(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint32_t value = 0;
  // Unsigned arithmetic wraps modulo 2^32, so "4294967297" gives 1.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

void IntToText(int32_t value, char* out, size_t size) {
  std::snprintf(out, size, "%d", static_cast<int>(value));
}

}  // namespace vk
