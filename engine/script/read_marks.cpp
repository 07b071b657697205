// Read marks: records, the line bits and the read-mark file.
#include "engine/script/read_marks.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/env_file.h"
#include "engine/resources/fast_read.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/objects.h"
#include "engine/script/threads.h"
#include "platform/platform.h"

namespace vk {
namespace {

// Keeps one bit per text line for each object name. A record is reached by walking the list at
// g_head when only a name is known, or through g_by_id when an id is. A load of an object enters
// through RefreshHook and ReadMarksFor, which answers with an id, and MarkLine later uses that id
// to test and set bits. The file functions turn the same records into bytes and back, with the
// saved file replaced only after a complete write.
ReadMarkRecord* g_head = nullptr;
// Records by id - 1; grows, never shrinks while the process runs.
ReadMarkRecord** g_by_id = nullptr;
int32_t g_record_count = 0;
int32_t g_record_capacity = 0;
bool g_loaded = false;

// The addition is done in 64 bits so that a count near the 32-bit limit does not wrap. A count of
// 20 gives 27 / 8 = 3 bytes, and 19 with the slack.
uint32_t BitBytesFor(uint32_t count) {
  return static_cast<uint32_t>((uint64_t{count} + 7) / 8) + kReadMarkSlack;
}

// Gives the record `count` bits, all clear, keeping the record itself.
void ResizeCleared(ReadMarkRecord* r, uint32_t count) {
  // Count 0 gets no buffer at all, not even the slack, so `bits` is null in that state and the
  // count must be checked before it is touched.
  uint32_t size = count ? BitBytesFor(count) : 0;
  // Different counts can share a size: 17 and 20 both need 19 bytes, so the buffer stays and is
  // only zeroed.
  if (size != r->size) {
    CheckedFree(r->bits);
    r->bits = size ? static_cast<uint8_t*>(CheckedCalloc(size, 1)) : nullptr;
    r->size = size;
  } else if (size) {
    std::memset(r->bits, 0, size);
  }
  r->count = count;
}

// Ignores case but does no other reduction, so callers pass the stored form of a name. If the file
// held a name twice, the record read last is found, because new ones go to the head.
ReadMarkRecord* FindRecord(const char* name) {
  for (ReadMarkRecord* r = g_head; r; r = r->next)
    if (CompareNoCase(r->name, name) == 0) return r;
  return nullptr;
}

ReadMarkRecord* PushNewRecord(const char* name) {
  // Only the pointer array moves when it grows. The records are separate allocations, so pointers
  // to them stay valid.
  if (g_record_count == g_record_capacity) {
    g_record_capacity = g_record_capacity ? g_record_capacity * 2 : 64;
    g_by_id = static_cast<ReadMarkRecord**>(
        CheckedRealloc(g_by_id, sizeof(ReadMarkRecord*) * static_cast<size_t>(g_record_capacity)));
  }
  auto* r = static_cast<ReadMarkRecord*>(CheckedCalloc(1, sizeof(ReadMarkRecord)));
  CopyBounded(r->name, sizeof r->name, name);
  // The count is raised before it becomes the id: the first record sits in slot 0 with id 1, which
  // leaves 0 free for "none".
  g_by_id[g_record_count++] = r;
  r->id = g_record_count;
  r->next = g_head;
  g_head = r;
  return r;
}

// One record from the file's bytes at *pos: false at the end or at a short
// or malformed record (which is dropped).
bool ReadRecord(const uint8_t* data, size_t size, size_t* pos) {
  // *pos never passes `size`, because it advances only by lengths checked below, so this
  // subtraction cannot wrap.
  if (size - *pos < kReadMarkHeaderSize) return false;
  const uint8_t* header = data + *pos;
  if (std::memchr(header, 0, kReadMarkNameSize) == nullptr) return false;
  uint32_t bytes = ReadU32(header + 128);
  uint32_t count = ReadU32(header + 132);
  size_t left = size - *pos - kReadMarkHeaderSize;
  // A count of 20 needs at least 3 bytes here. The slack is not demanded, but ReadMarksFor clears
  // a record that lacks it. Checking against `left` before allocating keeps a damaged length from
  // asking for more memory than the file's own size.
  if (uint64_t{bytes} < (uint64_t{count} + 7) / 8 || uint64_t{bytes} > left) return false;
  uint8_t* bits = static_cast<uint8_t*>(CheckedCalloc(bytes ? bytes : 1, 1));
  std::memcpy(bits, header + kReadMarkHeaderSize, bytes);
  ReadMarkRecord* r = PushNewRecord(reinterpret_cast<const char*>(header));
  r->bits = bits;
  r->size = bytes;
  r->count = count;
  *pos += kReadMarkHeaderSize + bytes;
  return true;
}

bool WriteRecord(plat::File* f, const ReadMarkRecord* r) {
  // The three spare words are written as zeros so that files repeat.
  uint8_t header[kReadMarkHeaderSize] = {};
  std::memcpy(header, r->name, kReadMarkNameSize);
  // Ends the name inside its field, which ReadRecord requires before it accepts a record.
  header[kReadMarkNameSize - 1] = 0;
  WriteU32(header + 128, r->size);
  WriteU32(header + 132, r->count);
  if (plat::file_write(f, header, sizeof header) != sizeof header) return false;
  return r->size == 0 || plat::file_write(f, r->bits, r->size) == r->size;
}

}  // namespace

int32_t ReadMarksFor(const char* objectName, uint32_t count) {
  ReadMarkRecord* r = FindRecord(objectName);
  if (count == 0) {
    if (r) ResizeCleared(r, 0);
    return 0;
  }
  if (r == nullptr) r = PushNewRecord(objectName);
  // The count is the only sign of a changed script: a recompiled object with as many lines as
  // before keeps its marks.
  if (r->count != count || r->size < BitBytesFor(count)) ResizeCleared(r, count);
  return r->id;
}

const ReadMarkRecord* ReadMarkRecordOf(int32_t id) {
  return (id >= 1 && id <= g_record_count) ? g_by_id[id - 1] : nullptr;
}

const ReadMarkRecord* ReadMarkList() {
  return g_head;
}

bool MarkLine(int32_t id, uint32_t line) {
  ReadMarkRecord* record = (id >= 1 && id <= g_record_count) ? g_by_id[id - 1] : nullptr;
  // Also turns away records in the "no marks" state, whose count is 0 and whose `bits` may be
  // null.
  if (record == nullptr || line >= record->count) return false;
  uint32_t byte = line / 8;
  if (byte >= record->size) return false;
  uint8_t mask = static_cast<uint8_t>(1u << (line % 8));
  bool was = (record->bits[byte] & mask) != 0;
  record->bits[byte] |= mask;
  return was;
}

bool IsRead(const char* name) {
  char reduced[kReadMarkNameSize];
  ObjectNameOf(name, reduced);
  const ReadMarkRecord* r = FindRecord(reduced);
  return r != nullptr && r->count > 0;
}

void LoadReadMarksFromBytes(const uint8_t* data, size_t size) {
  size_t pos = 0;
  // ReadRecord moves `pos` itself, by at least one header each time, so the loop ends.
  while (ReadRecord(data, size, &pos)) {
  }
}

// The whole file is read first: the records need as much memory anyway.
void LoadReadMarksFrom(const char* path) {
  plat::File* f = plat::file_open(path, "rb");
  if (f == nullptr) return;
  int64_t file_size = plat::file_size(f);
  if (file_size > 0 && uint64_t(file_size) <= kMaxReadMarkFile) {
    size_t size = static_cast<size_t>(file_size);
    uint8_t* data = static_cast<uint8_t*>(CheckedAlloc(size));
    // Parsing goes by the number of bytes actually read, so a short read costs only the records at
    // the tail.
    size = plat::file_read(f, data, size);
    LoadReadMarksFromBytes(data, size);
    CheckedFree(data);
  }
  plat::file_close(f);
}

// Written beside the file and then put in its place, so that a failed write
// leaves the marks of the last run as they were.
bool SaveReadMarksTo(const char* path) {
  size_t n = std::strlen(path);
  char* temp = static_cast<char*>(CheckedAlloc(n + 5));
  std::memcpy(temp, path, n);
  std::memcpy(temp + n, ".new", 5);
  bool ok = false;
  if (plat::File* f = plat::file_open(temp, "wb")) {
    ok = true;
    for (const ReadMarkRecord* r = g_head; r && ok; r = r->next)
      if (r->count > 0) ok = WriteRecord(f, r);
    // The flush stands first so that it runs even after a failed write, and its own failure also
    // keeps the old file in place.
    ok = plat::file_flush(f) && ok;
    plat::file_close(f);
    // Comes after the close, since Windows can refuse to rename a file that is still open.
    ok = ok && plat::path_rename(temp, path);
    if (!ok) plat::path_remove(temp);
  }
  CheckedFree(temp);
  return ok;
}

void ResetReadMarksForTest() {
  while (g_head) {
    ReadMarkRecord* next = g_head->next;
    CheckedFree(g_head->bits);
    CheckedFree(g_head);
    g_head = next;
  }
  // The array holds the same pointers the list just freed, so only the array itself is left to
  // release.
  CheckedFree(g_by_id);
  g_by_id = nullptr;
  g_record_count = g_record_capacity = 0;
  g_loaded = false;
}

namespace {

int32_t RefreshHook(const char* objectName, uint32_t count, int32_t /*previous*/) {
  return ReadMarksFor(objectName, count);
}

bool BuiltinIsRead(BuiltinCall& call) {
  PushInt(call, IsRead(ArgString(call, 1)) ? 1 : 0);
  return true;
}

bool BuiltinIsReadMarked(BuiltinCall& call) {
  PushInt(call, TextAlreadyRead() ? 1 : 0);
  return true;
}

constexpr BuiltinBinding kReadMarkBuiltins[] = {
    {0xDD2056F6, BuiltinIsRead},        // is_read
    {0xF6416E87, BuiltinIsReadMarked},  // is_read_marked
};

constexpr char kReadMarkFile[] = "savedata\\vaskor_readmark.mss";

}  // namespace

void InstallReadMarks() {
  SetReadMarkHooks(RefreshHook, MarkLine);
  RegisterBuiltins(kReadMarkBuiltins, sizeof kReadMarkBuiltins / sizeof kReadMarkBuiltins[0]);
}

void LoadReadMarks() {
  if (g_loaded) return;
  // Set before reading, so a missing file is not tried again. A second load would push duplicates
  // in front of the records already in use and hide their newer marks.
  g_loaded = true;
  char path[600];
  LoadReadMarksFrom(WorkPath(kReadMarkFile, path, sizeof path));
}

void SaveReadMarks() {
  if (EnvInt("LOADSAVEDISABLE", 0) == 1) return;
  char folder[600];
  // Opening a file for writing does not create its folder, so the folder is made first.
  plat::path_make_dir(WorkPath("savedata", folder, sizeof folder));
  char path[600];
  SaveReadMarksTo(WorkPath(kReadMarkFile, path, sizeof path));
}

}  // namespace vk
