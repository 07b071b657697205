#include "engine/resources/fast_read.h"

#include <cstring>

#include "common/cp932.h"
#include "common/line_reader.h"
#include "common/resource_lookup.h"
#include "platform/platform.h"

namespace vk {
namespace {

constexpr size_t kFolderSize = kFastReadLineSize;
constexpr size_t kPathSize = 1024;
constexpr int kCopyAttempts = 6;
constexpr uint32_t kRetryWaitMs = 50;
// Source times up to this much later than the copy's still count as current
// (100-ns units).
constexpr uint64_t kTimeSlack = 2500;

struct FastReadState {
  char folder[kFolderSize] = {};
  char editor[kFolderSize] = {};
  bool discard = false;
};
FastReadState g_fast;

size_t ReadFromFile(void* ctx, void* buffer, size_t size) {
  return plat::file_read(static_cast<plat::File*>(ctx), buffer, size);
}

bool IsBlank(uint8_t b) {
  return b <= 0x20;
}

// Cuts a line at its comment (";" or "//") and at surrounding blanks.
void CleanLine(char* line) {
  for (char* p = line; *p; p += CharLength(p)) {
    if (*p == ';' || (p[0] == '/' && p[1] == '/')) {
      *p = 0;
      break;
    }
  }
  size_t length = std::strlen(line);
  while (length > 0 && IsBlank(static_cast<uint8_t>(line[length - 1]))) line[--length] = 0;
  size_t start = 0;
  while (line[start] && IsBlank(static_cast<uint8_t>(line[start]))) ++start;
  std::memmove(line, line + start, length - start + 1);
}

// The first three counting lines ("" where a line is missing).
void ReadCountingLinesFrom(LineReader* reader, char lines[3][kFolderSize]) {
  for (int i = 0; i < 3; ++i) lines[i][0] = 0;
  char piece[kFolderSize];
  int counted = 0;
  while (counted < 3 && ReadLine(reader, piece, sizeof piece) >= 0) {
    CleanLine(piece);
    if (piece[0]) CopyBounded(lines[counted++], kFolderSize, piece);
  }
}

// The same from the file at `path`. False when the file does not open.
bool ReadCountingLines(const char* path, char lines[3][kFolderSize]) {
  for (int i = 0; i < 3; ++i) lines[i][0] = 0;
  plat::File* file = plat::file_open(path, "r");
  if (!file) return false;
  LineReader reader;
  LineReaderInit(&reader, ReadFromFile, file);
  ReadCountingLinesFrom(&reader, lines);
  plat::file_close(file);
  return true;
}

bool EndsWithSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p += CharLength(p)) last = p;
  return last && (*last == '\\' || *last == '/');
}

// `folder` + "\" (unless it ends in one) + `name` + `suffix`.
bool JoinInFolder(char* out, size_t size, const char* folder, const char* name,
                  const char* suffix) {
  const char* separator = EndsWithSeparator(folder) ? "" : "\\";
  size_t needed =
      std::strlen(folder) + std::strlen(separator) + std::strlen(name) + std::strlen(suffix) + 1;
  if (needed > size) return false;
  std::strcpy(out, folder);
  std::strcat(out, separator);
  std::strcat(out, name);
  std::strcat(out, suffix);
  return true;
}

// Creates every missing folder along `path`, one level at a time.
void MakeFolders(const char* path) {
  char prefix[kPathSize];
  size_t length = std::strlen(path);
  if (length >= sizeof prefix) return;
  for (size_t i = 0; i <= length; i += (i < length) ? CharLength(path + i) : 1) {
    if (i < length && path[i] != '\\' && path[i] != '/') continue;
    std::memcpy(prefix, path, i);
    prefix[i] = 0;
    bool isDriveOrRoot = i == 0 || prefix[i - 1] == ':';
    if (!isDriveOrRoot && !plat::path_is_dir(prefix)) plat::path_make_dir(prefix);
  }
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Last-write time of the source, read through an exclusive open (a source
// still being written does not open). False when it stays unreadable.
bool SourceTime(const char* source, const char* target, uint64_t* time) {
  for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
    if (plat::File* file = plat::file_open_exclusive(source)) {
      *time = plat::file_time(file);
      plat::file_close(file);
      return true;
    }
    plat::File* copy = plat::file_open(target, "rb");
    if (!copy) return false;
    plat::file_close(copy);
    if (attempt == kCopyAttempts) {
      // A stale copy must not stand in for a source that is gone.
      plat::path_remove(target);
      return false;
    }
    plat::sleep_ms(kRetryWaitMs);
  }
  return false;
}

// Copies under a temporary name first and renames it over the target, so
// that an interrupted copy never looks like a current one.
void CopyArchive(const char* source, const char* target, uint64_t sourceTime) {
  char temporary[kPathSize];
  size_t length = std::strlen(target);
  if (length + 5 > sizeof temporary) return;
  std::memcpy(temporary, target, length);
  std::memcpy(temporary + length, ".tmp", 5);
  plat::path_remove(temporary);
  if (!plat::path_copy(source, temporary) || !plat::path_set_time(temporary, sourceTime) ||
      !plat::path_rename(temporary, target))
    plat::path_remove(temporary);
}

}  // namespace

void SetupFastRead() {
  g_fast.folder[0] = 0;
  char lines[3][kFolderSize];
  if (!ReadCountingLines("fastread.inf", lines) && !ReadCountingLines("fastread.txt", lines))
    return;
  CopyBounded(g_fast.folder, sizeof g_fast.folder, lines[0]);
  if (!g_fast.folder[0]) return;
  char savedata[kPathSize];
  if (JoinInFolder(savedata, sizeof savedata, g_fast.folder, "savedata", "")) MakeFolders(savedata);
  char cwd[kPathSize];
  if (!plat::cwd_get(cwd, sizeof cwd)) cwd[0] = 0;
  // Already running from the folder's drive, or from a fixed disk: no cache.
  if (cwd[0] && UpperAscii(cwd[0]) == UpperAscii(g_fast.folder[0])) g_fast.folder[0] = 0;
  if (g_fast.folder[0] && plat::drive_type(cwd) == plat::DriveType::Fixed) g_fast.folder[0] = 0;
  if (g_fast.folder[0]) SetCachePrefix(g_fast.folder);
}

void CacheArchive(const char* name) {
  if (!g_fast.folder[0] || !name) return;
  char source[kPathSize], target[kPathSize];
  if (std::strlen(name) + 5 > sizeof source) return;
  std::strcpy(source, name);
  std::strcat(source, ".arc");
  if (!JoinInFolder(target, sizeof target, g_fast.folder, name, ".arc")) return;
  if (g_fast.discard) plat::path_remove(target);
  uint64_t sourceTime = 0;
  if (!SourceTime(source, target, &sourceTime)) return;
  uint64_t targetTime = plat::path_time(target);
  if (targetTime != 0 && sourceTime <= targetTime + kTimeSlack) return;
  CopyArchive(source, target, sourceTime);
}

void ReadFastReadDev() {
  char lines[3][kFolderSize];
  if (!ReadCountingLines("fastread.inf", lines)) return;
  CopyBounded(g_fast.folder, sizeof g_fast.folder, lines[0]);
  if (lines[2][0]) CopyBounded(g_fast.editor, sizeof g_fast.editor, lines[2]);
}

const char* WorkPath(const char* name, char* out, size_t size) {
  if (size == 0) return out;
  if (!g_fast.folder[0] || !JoinInFolder(out, size, g_fast.folder, name, ""))
    CopyBounded(out, size, name);
  return out;
}

void FastReadLinesFromBytes(const void* data, size_t size, char lines[3][kFastReadLineSize]) {
  LineReader reader;
  LineReaderInitBytes(&reader, data, size);
  ReadCountingLinesFrom(&reader, lines);
}

const char* FastFolder() {
  return g_fast.folder;
}
const char* FastReadEditorCommand() {
  return g_fast.editor;
}
void SetDiscardCache(bool on) {
  g_fast.discard = on;
}
bool DiscardCache() {
  return g_fast.discard;
}

void FastReadReset() {
  g_fast.folder[0] = 0;
  g_fast.editor[0] = 0;
  g_fast.discard = false;
}

}  // namespace vk
