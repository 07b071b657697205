// The player's settings and the crash markers, kept as string values under
// HKEY_CURRENT_USER "Software\<global>\<local>" in the platform's settings
// store. Integers are stored as their decimal text. Every operation returns
// 0 on success and -1 on any failure; callers fall back to their default.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// Texts are read through a query area of this size: a longer stored text
// (terminator included) yields the default.
inline constexpr size_t kRegQuerySize = 512;

// Copies `fallback` into buffer, then replaces it by the stored text when the
// value exists as a string; both cut to size - 1 bytes. 0 when read.
int RegGetString(const char* global, const char* local, const char* valueName, const char* fallback,
                 char* buffer, size_t size);
// The stored decimal text read like atoi, or `fallback`.
int32_t RegGetInt(const char* global, const char* local, const char* valueName, int32_t fallback);
int RegSetString(const char* global, const char* local, const char* valueName, const char* text);
// The same, durable on disk before it returns (the crash markers).
int RegSetStringFlushed(const char* global, const char* local, const char* valueName,
                        const char* text);
int RegSetInt(const char* global, const char* local, const char* valueName, int32_t value);

// Builds "Software\<global>\<local>" into out. False when a component is
// empty, too long for a registry key name, or the path does not fit.
bool RegKeyPath(const char* global, const char* local, char* out, size_t size);

}  // namespace vk
