// Decimal integer texts as the C library's atoi reads them, without its
// undefined behaviour on overflow (the value wraps in 32 bits).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// Leading blanks, an optional sign, then digits; stops at the first other
// byte. No digits gives 0.
int32_t TextToInt(const char* text);

// Writes "%d" of value into out (at least 12 bytes).
void IntToText(int32_t value, char* out, size_t size);

}  // namespace vk
