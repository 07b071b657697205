/*
 * Reads and writes text values below a two-part key of the current user. Both directions first
 * build the key with RegKeyPath and give up with -1 when it refuses the names. Integers pass
 * through the string functions as decimal text, so the same checks apply to them.
 */
#include "common/registry_store.h"

#include <cstring>

#include "common/cp932.h"
#include "common/decimal_text.h"
#include "platform/platform.h"

namespace vk {
namespace {

// Longest key name a registry component may have.
constexpr size_t kMaxComponent = 255;
// The prefix takes 9 bytes, two full components 510, separator and terminator 2: 521 in all,
// within these 528.
constexpr size_t kKeyPathSize = 16 + 2 * (kMaxComponent + 1);

bool ValidComponent(const char* text) {
  if (!text || !text[0]) return false;
  return std::strlen(text) <= kMaxComponent;
}

int SetString(const char* global, const char* local, const char* valueName, const char* text,
              bool flush) {
  char key[kKeyPathSize];
  if (!valueName || !text || !RegKeyPath(global, local, key, sizeof key)) return -1;
  return plat::reg_set_string(plat::Hive::CurrentUser, key, valueName, text, flush) ? 0 : -1;
}

}  // namespace

// On false, out is left untouched, because the whole length is checked before the first copy.
bool RegKeyPath(const char* global, const char* local, char* out, size_t size) {
  if (!ValidComponent(global) || !ValidComponent(local)) return false;
  size_t needed = std::strlen("Software\\") + std::strlen(global) + 1 + std::strlen(local) + 1;
  if (needed > size) return false;
  std::strcpy(out, "Software\\");
  std::strcat(out, global);
  std::strcat(out, "\\");
  std::strcat(out, local);
  return true;
}

int RegGetString(const char* global, const char* local, const char* valueName, const char* fallback,
                 char* buffer, size_t size) {
  if (!buffer || size == 0) return -1;
  // Done before the key is built or the store is asked, so the caller has the fallback even when
  // those steps fail.
  CopyBounded(buffer, size, fallback ? fallback : "");
  char key[kKeyPathSize];
  if (!valueName || !RegKeyPath(global, local, key, sizeof key)) return -1;
  char area[kRegQuerySize];
  area[0] = 0;
  plat::ValueType type = plat::reg_get(plat::Hive::CurrentUser, key, valueName, area, sizeof area);
  if (type != plat::ValueType::String) return -1;
  // Ends the text inside area before CopyBounded reads it.
  area[sizeof area - 1] = 0;
  CopyBounded(buffer, size, area);
  return 0;
}

int32_t RegGetInt(const char* global, const char* local, const char* valueName, int32_t fallback) {
  char text[kRegQuerySize];
  char defaultText[16];
  IntToText(fallback, defaultText, sizeof defaultText);
  // The result can be ignored: text holds either the stored value or the fallback's digits. A
  // stored text that is not a number still counts as read and does not bring the fallback back.
  RegGetString(global, local, valueName, defaultText, text, sizeof text);
  return TextToInt(text);
}

int RegSetString(const char* global, const char* local, const char* valueName, const char* text) {
  return SetString(global, local, valueName, text, false);
}

int RegSetStringFlushed(const char* global, const char* local, const char* valueName,
                        const char* text) {
  return SetString(global, local, valueName, text, true);
}

int RegSetInt(const char* global, const char* local, const char* valueName, int32_t value) {
  char text[16];
  IntToText(value, text, sizeof text);
  return RegSetString(global, local, valueName, text);
}

}  // namespace vk
