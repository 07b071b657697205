/*
 * Splits text lines into key/value pairs and keeps them in one process-wide linked list, which
 * EnvFind walks from the head. LoadEnvFile and LoadEnvBytes set up a line source, and LoadEnvLines
 * reads, parses and appends. Loading adds to the pairs already held, so a fresh set needs EnvReset
 * first. A pointer from EnvFind is valid until EnvReset, which is also registered to run at exit.
 * The list has no lock.
 */
#include "common/env_file.h"

#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/decimal_text.h"
#include "common/line_reader.h"
#include "common/resource_lookup.h"
#include "platform/platform.h"

namespace vk {
namespace {

// The value must begin within this many bytes after the end of the key.
constexpr size_t kValueReach = 100;

// Entry, key and value share one block, so a single CheckedFree releases them together.
struct EnvEntry {
  EnvEntry* next;
  char* key;
  char* value;
};

struct EnvList {
  EnvEntry* head = nullptr;
  EnvEntry* tail = nullptr;
  // Stays set after EnvReset, so the exit handler is registered only once.
  bool exitHandlerSet = false;
};
EnvList g_env;

bool IsSeparator(uint8_t b) {
  return b <= 0x20;
}

void FreeAtExit() {
  EnvReset();
}

void Append(const char* key, const char* value) {
  size_t keyLength = std::strlen(key), valueLength = std::strlen(value);
  auto* entry =
      static_cast<EnvEntry*>(CheckedAlloc(sizeof(EnvEntry) + keyLength + valueLength + 2));
  entry->next = nullptr;
  entry->key = reinterpret_cast<char*>(entry + 1);
  entry->value = entry->key + keyLength + 1;
  std::memcpy(entry->key, key, keyLength + 1);
  std::memcpy(entry->value, value, valueLength + 1);
  // Adding at the tail keeps file order, which is why the first occurrence of a key is the one
  // found.
  if (g_env.tail)
    g_env.tail->next = entry;
  else
    g_env.head = entry;
  g_env.tail = entry;
  if (!g_env.exitHandlerSet) {
    g_env.exitHandlerSet = true;
    plat::at_exit(FreeAtExit);
  }
}

size_t ReadFromStream(void* ctx, void* buffer, size_t size) {
  return ResRead(static_cast<ResStream*>(ctx), buffer, size);
}

}  // namespace

bool IsEnvEndLine(const char* line) {
  return std::strncmp(line, "[EOF]", 5) == 0;
}

bool ParseEnvLine(char* line, size_t length, EnvPair* pair) {
  auto* b = reinterpret_cast<uint8_t*>(line);
  // An empty line arrives as "\n" and is dropped here too, as '\n' is below 0x20.
  if (length == 0 || IsSeparator(b[0]) || b[0] == '/') return false;
  // Trail bytes are never below 0x40, so separators can be found byte-wise.
  for (size_t i = 0; i < length; ++i)
    if (IsSeparator(b[i])) b[i] = 0;
  size_t keyEnd = 0;
  while (keyEnd < length && b[keyEnd]) ++keyEnd;
  size_t valueStart = keyEnd;
  while (valueStart < length && !b[valueStart]) ++valueStart;
  // A key ending at 5 may have its value start at 104, but not at 105. A line with a key alone
  // runs to length and fails as well.
  if (valueStart >= length || valueStart - keyEnd >= kValueReach) return false;
  size_t valueEnd = valueStart;
  while (valueEnd < length && b[valueEnd]) ++valueEnd;
  // '|' (0x7C) can be the trail byte of a double-byte character: step by characters.
  for (size_t i = valueStart; i < valueEnd; i += (IsLeadByte(b[i]) && i + 1 < valueEnd) ? 2 : 1)
    if (b[i] == '|') b[i] = ' ';
  pair->key = line;
  pair->value = line + valueStart;
  return true;
}

int LoadEnvLines(LineReader* reader) {
  char line[kEnvLineSize];
  int added = 0;
  // The limit counts pieces read, including ignored lines and each part of an over-long line.
  for (int reads = 0; reads < kEnvMaxLines; ++reads) {
    int length = ReadLine(reader, line, sizeof line);
    if (length < 0) break;
    if (IsEnvEndLine(line)) break;
    EnvPair pair;
    if (!ParseEnvLine(line, static_cast<size_t>(length), &pair)) continue;
    // The pair points into line, which the next ReadLine overwrites, so Append has to copy it.
    Append(pair.key, pair.value);
    ++added;
  }
  return added;
}

int LoadEnvBytes(const void* data, size_t size) {
  LineReader reader;
  LineReaderInitBytes(&reader, data, size);
  return LoadEnvLines(&reader);
}

int LoadEnvFile(const char* name) {
  ResStream* stream = Ffopen(name, "r");
  if (!stream) return -1;
  LineReader reader;
  LineReaderInit(&reader, ReadFromStream, stream);
  LoadEnvLines(&reader);
  ResClose(stream);
  return 0;
}

void EnvReset() {
  for (EnvEntry* e = g_env.head; e;) {
    EnvEntry* next = e->next;
    CheckedFree(e);
    e = next;
  }
  // The tail must be cleared too, or the next Append would write into a freed entry.
  g_env.head = g_env.tail = nullptr;
}

const char* EnvFind(const char* key) {
  for (const EnvEntry* e = g_env.head; e; e = e->next)
    if (std::strcmp(e->key, key) == 0) return e->value;
  return nullptr;
}

int32_t EnvInt(const char* key, int32_t fallback) {
  const char* value = EnvFind(key);
  return value ? TextToInt(value) : fallback;
}

char* EnvString(const char* key, char* buffer, size_t size, const char* fallback) {
  const char* value = EnvFind(key);
  if (size == 0) return buffer;
  // An absent key with a null fallback gives an empty text.
  CopyBounded(buffer, size, value ? value : (fallback ? fallback : ""));
  return buffer;
}

}  // namespace vk
