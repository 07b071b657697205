// Random text as the headless settings file: reading it and writing it out
// never fails, and what is written reads back to exactly the same file, so
// a second write changes nothing (and loses nothing).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/headless/headless_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string once = plat::headless::SettingsTextRoundTrip(text);
  std::string twice = plat::headless::SettingsTextRoundTrip(once);
  if (once != twice) __builtin_trap();
  return 0;
}
