// Files, folders and path queries with the W functions of Win32. Every path
// is converted from code page 932 first; a path that does not convert fails
// like a missing file. Files are unbuffered handles: file_flush has nothing
// to push, file_sync asks the system to write its cache to the disk.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace plat {

// Owns one Win32 handle. OpenHandle allocates it only after CreateFileW succeeds, so a non-null
// File holds an open handle until file_close closes it and frees the struct. The file_ functions
// share that handle's single position and answer a null File with 0, -1 or false. The path_
// functions keep nothing open between calls: they widen the path, ask the system and, where text
// comes back, narrow it into the caller's buffer.
struct File {
  HANDLE handle;
};

namespace {

using win32::CopyOut;
using win32::Narrow;
using win32::WidePath;

struct OpenMode {
  DWORD access = 0;
  DWORD disposition = 0;
};

// Only the first letter and a '+' anywhere count; other letters are ignored, so "rb+" and "r+b"
// both give read and write access with OPEN_EXISTING. Bytes are never translated, whatever the
// mode says.
bool ParseMode(const char* mode, OpenMode* m) {
  if (!mode || !*mode) return false;
  bool plus = strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      m->access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      m->disposition = OPEN_EXISTING;
      return true;
    case 'w':
      m->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      m->disposition = CREATE_ALWAYS;
      return true;
    case 'a':
      // Append-only access: every write lands at the end, as with O_APPEND.
      m->access = FILE_APPEND_DATA | SYNCHRONIZE | (plus ? GENERIC_READ : 0);
      // Creates a missing file but keeps the content of an existing one, which CREATE_ALWAYS would
      // empty.
      m->disposition = OPEN_ALWAYS;
      return true;
    default:
      return false;
  }
}

File* OpenHandle(const char* path, DWORD access, DWORD share, DWORD disposition) {
  std::wstring wide;
  if (!WidePath(path, &wide) || wide.empty()) return nullptr;
  HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  // CreateFileW reports failure with this value, not with null.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return new File{h};
}

// Reads the attributes without opening the file. On false, `data` may be unset and must not be
// read.
bool Attributes(const char* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  std::wstring wide;
  return WidePath(path, &wide) && !wide.empty() &&
         GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, data);
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 2 give 4294967298.
uint64_t FromFiletime(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME ToFiletime(uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return t;
}

// Strips real separators only: "C:\" becomes "C:", while a lone "\" stays because of the size
// test.
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '\\') {
    // A trailing 0x5C may be the trail byte of a double-byte character.
    size_t i = 0, last = 0;
    // Lead bytes can only be told by walking from the start. For 'a', 0x95, 0x5C the walk leaves
    // `last` at 1 while the final index is 2, so the 0x5C belongs to a character and stays.
    while (i < path.size()) {
      last = i;
      i += IsDBCSLeadByteEx(win32::kCodePage, static_cast<unsigned char>(path[i])) ? 2 : 1;
    }
    if (last != path.size() - 1) break;
    path.pop_back();
  }
  return path;
}

}  // namespace

File* file_open(const char* path, const char* mode) {
  OpenMode m;
  if (!ParseMode(mode, &m)) return nullptr;
  return OpenHandle(path, m.access, FILE_SHARE_READ | FILE_SHARE_WRITE, m.disposition);
}

// With no sharing, this fails while the file is open elsewhere for reading or writing, and such
// opens fail until file_close.
File* file_open_exclusive(const char* path) {
  return OpenHandle(path, GENERIC_READ, 0, OPEN_EXISTING);
}

// A short count means end of file or a read error; the result does not tell which.
size_t file_read(File* f, void* buffer, size_t size) {
  if (!f || !buffer || size == 0) return 0;
  size_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < size) {
    // ReadFile counts in a DWORD, so large requests go in pieces of at most 1 GiB. Uncapped, a 4
    // GiB request would be cast to 0 and read nothing.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - total, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(f->handle, bytes + total, chunk, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

// A result below `size` means failure, and the bytes counted are already in the file.
size_t file_write(File* f, const void* buffer, size_t size) {
  if (!f || !buffer || size == 0) return 0;
  size_t total = 0;
  auto* bytes = static_cast<const char*>(buffer);
  while (total < size) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - total, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(f->handle, bytes + total, chunk, &put, nullptr) || put == 0) break;
    total += put;
  }
  return total;
}

bool file_seek(File* f, int64_t offset, Seek whence) {
  if (!f) return false;
  DWORD method = whence == Seek::Set       ? FILE_BEGIN
                 : whence == Seek::Current ? FILE_CURRENT
                                           : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  // The system refuses positions before the start, as fseek does.
  return SetFilePointerEx(f->handle, distance, nullptr, method) != 0;
}

// A move by zero from the current position reports it without changing it.
int64_t file_tell(File* f) {
  if (!f) return -1;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(f->handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

int64_t file_size(File* f) {
  if (!f) return -1;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f->handle, &size)) return -1;
  return size.QuadPart;
}

bool file_flush(File* f) {
  return f != nullptr;
}

// The system wants write access for this, so a File opened with plain "r" gets false.
bool file_sync(File* f) {
  return f && FlushFileBuffers(f->handle);
}

void file_close(File* f) {
  if (!f) return;
  CloseHandle(f->handle);
  delete f;
}

uint64_t file_time(File* f) {
  FILETIME written;
  if (!f || !GetFileTime(f->handle, nullptr, nullptr, &written)) return 0;
  return FromFiletime(written);
}

bool path_exists(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data);
}

bool path_is_dir(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t path_time(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) ? FromFiletime(data.ftLastWriteTime) : 0;
}

// Asks only for the right to change attributes, not the data. A folder fails, because CreateFileW
// opens folders only with a backup flag that OpenHandle does not pass. The null arguments leave
// creation and access times alone.
bool path_set_time(const char* path, uint64_t filetime) {
  File* f =
      OpenHandle(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (!f) return false;
  FILETIME written = ToFiletime(filetime);
  bool ok = SetFileTime(f->handle, nullptr, nullptr, &written);
  file_close(f);
  return ok;
}

bool path_remove(const char* path) {
  std::wstring wide;
  return WidePath(path, &wide) && DeleteFileW(wide.c_str());
}

// The system removes only an empty folder.
bool path_remove_dir(const char* path) {
  std::wstring wide;
  return WidePath(path, &wide) && RemoveDirectoryW(wide.c_str());
}

// Makes the last folder only; a missing parent or an existing folder gives false.
bool path_make_dir(const char* path) {
  std::wstring wide;
  return WidePath(path, &wide) && CreateDirectoryW(wide.c_str(), nullptr);
}

// An existing target file is replaced. Across volumes a file is copied and then deleted, so the
// move is not one atomic step there; folders cannot cross volumes.
bool path_rename(const char* from, const char* to) {
  std::wstring a, b;
  return WidePath(from, &a) && WidePath(to, &b) &&
         MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

bool path_copy(const char* from, const char* to) {
  std::wstring a, b;
  // CopyFileW keeps the source's last-write time.
  return WidePath(from, &a) && WidePath(to, &b) && CopyFileW(a.c_str(), b.c_str(), FALSE);
}

bool path_absolute(const char* path, char* out, size_t out_size) {
  std::wstring wide;
  if (!out || out_size == 0) return false;
  out[0] = '\0';
  if (!WidePath(path, &wide) || wide.empty()) return false;
  // With no buffer the result counts the terminator, with one it does not: "C:\a" gives 5 here and
  // 4 below. A later length above `needed` means the working folder changed between the calls.
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::vector<wchar_t> full(needed + 1);
  DWORD length = GetFullPathNameW(wide.c_str(), needed + 1, full.data(), nullptr);
  std::string narrow;
  if (length == 0 || length > needed || !Narrow(full.data(), length, &narrow)) return false;
  return CopyOut(narrow, out, out_size);
}

bool cwd_get(char* out, size_t out_size) {
  if (!out || out_size == 0) return false;
  out[0] = '\0';
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return false;
  std::vector<wchar_t> wide(needed + 1);
  DWORD length = GetCurrentDirectoryW(needed + 1, wide.data());
  std::string narrow;
  if (length == 0 || length > needed || !Narrow(wide.data(), length, &narrow)) return false;
  return CopyOut(WithoutTrailingSeparator(narrow), out, out_size);
}

bool cwd_set(const char* path) {
  std::wstring wide;
  return WidePath(path, &wide) && !wide.empty() && SetCurrentDirectoryW(wide.c_str());
}

// `entry` lives only for the duration of each visit, so the visitor must copy what it keeps. A
// visitor that returns false ends the listing, which still counts as success.
bool dir_list(const char* path, bool (*visit)(const DirEntry& entry, void* ctx), void* ctx) {
  std::wstring pattern;
  if (!visit || !WidePath(path, &pattern)) return false;
  // "C:\data" becomes "C:\data\*". "C:" becomes "C:*", the drive's current folder, where an added
  // separator would mean its root. An empty path lists the working folder.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder still lists (with no entries); a missing one fails.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  std::string name;
  do {
    if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
    // Names the core cannot spell in code page 932 are left out.
    if (!Narrow(found.cFileName, wcslen(found.cFileName), &name) ||
        name.size() >= sizeof(DirEntry::name)) {
      continue;
    }
    DirEntry entry{};
    // The size test above leaves room for the terminator.
    memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder junction sets both is_dir and is_link, so a visitor that descends can use is_link
    // to avoid loops.
    entry.is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.size =
        entry.is_dir ? 0 : (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entry.time = FromFiletime(found.ftLastWriteTime);
    if (!visit(entry, ctx)) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

namespace {

// The root that GetDriveTypeW wants: "C:\" or "\\server\share\"; empty for a
// relative path (the working directory's drive).
std::wstring RootOf(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    // For "\\srv\share\dir" server_end is 5 and share_end is 11, so the first 12 characters,
    // "\\srv\share\", are returned.
    size_t server_end = path.find(L'\\', 2);
    if (server_end == std::wstring::npos) return path + L"\\";
    size_t share_end = path.find(L'\\', server_end + 1);
    if (share_end == std::wstring::npos) return path + L"\\";
    return path.substr(0, share_end + 1);
  }
  return std::wstring();
}

}  // namespace

// A null path counts as an empty one. Unknown also covers a path that does not convert and a root
// that does not exist.
DriveType drive_type(const char* path) {
  std::wstring wide;
  if (!WidePath(path ? path : "", &wide)) return DriveType::Unknown;
  std::wstring root = RootOf(wide);
  switch (GetDriveTypeW(root.empty() ? nullptr : root.c_str())) {
    case DRIVE_FIXED:
      return DriveType::Fixed;
    case DRIVE_REMOVABLE:
      return DriveType::Removable;
    case DRIVE_CDROM:
      return DriveType::CdRom;
    case DRIVE_REMOTE:
      return DriveType::Remote;
    case DRIVE_RAMDISK:
      return DriveType::RamDisk;
    default:
      return DriveType::Unknown;
  }
}

bool temp_dir(char* out, size_t out_size) {
  if (!out || out_size == 0) return false;
  out[0] = '\0';
  wchar_t wide[MAX_PATH + 2];
  DWORD length = GetTempPathW(MAX_PATH + 1, wide);
  std::string narrow;
  if (length == 0 || length > MAX_PATH + 1 || !Narrow(wide, length, &narrow)) return false;
  // An unchanged result means there was no real separator at the end, so one is added even after a
  // character whose trail byte is 0x5C.
  if (narrow.empty() || WithoutTrailingSeparator(narrow) == narrow) narrow += '\\';
  return CopyOut(narrow, out, out_size);
}

}  // namespace plat
