#include "common/resource_lookup.h"

#include <cstring>

#include "common/archive_format.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/message_boxes.h"
#include "common/name_hash.h"
#include "common/res_stream.h"
#include "common/resource_names.h"
#include "platform/platform.h"

namespace vk {
namespace {

// Longest path the lookup builds (a directory plus a file name).
constexpr size_t kPathSize = 1024;
constexpr size_t kNameSize = 256;
constexpr uint32_t kFirstRowCapacity = 1000;
constexpr uint32_t kNoRow = 0xFFFFFFFFu;

// "File [%s] is corrupt. Please reinstall."
constexpr char kCorruptArchive[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B[%s]\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x81\x42\x8D\xC4\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x82\xB5\x82\xC4\x82"
    "\xAD\x82\xBE\x82\xB3\x82\xA2";
// "File [ %s ] exists in [ %s ] and in [ %s ]"
constexpr char kDuplicateFile[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B[ %s ]\x82\xAA[ %s ]\x82\xC6[ %s ]\x82\xC9\x91\xB6\x8D\xDD\x82"
    "\xB5\x82\xDC\x82\xB7";
// "Ffopen : reading file [%s] failed"
constexpr char kOpenFailed[] =
    "Ffopen : \x83\x74\x83\x40\x83\x43\x83\x8B[%s]\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC5"
    "\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// A folder's table: 8-byte rows compared by hash first; each row names a
// file record that holds the offsets of its directory and its real name in
// the folder's string pool (one string per directory and per file name).
struct FolderRow {
  uint32_t nameHash;
  uint32_t file;
};
struct FolderFile {
  uint32_t dirOffset;
  uint32_t nameOffset;
};

struct FolderTable {
  FolderRow* rows;
  FolderFile* files;
  uint32_t rowCount;
  uint32_t rowCapacity;
  char* pool;
  size_t poolSize;
  size_t poolCapacity;
};

struct SearchFolder {
  char containerPath[kPathSize];
  char name[kNameSize];
  uint8_t header[kArchiveHeaderSize];
  ArchiveRecord* index;  // entryCount + 1 records (archives)
  uint32_t entryCount;
  ArchiveIndex search;  // the index with its range table
  FolderTable table;    // folders
  bool isStreamFolder;
  bool isArchive;
  SearchFolder* next;
  SearchFolder* prev;
};

struct LookupState {
  SearchFolder* head = nullptr;
  SearchFolder* tail = nullptr;
  char cachePrefix[kPathSize] = {};
  bool openPlainNames = false;
  void (*pump)() = nullptr;
  int registering = 0;  // a registration is running (its scan pumps)
};
LookupState g_lookup;

// One recursive lock for every operation, created on first use and never
// destroyed (other threads may still look up files while the process ends).
plat::Lock* LookupLock() {
  static plat::Lock* lock = plat::lock_create();
  return lock;
}

struct LockGuard {
  LockGuard() { plat::lock_enter(LookupLock()); }
  ~LockGuard() { plat::lock_leave(LookupLock()); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

// Joins parts into out; false when the result does not fit.
bool JoinPath(char* out, size_t size, const char* a, const char* b, const char* c = "") {
  size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  if (la + lb + lc + 1 > size) return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb);
  std::memcpy(out + la + lb, c, lc + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Folder tables

void FreeTable(FolderTable* t) {
  CheckedFree(t->rows);
  CheckedFree(t->files);
  CheckedFree(t->pool);
  std::memset(t, 0, sizeof *t);
}

uint32_t PoolAdd(FolderTable* t, const char* text) {
  size_t length = std::strlen(text) + 1;
  if (t->poolSize + length > t->poolCapacity) {
    size_t capacity = t->poolCapacity ? t->poolCapacity * 2 : 64 * 1024;
    while (capacity < t->poolSize + length) capacity *= 2;
    t->pool = static_cast<char*>(CheckedRealloc(t->pool, capacity));
    t->poolCapacity = capacity;
  }
  std::memcpy(t->pool + t->poolSize, text, length);
  auto offset = static_cast<uint32_t>(t->poolSize);
  t->poolSize += length;
  return offset;
}

void AddRow(FolderTable* t, uint32_t hash, uint32_t dirOffset, const char* fileName) {
  if (t->rowCount + 1 >= t->rowCapacity) {
    uint32_t capacity = t->rowCapacity ? t->rowCapacity * 2 : kFirstRowCapacity;
    t->rows = static_cast<FolderRow*>(CheckedRealloc(t->rows, capacity * sizeof(FolderRow)));
    t->files = static_cast<FolderFile*>(CheckedRealloc(t->files, capacity * sizeof(FolderFile)));
    t->rowCapacity = capacity;
  }
  uint32_t row = t->rowCount++;
  t->rows[row] = {hash, row};
  t->files[row] = {dirOffset, PoolAdd(t, fileName)};
}

const char* RowDir(const FolderTable& t, uint32_t row) {
  return t.pool + t.files[t.rows[row].file].dirOffset;
}
const char* RowName(const FolderTable& t, uint32_t row) {
  return t.pool + t.files[t.rows[row].file].nameOffset;
}

// Next row from `row` on whose hash is `hash` and whose real name equals
// `name` apart from ASCII case; kNoRow when none.
uint32_t FindRow(const FolderTable& t, uint32_t hash, const char* name, uint32_t row) {
  for (; row < t.rowCount; ++row)
    if (t.rows[row].nameHash == hash && CompareNoCase(RowName(t, row), name) == 0) return row;
  return kNoRow;
}

// ---------------------------------------------------------------------------
// Scanning a folder tree

// Rows with equal hashes seen so far, found through a chained hash set that
// lives only for the scan (so duplicates are found without a quadratic walk).
struct ScanState {
  FolderTable table;
  char childPath[kPathSize];  // the next folder to scan; copied at once
  uint32_t* buckets;          // first row of each bucket, kNoRow when empty
  uint32_t* chain;            // per row: the next row of the same bucket
  uint32_t bucketCount;
  uint32_t chainCapacity;
};

void RehashScan(ScanState* s, uint32_t bucketCount) {
  CheckedFree(s->buckets);
  s->buckets = static_cast<uint32_t*>(CheckedAlloc(bucketCount * sizeof(uint32_t)));
  for (uint32_t i = 0; i < bucketCount; ++i) s->buckets[i] = kNoRow;
  s->bucketCount = bucketCount;
  for (uint32_t row = 0; row < s->table.rowCount; ++row) {
    uint32_t b = s->table.rows[row].nameHash & (bucketCount - 1);
    s->chain[row] = s->buckets[b];
    s->buckets[b] = row;
  }
}

void RememberRow(ScanState* s, uint32_t row) {
  if (row >= s->chainCapacity) {
    s->chainCapacity = s->table.rowCapacity;
    s->chain =
        static_cast<uint32_t*>(CheckedRealloc(s->chain, s->chainCapacity * sizeof(uint32_t)));
  }
  if (s->table.rowCount * 2 > s->bucketCount) {
    RehashScan(s, s->bucketCount * 2);  // includes the new row
    return;
  }
  uint32_t b = s->table.rows[row].nameHash & (s->bucketCount - 1);
  s->chain[row] = s->buckets[b];
  s->buckets[b] = row;
}

// Reports every earlier row of the same hash, earliest first.
void ReportDuplicates(const ScanState& s, uint32_t hash, const char* name, const char* dir) {
  uint32_t found[64];
  uint32_t count = 0;
  for (uint32_t row = s.buckets[hash & (s.bucketCount - 1)]; row != kNoRow; row = s.chain[row])
    if (s.table.rows[row].nameHash == hash && count < 64) found[count++] = row;
  while (count > 0) ErrorRetryBox(kDuplicateFile, name, RowDir(s.table, found[--count]), dir);
}

void ScanFile(ScanState* s, const char* name, uint32_t dirOffset) {
  if (IsSkippedFileName(name)) return;
  uint32_t hash = LowerNameHash(name);
  ReportDuplicates(*s, hash, name, s->table.pool + dirOffset);
  AddRow(&s->table, hash, dirOffset, name);
  RememberRow(s, s->table.rowCount - 1);
}

// The entries of one directory, in a stable order: names in a pool, each
// preceded by a kind byte ('f' file, 'd' folder to scan).
struct EntryList {
  char* bytes;
  size_t size;
  size_t capacity;
  uint32_t count;
};

bool CollectEntry(const plat::DirEntry& entry, void* ctx) {
  auto* list = static_cast<EntryList*>(ctx);
  if (entry.is_dir && entry.is_link) return true;  // never follow a folder link
  if (entry.is_dir && IsSkippedFolderName(entry.name)) return true;
  const void* end = std::memchr(entry.name, 0, sizeof entry.name);
  if (!end) return true;
  auto length = static_cast<size_t>(static_cast<const char*>(end) - entry.name);
  if (list->size + length + 2 > list->capacity) {
    size_t capacity = list->capacity ? list->capacity * 2 : 4096;
    while (capacity < list->size + length + 2) capacity *= 2;
    list->bytes = static_cast<char*>(CheckedRealloc(list->bytes, capacity));
    list->capacity = capacity;
  }
  list->bytes[list->size] = entry.is_dir ? 'd' : 'f';
  std::memcpy(list->bytes + list->size + 1, entry.name, length + 1);
  list->size += length + 2;
  ++list->count;
  return true;
}

// Sorts the entries by name (ASCII case ignored) so that every backend scans
// in the same order; returns an array of pointers to the kind bytes.
const char** SortedEntries(const EntryList& list) {
  auto** order = static_cast<const char**>(CheckedAlloc((list.count + 1) * sizeof(char*)));
  size_t at = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    order[i] = list.bytes + at;
    at += std::strlen(list.bytes + at + 1) + 2;
  }
  // Shell sort: short, and fast enough for folders of many thousand files.
  for (uint32_t gap = list.count / 2; gap > 0; gap /= 2)
    for (uint32_t i = gap; i < list.count; ++i)
      for (uint32_t j = i; j >= gap && CompareNoCase(order[j - gap] + 1, order[j] + 1) > 0;
           j -= gap) {
        const char* t = order[j];
        order[j] = order[j - gap];
        order[j - gap] = t;
      }
  return order;
}

// Scans one folder; `dir` is copied into the pool before anything else, so
// the caller may reuse its buffer. Frames stay small: the depth is bounded
// only by the path length.
void ScanDirectory(ScanState* s, const char* dir) {
  uint32_t dirOffset = PoolAdd(&s->table, dir);
  EntryList list = {};
  if (!plat::dir_list(s->table.pool + dirOffset, CollectEntry, &list)) return;
  const char** order = SortedEntries(list);
  for (uint32_t i = 0; i < list.count; ++i) {
    const char* name = order[i] + 1;
    // Names whose full path would not fit cannot be opened later.
    if (!JoinPath(s->childPath, sizeof s->childPath, s->table.pool + dirOffset, "\\", name))
      continue;
    if (order[i][0] == 'd') {
      ScanDirectory(s, s->childPath);
      continue;
    }
    ScanFile(s, name, dirOffset);
    if (g_lookup.pump) g_lookup.pump();
  }
  CheckedFree(order);
  CheckedFree(list.bytes);
}

// Scans `root` (absolute, no trailing backslash) into a new table.
FolderTable ScanTree(const char* root) {
  ScanState s = {};
  RehashScan(&s, 1024);
  ScanDirectory(&s, root);
  CheckedFree(s.buckets);
  CheckedFree(s.chain);
  return s.table;
}

// ---------------------------------------------------------------------------
// Registration

SearchFolder* FindFolder(const char* name) {
  for (SearchFolder* f = g_lookup.head; f; f = f->next)
    if (CompareNoCase(f->name, name) == 0) return f;
  return nullptr;
}

void EmptyFolder(SearchFolder* f) {
  FreeArchiveIndexStarts(&f->search);
  CheckedFree(f->index);
  f->index = nullptr;
  f->entryCount = 0;
  f->search = {};
  FreeTable(&f->table);
  f->isArchive = false;
  f->containerPath[0] = 0;
}

[[noreturn]] void CorruptArchive(const char* name) {
  ErrorBox(kCorruptArchive, name);
  plat::exit_process(-1);
}

// Reads and checks an opened archive; a file that fails any check ends the
// program with the corrupt-file message.
void LoadArchiveIndex(SearchFolder* f, plat::File* file, const char* name) {
  int64_t fileSize = plat::file_size(file);
  ArchiveHeader header;
  size_t got = plat::file_read(file, f->header, sizeof f->header);
  if (fileSize < 0 || fileSize > 0xFFFFFFFFll ||
      ParseArchiveHeader(f->header, got, static_cast<uint64_t>(fileSize), &header) !=
          ArchiveCheck::Ok) {
    plat::file_close(file);
    CorruptArchive(name);
  }
  size_t indexBytes = (size_t{header.entryCount} + 1) * kArchiveRecordSize;
  auto* records = static_cast<ArchiveRecord*>(CheckedAlloc(indexBytes));
  got = plat::file_read(file, records, indexBytes);
  plat::file_close(file);
  // The records are decoded in place: each is read before it is written.
  if (ParseArchiveIndex(reinterpret_cast<const uint8_t*>(records), got, header,
                        static_cast<uint64_t>(fileSize), records) != ArchiveCheck::Ok) {
    CheckedFree(records);
    CorruptArchive(name);
  }
  f->index = records;
  f->entryCount = header.entryCount;
  f->search = {records, header.entryCount, nullptr, 0};
  BuildArchiveIndexStarts(&f->search);
  f->isArchive = true;
}

// Opens the archive candidate of a search folder: the cache folder's copy
// first, then the one in the working directory.
plat::File* OpenArchiveCandidate(const char* name, char* path, size_t size) {
  if (g_lookup.cachePrefix[0] && JoinPath(path, size, g_lookup.cachePrefix, name, ".arc"))
    if (plat::File* file = plat::file_open(path, "rb")) return file;
  if (!JoinPath(path, size, name, ".arc")) return nullptr;
  return plat::file_open(path, "rb");
}

// Steps shared by a new record and a refilled one: 1 archive, 0 folder with
// files, -1 nothing usable.
int FillFolder(SearchFolder* f) {
  char path[kPathSize];
  if (plat::File* file = OpenArchiveCandidate(f->name, path, sizeof path)) {
    LoadArchiveIndex(f, file, f->name);
    if (!plat::path_absolute(path, f->containerPath, sizeof f->containerPath))
      CopyBounded(f->containerPath, sizeof f->containerPath, path);
    return 1;
  }
  const char* dir = nullptr;
  if (g_lookup.cachePrefix[0] && JoinPath(path, sizeof path, g_lookup.cachePrefix, f->name) &&
      plat::path_is_dir(path))
    dir = path;
  else if (plat::path_is_dir(f->name))
    dir = f->name;
  if (!dir) return -1;
  char root[kPathSize];
  if (!plat::path_absolute(dir, root, sizeof root - 1)) return -1;
  size_t length = std::strlen(root);
  while (length > 0 && (root[length - 1] == '\\' || root[length - 1] == '/')) root[--length] = 0;
  JoinPath(f->containerPath, sizeof f->containerPath, root, "\\");
  f->table = ScanTree(root);
  return f->table.rowCount > 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Lookup

// Where a name was found: an archive member, or a row of a folder table.
struct Hit {
  enum Kind { Loose, Member } kind;
  const SearchFolder* folder;
  uint32_t row;    // Loose
  int64_t offset;  // Member
  int64_t size;    // Member
};

// The file that holds a hit; false when the path does not fit.
bool HitPath(const Hit& hit, char* out, size_t size) {
  if (hit.kind == Hit::Member) return JoinPath(out, size, hit.folder->containerPath, "");
  const FolderTable& t = hit.folder->table;
  return JoinPath(out, size, RowDir(t, hit.row), "\\", RowName(t, hit.row));
}

// The attempt made outside the search folders: the cache folder when a
// prefix is set (relative paths that stay inside it), else the name itself
// under the plain-name switch. Fills `path`; true when there is a candidate
// to try.
bool DirectCandidate(const char* name, char* path, size_t size) {
  if (g_lookup.cachePrefix[0]) {
    if (!IsContainedRelativePath(name)) return false;
    return JoinPath(path, size, g_lookup.cachePrefix, name);
  }
  if (!g_lookup.openPlainNames) return false;
  return JoinPath(path, size, name, "");
}

// What the lookup needs to know of a requested name, found in one pass
// over its characters: the hash of its lowercase form, whether it is an
// audio name (".ogg", ".wav": search folders before the cache) and whether
// it holds a path separator (paths are not looked up in the search folders).
struct NameKey {
  uint32_t hash;
  bool audio;
  bool hasSeparator;
};

NameKey KeyOf(const char* name) {
  char lowered[kNameSize];
  size_t n = 0, dot = SIZE_MAX;
  bool separator = false;
  const char* p = name;
  while (*p && n + 2 < sizeof lowered) {
    if (IsLeadByte(p[0]) && p[1]) {
      lowered[n++] = *p++;
      lowered[n++] = *p++;
      continue;
    }
    char c = *p++;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c == '.') dot = n;
    if (c == '\\' || c == '/') separator = true;
    lowered[n++] = c;
  }
  if (*p) {  // a long name: the general helpers, without the buffer
    return {LowerNameHash(name), IsAudioName(name), HasPathSeparator(name)};
  }
  bool audio =
      dot != SIZE_MAX && n - dot == 4 &&
      (std::memcmp(lowered + dot, ".ogg", 4) == 0 || std::memcmp(lowered + dot, ".wav", 4) == 0);
  return {NameHash(lowered, n), audio, separator};
}

bool IsLooseFile(const char* path) {
  return plat::path_exists(path) && !plat::path_is_dir(path);
}

struct WalkOptions {
  bool skipStreamFolders;  // ResourceSize of a name that is not audio
};

// Finds `name` (a bare file name) in the search folders without opening
// anything; `visit` may reject a loose candidate (it did not open) so that
// the walk goes on with the next row.
template <typename Visit>
bool WalkFolders(const char* name, uint32_t hash, const WalkOptions& options, Visit visit) {
  for (SearchFolder* f = g_lookup.head; f; f = f->next) {
    if (options.skipStreamFolders && f->isStreamFolder) continue;
    if (f->isArchive && f->index) {
      int64_t i = FindInArchiveIndex(f->search, hash);
      if (i < 0) continue;
      const Hit hit{Hit::Member, f, 0, f->index[i].dataOffset,
                    int64_t{f->index[i + 1].dataOffset} - f->index[i].dataOffset};
      if (visit(hit)) return true;
      continue;
    }
    for (uint32_t row = FindRow(f->table, hash, name, 0); row != kNoRow;
         row = FindRow(f->table, hash, name, row + 1)) {
      if (visit(Hit{Hit::Loose, f, row, 0, 0})) return true;
    }
  }
  return false;
}

ResStream* OpenHit(const Hit& hit, const char* mode) {
  char path[kPathSize];
  if (!HitPath(hit, path, sizeof path)) return nullptr;
  if (hit.kind == Hit::Member) return ResOpenRange(path, mode, hit.offset, hit.size);
  return ResOpenFile(path, mode);
}

ResStream* TryDirect(const char* name, const char* mode) {
  char path[kPathSize];
  if (!DirectCandidate(name, path, sizeof path)) return nullptr;
  return ResOpenFile(path, mode);
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

int RegisterSearchFolder(const char* name, bool isStreamFolder) {
  LockGuard guard;
  if (!name || !name[0] || std::strlen(name) >= kNameSize) return -1;
  // A handler pumped by a running scan must not change the list under it.
  if (g_lookup.registering) return -1;
  SearchFolder* f = FindFolder(name);
  if (f && f->isArchive && f->index) return 1;
  ++g_lookup.registering;
  int result;
  if (f) {
    EmptyFolder(f);
    result = FillFolder(f);
  } else {
    f = static_cast<SearchFolder*>(CheckedCalloc(1, sizeof(SearchFolder)));
    CopyBounded(f->name, sizeof f->name, name);
    f->isStreamFolder = isStreamFolder;
    result = FillFolder(f);
    if (result < 0) {
      EmptyFolder(f);
      CheckedFree(f);
    } else {
      f->prev = g_lookup.tail;
      if (g_lookup.tail)
        g_lookup.tail->next = f;
      else
        g_lookup.head = f;
      g_lookup.tail = f;
    }
  }
  --g_lookup.registering;
  return result;
}

void DropSearchFolder(const char* name) {
  LockGuard guard;
  if (!name || g_lookup.registering) return;
  if (SearchFolder* f = FindFolder(name)) EmptyFolder(f);
}

void SetCachePrefix(const char* folder) {
  LockGuard guard;
  g_lookup.cachePrefix[0] = 0;
  if (!folder || !folder[0]) return;
  const char* last = nullptr;
  for (const char* p = folder; *p; p += CharLength(p)) last = p;
  bool hasSeparator = *last == '\\' || *last == '/';
  if (!JoinPath(g_lookup.cachePrefix, sizeof g_lookup.cachePrefix, folder,
                hasSeparator ? "" : "\\"))
    g_lookup.cachePrefix[0] = 0;
}

const char* CachePrefix() {
  return g_lookup.cachePrefix;
}

void SetOpenPlainNames(bool on) {
  LockGuard guard;
  g_lookup.openPlainNames = on;
}

void SetScanPumpHook(void (*pump)()) {
  LockGuard guard;
  g_lookup.pump = pump;
}

ResStream* FfopenTry(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  LockGuard guard;
  const NameKey key = KeyOf(name);
  if (!key.audio)
    if (ResStream* s = TryDirect(name, mode)) return s;
  if (key.hasSeparator) return nullptr;
  ResStream* found = nullptr;
  WalkFolders(name, key.hash, WalkOptions{false}, [&](const Hit& hit) {
    found = OpenHit(hit, mode);
    return found != nullptr;
  });
  if (found) return found;
  return key.audio ? TryDirect(name, mode) : nullptr;
}

ResStream* Ffopen(const char* name, const char* mode) {
  for (;;) {
    if (ResStream* s = FfopenTry(name, mode)) return s;
    ErrorRetryBox(kOpenFailed, name ? name : "");
  }
}

bool ResourceReadAll(const char* name, uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  ResStream* s = FfopenTry(name, "rb");
  if (!s) return false;
  auto length = static_cast<size_t>(ResLength(s));
  auto* bytes = static_cast<uint8_t*>(CheckedAlloc(length + 1));
  size_t got = ResRead(s, bytes, length);
  ResClose(s);
  bytes[got] = 0;  // a terminator for text readers; not counted
  *data = bytes;
  *size = got;
  return true;
}

int64_t ResourceSize(const char* name) {
  if (!name) return 0;
  LockGuard guard;
  const bool audio = KeyOf(name).audio;
  auto looseSize = [](const char* path) -> int64_t {
    plat::File* file = plat::file_open(path, "rb");
    if (!file) return -1;
    int64_t size = plat::file_size(file);
    plat::file_close(file);
    return size < 0 ? 0 : size;
  };
  char path[kPathSize];
  if (!audio && DirectCandidate(name, path, sizeof path))
    if (int64_t size = looseSize(path); size >= 0) return size;
  int64_t result = -1;
  const char* base = BaseName(name);
  WalkFolders(base, KeyOf(base).hash, WalkOptions{!audio}, [&](const Hit& hit) {
    if (hit.kind == Hit::Member)
      result = hit.size;
    else
      result = HitPath(hit, path, sizeof path) ? looseSize(path) : -1;
    return result >= 0;
  });
  if (result >= 0) return result;
  if (audio && DirectCandidate(name, path, sizeof path))
    if (int64_t size = looseSize(path); size >= 0) return size;
  return 0;
}

const char* ResourcePath(const char* name, char* out, size_t outSize) {
  if (outSize > 0) out[0] = 0;
  if (!name || outSize == 0) return nullptr;
  LockGuard guard;
  const NameKey key = KeyOf(name);
  char path[kPathSize];
  auto direct = [&]() { return DirectCandidate(name, path, sizeof path) && IsLooseFile(path); };
  bool found = !key.audio && direct();
  if (!found && !key.hasSeparator)
    found = WalkFolders(name, key.hash, WalkOptions{false},
                        [&](const Hit& hit) { return HitPath(hit, path, sizeof path); });
  if (!found && !key.hasSeparator && key.audio) found = direct();
  if (!found) return nullptr;
  if (std::strlen(path) >= outSize) return nullptr;  // a cut path would name another file
  CopyBounded(out, outSize, path);
  return out;
}

bool ResourceExists(const char* name) {
  if (!name) return false;
  LockGuard guard;
  const NameKey key = KeyOf(name);
  char path[kPathSize];
  auto direct = [&]() { return DirectCandidate(name, path, sizeof path) && IsLooseFile(path); };
  if (!key.audio && direct()) return true;
  if (!key.hasSeparator && WalkFolders(name, key.hash, WalkOptions{false}, [&](const Hit& hit) {
        return hit.kind == Hit::Member || HitPath(hit, path, sizeof path);
      }))
    return true;
  return !key.hasSeparator && key.audio && direct();
}

uint32_t ResourceFileTime(const char* name) {
  if (!name) return 0;
  LockGuard guard;
  const NameKey key = KeyOf(name);
  const bool audio = key.audio;
  auto timeOf = [](const char* path, uint32_t* time) {
    plat::File* file = plat::file_open(path, "rb");
    if (!file) return false;
    *time = static_cast<uint32_t>(plat::file_time(file));
    plat::file_close(file);
    return true;
  };
  uint32_t time = 0;
  char path[kPathSize];
  if (!audio && DirectCandidate(name, path, sizeof path) && timeOf(path, &time)) return time;
  if (!key.hasSeparator) {
    bool found = WalkFolders(name, key.hash, WalkOptions{false}, [&](const Hit& hit) {
      return hit.kind == Hit::Loose && HitPath(hit, path, sizeof path) && timeOf(path, &time);
    });
    if (found) return time;
  }
  if (audio && DirectCandidate(name, path, sizeof path) && timeOf(path, &time)) return time;
  return 0;
}

void ResourceLookupReset() {
  LockGuard guard;
  for (SearchFolder* f = g_lookup.head; f;) {
    SearchFolder* next = f->next;
    EmptyFolder(f);
    CheckedFree(f);
    f = next;
  }
  g_lookup.head = g_lookup.tail = nullptr;
  g_lookup.cachePrefix[0] = 0;
  g_lookup.openPlainNames = false;
}

}  // namespace vk
