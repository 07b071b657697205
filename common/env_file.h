// The env file: the game's configuration as key/value pairs, read once at
// start-up. Every reader asks for a key by name and supplies its own default.
//
// Line syntax (code page 932): lines are read in pieces of at most 511 bytes,
// at most 400 of them; "[EOF]" at the start of a line ends the file; a line
// that begins with a byte up to 0x20 or with '/' is ignored; otherwise bytes
// up to 0x20 separate words: the first is the key, the second the value (it
// must begin within 100 bytes after the key, else the line is ignored), the
// rest is a comment. Every '|' in a value reads as a blank. The first
// occurrence of a key wins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct LineReader;

inline constexpr int kEnvMaxLines = 400;
inline constexpr size_t kEnvLineSize = 512;

// One key/value pair found in a line. Both point into the caller's line
// buffer, which the parser changes (separators become zero bytes).
struct EnvPair {
  const char* key;
  const char* value;
};

// Splits one line of `length` bytes (line[length] must be a zero byte; zero
// bytes inside count as separators). Returns false for a line that holds no
// pair.
bool ParseEnvLine(char* line, size_t length, EnvPair* pair);

// True for a line that ends the file ("[EOF]" at its start).
bool IsEnvEndLine(const char* line);

// Reads the env file `name` through the resource lookup (Ffopen, which
// retries or ends the program when the file is missing). Returns 0.
int LoadEnvFile(const char* name);
// Adds the pairs of an env text held in memory (tests, fuzzing). Returns the
// number of pairs added.
int LoadEnvBytes(const void* data, size_t size);
// Adds the pairs from any line source (shared with the sectioned variant).
int LoadEnvLines(LineReader* reader);
// Forgets every pair.
void EnvReset();

// atoi of the value, or `fallback` when the key is absent.
int32_t EnvInt(const char* key, int32_t fallback);
// Copies the value (or `fallback`) into buffer, at most size - 1 bytes,
// never splitting a double-byte character; returns buffer.
char* EnvString(const char* key, char* buffer, size_t size, const char* fallback);
// The value itself, or nullptr when the key is absent.
const char* EnvFind(const char* key);

}  // namespace vk
