// Character-wise helpers for code page 932 texts. A double-byte character is
// a lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte; a trail byte
// may look like an ASCII letter or a backslash (0x5C), so every scan of a
// text must step by characters, never by bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

inline bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsLeadByte(char c) { return IsLeadByte(static_cast<uint8_t>(c)); }

// Length in bytes of the character at `p` (1 or 2; 1 for a lead byte that is
// followed by the terminator).
inline size_t CharLength(const char* p) { return (IsLeadByte(p[0]) && p[1]) ? 2 : 1; }

// Lowers / raises single-byte ASCII letters in place; double-byte characters
// are left whole.
void LowerCp932(char* text);
void UpperCp932(char* text);

// Case-insensitive compare for ASCII letters only (double-byte characters
// compare exactly). Returns <0, 0, >0 like strcmp.
int CompareNoCase(const char* a, const char* b);

// Copies at most size - 1 bytes of `src` into `dst`, never splits a
// double-byte character, always terminates (size > 0). Returns the number of
// bytes copied. Every fixed-size name field is filled with it.
size_t CopyBounded(char* dst, size_t size, const char* src);

// Position of the last occurrence of the single-byte character `c` in
// `text`, or nullptr; trail bytes never match.
const char* FindLastChar(const char* text, char c);
const char* FindChar(const char* text, char c);

// The file-name part of a path: after the last '\\', '/' or ':'.
const char* BaseName(const char* path);

}  // namespace vk
