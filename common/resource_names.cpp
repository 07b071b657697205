/*
 * Classifies names by their text alone, with no disk access or shared state. Walks step by whole
 * CP932 characters, because a trail byte can equal a backslash (0x5C).
 */
#include "common/resource_names.h"

#include <cstring>

#include "common/cp932.h"

namespace vk {
namespace {

constexpr const char* kSkippedExtensions[] = {".lnk", ".exe", ".com", ".dll", ".log", ".sue",
                                              ".vix", ".mdb", ".vks", ".vkh", ".db",  ".txt"};

bool IsSeparatorChar(const char* p) {
  return *p == '\\' || *p == '/';
}

}  // namespace

bool IsSkippedFileName(const char* name) {
  // Only the last extension counts: "a.txt.ogg" is kept, "a.ogg.TXT" skipped.
  const char* dot = FindLastChar(name, '.');
  if (!dot) return false;
  for (const char* ext : kSkippedExtensions)
    if (CompareNoCase(dot, ext) == 0) return true;
  return false;
}

bool IsSkippedFolderName(const char* name) {
  const char* last = nullptr;
  for (const char* p = name; *p; p += CharLength(p)) last = p;
  // Also catches "." and "..", which would send a recursive scan round in circles.
  if (last && *last == '.') return true;
  return CompareNoCase(name, "debuginfo") == 0 || CompareNoCase(name, "mdb") == 0;
}

bool IsAudioName(const char* name) {
  const char* dot = FindLastChar(name, '.');
  return dot && (CompareNoCase(dot, ".ogg") == 0 || CompareNoCase(dot, ".wav") == 0);
}

bool HasPathSeparator(const char* name) {
  return FindChar(name, '\\') != nullptr || FindChar(name, '/') != nullptr;
}

bool IsContainedRelativePath(const char* path) {
  if (!path[0] || IsSeparatorChar(path) || FindChar(path, ':')) return false;
  const char* component = path;
  for (const char* p = path;; p += CharLength(p)) {
    // The terminator ends a component too, so a final ".." is tested.
    if (*p == 0 || IsSeparatorChar(p)) {
      // The length test lets "..." and "..a" pass; "a/../b" fails at its second slash.
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*p == 0) break;
      component = p + 1;
    }
  }
  return true;
}

}  // namespace vk
