// Files, folders and path queries on the host file system.
//
// Sharing follows the Windows rules the core relies on: ordinary opens take a
// shared flock, file_open_exclusive an exclusive one, so an exclusive open
// fails while anyone has the file open and ordinary opens fail while an
// exclusive opener holds it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "platform/headless/headless_internal.h"

namespace plat {

// Carries the file and path calls out with POSIX functions, after HostPath has turned the caller's
// path into a host path; when that fails, the call fails. An open file is a stdio stream whose
// descriptor holds a flock from opening until file_close. Remove, rename and copy probe that lock
// through InUse before they touch a file. Times cross the interface as 100 ns counts since 1601,
// and path_absolute edits text without asking whether the result exists.
struct File {
  FILE* stream;
};

namespace {

using headless::HostPath;

constexpr uint64_t kUnixEpochAsFiletime = 116444736000000000ULL;  // 1970 in 100 ns since 1601

// Times before 1601 have no unsigned form and become 0. One second and 500 ns after the 1970 epoch
// adds 10000000 + 5 units; anything finer than 100 ns is dropped.
uint64_t ToFiletime(const struct timespec& t) {
  if (t.tv_sec < -11644473600LL) return 0;
  return kUnixEpochAsFiletime + static_cast<uint64_t>(t.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(t.tv_nsec) / 100;
}

struct timespec FromFiletime(uint64_t filetime) {
  struct timespec t {};
  int64_t since_unix = static_cast<int64_t>(filetime - kUnixEpochAsFiletime);
  if (filetime < kUnixEpochAsFiletime)
    since_unix = -static_cast<int64_t>(kUnixEpochAsFiletime - filetime);
  t.tv_sec = since_unix / 10000000;
  int64_t rest = since_unix % 10000000;
  // Division rounds toward zero, but tv_nsec must not be negative, so a second is borrowed. One
  // unit before 1970 gives rest -1, which becomes 9999999 with tv_sec -1, that is 999999900 ns
  // into the previous second.
  if (rest < 0) {
    rest += 10000000;
    t.tv_sec -= 1;
  }
  t.tv_nsec = static_cast<long>(rest * 100);
  return t;
}

// One mode string in the two forms needed: flags for open() and a matching mode for fdopen().
// Truncation is kept apart from the flags because it has to wait for the lock.
struct OpenMode {
  int flags = 0;
  bool truncate = false;
  const char* stdio = "rb";
};

// Looks at the first letter and at a '+' anywhere, so "rb+" and "r+b" are the same, and the stream
// is binary whether or not 'b' is given.
bool ParseMode(const char* mode, OpenMode* m) {
  if (!mode || !*mode) return false;
  bool plus = strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      m->flags = plus ? O_RDWR : O_RDONLY;
      m->stdio = plus ? "r+b" : "rb";
      return true;
    case 'w':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      // O_TRUNC in the flags would empty the file during open(), even when the lock is then
      // refused because someone else holds it.
      m->truncate = true;
      m->stdio = plus ? "w+b" : "wb";
      return true;
    case 'a':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      m->stdio = plus ? "a+b" : "ab";
      return true;
    default:
      return false;
  }
}

File* OpenWithLock(const char* path, const OpenMode& m, int lock) {
  std::string host;
  if (!HostPath(path, &host)) return nullptr;
  int fd = open(host.c_str(), m.flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  // The order matters: a folder can be opened for reading, so it is turned away first, and
  // ftruncate runs only once the lock is held. LOCK_NB makes a conflicting open fail at once
  // instead of waiting.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || flock(fd, lock | LOCK_NB) != 0 ||
      (m.truncate && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  // fdopen does not truncate, not even with "wb", so the contents depend on the ftruncate above
  // alone. From here the stream owns the descriptor, and fclose releases both it and the lock.
  FILE* stream = fdopen(fd, m.stdio);
  if (!stream) {
    close(fd);
    return nullptr;
  }
  return new File{stream};
}

// True while a file is open through file_open or file_open_exclusive: the
// system refuses to delete or move such a file, and so does this backend.
bool InUse(const std::string& host) {
  // O_NONBLOCK keeps the probe from hanging on a FIFO that has no writer.
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;  // absent, a link, or unreadable: not ours to judge
  struct stat st;
  // An exclusive request conflicts with shared and exclusive holders alike. A flock belongs to the
  // open file, not the process, so files opened by this same process count too. If the probe gets
  // the lock, the close below gives it up again.
  bool busy = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return busy;
}

// Follows links, so a link whose target is missing counts as absent in path_exists and
// path_is_dir.
bool StatPath(const char* path, struct stat* st) {
  std::string host;
  return HostPath(path, &host) && stat(host.c_str(), st) == 0;
}

bool CopyContents(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take fewer bytes than asked; the loop continues from where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

bool IsDriveForm(const char* p) {
  return (((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':');
}

// Lexical normal form: separators unified to `sep`, "." dropped, ".." taken
// back (never above the root). `prefix` is the root ("C:" or "").
std::string NormalForm(const std::string& prefix, const char* rest, char sep) {
  // With prefix "C:" and rest "\a\..\b\\c", "a" is pushed and taken back, the empty part between
  // the doubled separators is skipped, and the result is "C:\b\c".
  std::vector<std::string> parts;
  std::string current;
  auto flush = [&] {
    if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!current.empty() && current != ".") {
      parts.push_back(current);
    }
    current.clear();
  };
  for (const char* p = rest; *p;) {
    // Steps by whole characters, since the second byte of a double-byte character may be 0x5C and
    // must not split the name.
    size_t n = vk::CharLength(p);
    if (n == 1 && (*p == '\\' || *p == '/'))
      flush();
    else
      current.append(p, n);
    p += n;
  }
  // The last part has no separator after it and would be lost without this call.
  flush();
  std::string result = prefix;
  for (const std::string& part : parts) result += sep + part;
  // With no parts left the root keeps its separator: "C:\" or "/".
  if (parts.empty()) result += sep;
  return result;
}

// out_size includes the terminator, so a text of 3 bytes needs 4. A text that does not fit leaves
// an empty string, not a shortened path.
bool CopyOut(const std::string& text, char* out, size_t out_size) {
  if (out_size == 0) return false;
  if (text.size() + 1 > out_size) {
    out[0] = '\0';
    return false;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

File* file_open(const char* path, const char* mode) {
  OpenMode m;
  if (!ParseMode(mode, &m)) return nullptr;
  return OpenWithLock(path, m, LOCK_SH);
}

// Opens for reading without O_CREAT, so the file must already exist.
File* file_open_exclusive(const char* path) {
  OpenMode m;
  ParseMode("rb", &m);
  return OpenWithLock(path, m, LOCK_EX);
}

size_t file_read(File* f, void* buffer, size_t size) {
  if (!f || size == 0) return 0;
  return fread(buffer, 1, size, f->stream);
}

size_t file_write(File* f, const void* buffer, size_t size) {
  if (!f || size == 0) return 0;
  return fwrite(buffer, 1, size, f->stream);
}

bool file_seek(File* f, int64_t offset, Seek whence) {
  if (!f) return false;
  int w = whence == Seek::Set ? SEEK_SET : whence == Seek::Current ? SEEK_CUR : SEEK_END;
  return fseeko(f->stream, static_cast<off_t>(offset), w) == 0;
}

int64_t file_tell(File* f) {
  return f ? static_cast<int64_t>(ftello(f->stream)) : -1;
}

int64_t file_size(File* f) {
  if (!f) return -1;
  // Bytes still in the stdio buffer are not in the file yet, and fstat would miss them.
  fflush(f->stream);
  struct stat st;
  if (fstat(fileno(f->stream), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool file_flush(File* f) {
  return f && fflush(f->stream) == 0;
}

bool file_sync(File* f) {
  // fsync covers what the kernel has, so the stdio buffer must be handed over first.
  return f && fflush(f->stream) == 0 && fsync(fileno(f->stream)) == 0;
}

void file_close(File* f) {
  if (!f) return;
  fclose(f->stream);
  delete f;
}

uint64_t file_time(File* f) {
  if (!f) return 0;
  // Pending writes go out first, as they change the last-write time that is read next.
  fflush(f->stream);
  struct stat st;
  if (fstat(fileno(f->stream), &st) != 0) return 0;
  return ToFiletime(st.st_mtim);
}

bool path_exists(const char* path) {
  struct stat st;
  return StatPath(path, &st);
}

bool path_is_dir(const char* path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

uint64_t path_time(const char* path) {
  struct stat st;
  return StatPath(path, &st) ? ToFiletime(st.st_mtim) : 0;
}

bool path_set_time(const char* path, uint64_t filetime) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // access time unchanged
  times[1] = FromFiletime(filetime);
  return utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

bool path_remove(const char* path) {
  std::string host;
  struct stat st;
  // lstat looks at the link itself, so a link to a folder passes this test and unlink removes the
  // link, not its target.
  if (!HostPath(path, &host) || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return !InUse(host) && unlink(host.c_str()) == 0;
}

bool path_remove_dir(const char* path) {
  std::string host;
  if (!HostPath(path, &host)) return false;
  // The system refuses to remove the working directory.
  char real[PATH_MAX], cwd[PATH_MAX];
  // Both sides are resolved paths, so a link or another spelling of the working folder is
  // recognised as well.
  if (realpath(host.c_str(), real) && getcwd(cwd, sizeof cwd) && strcmp(real, cwd) == 0)
    return false;
  return rmdir(host.c_str()) == 0;
}

bool path_make_dir(const char* path) {
  std::string host;
  return HostPath(path, &host) && mkdir(host.c_str(), 0777) == 0;
}

bool path_rename(const char* from, const char* to) {
  std::string a, b;
  if (!HostPath(from, &a) || !HostPath(to, &b) || InUse(a) || InUse(b)) return false;
  // A new spelling of the same name (case only) renames it to that spelling.
  struct stat sa, sb;
  std::string spelled;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
      sa.st_ino == sb.st_ino && headless::ToUtf8(headless::LastComponent(to), &spelled) &&
      !spelled.empty() && spelled != "." && spelled != "..") {
    // Only the last component is replaced by the spelling in `to`: "dir/readme" with a new name of
    // "README" becomes "dir/README".
    size_t slash = b.rfind('/');
    b = (slash == std::string::npos ? "" : b.substr(0, slash + 1)) + spelled;
  }
  return rename(a.c_str(), b.c_str()) == 0;
}

bool path_copy(const char* from, const char* to) {
  std::string a, b;
  if (!HostPath(from, &a) || !HostPath(to, &b)) return false;
  int in = open(a.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    return false;
  }
  // Copying a file onto itself (under any spelling) would truncate it first;
  // the system refuses that, and a target that is open.
  struct stat target;
  if ((stat(b.c_str(), &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino) ||
      InUse(b)) {
    close(in);
    return false;
  }
  int out = open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = CopyContents(in, out);
  // A copy keeps the source's last-write time, as the system copy does.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Set after the contents are written, because each write would move the last-write time again.
  ok = ok && futimens(out, times) == 0;
  // close() stands first so that it runs even after a failed copy; its own failure also fails the
  // copy.
  ok = (close(out) == 0) && ok;
  close(in);
  return ok;
}

// The form of the path picks the result: a drive letter gives backslashes and an upper-case drive,
// a leading '/' stays a host path, and anything else is joined to the working folder. From
// "C:\game", "..\save\a.dat" becomes "C:\save\a.dat".
bool path_absolute(const char* path, char* out, size_t out_size) {
  if (!path) return false;
  std::string result;
  if (IsDriveForm(path)) {
    std::string drive(1, static_cast<char>(path[0] & ~0x20));
    result = NormalForm(drive + ":", path + 2, '\\');
  } else if (path[0] == '/') {
    result = NormalForm("", path, '/');
  } else {
    char cwd[4096];
    if (!cwd_get(cwd, sizeof cwd)) return false;
    std::string joined = std::string(cwd) + "\\" + path;
    if (IsDriveForm(cwd)) {
      std::string drive(1, cwd[0]);
      result = NormalForm(drive + ":", joined.c_str() + 2, '\\');
    } else {
      result = NormalForm("", joined.c_str(), '/');
    }
  }
  return CopyOut(result, out, out_size);
}

bool cwd_get(char* out, size_t out_size) {
  char buffer[PATH_MAX];
  std::string form;
  if (!getcwd(buffer, sizeof buffer) || !headless::CoreFormOfHostPath(buffer, &form)) {
    if (out_size > 0) out[0] = '\0';
    return false;
  }
  return CopyOut(form, out, out_size);
}

// The working folder belongs to the whole process, so this changes how relative paths resolve in
// other threads too.
bool cwd_set(const char* path) {
  std::string host;
  return HostPath(path, &host) && chdir(host.c_str()) == 0;
}

// True means that the folder could be opened; it is also returned when visit ends the listing
// early by returning false.
bool dir_list(const char* path, bool (*visit)(const DirEntry& entry, void* ctx), void* ctx) {
  std::string host;
  if (!visit || !HostPath(path, &host)) return false;
  DIR* d = opendir(host.c_str());
  if (!d) return false;
  std::string name;
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // Names the core cannot spell are left out.
    if (!headless::ToCp932(e->d_name, &name) || name.size() >= sizeof(DirEntry::name)) continue;
    std::string full = host + "/" + e->d_name;
    struct stat st;
    // An entry may vanish between readdir and here; it is skipped and the listing goes on.
    if (lstat(full.c_str(), &st) != 0) continue;
    DirEntry entry{};
    memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.is_link = S_ISLNK(st.st_mode);
    if (entry.is_link) {
      struct stat target;
      // A link reports its target's kind, size and time while is_link stays set; a link without a
      // target keeps its own.
      if (stat(full.c_str(), &target) == 0) st = target;
    }
    entry.is_dir = S_ISDIR(st.st_mode);
    entry.size = entry.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    entry.time = ToFiletime(st.st_mtim);
    if (!visit(entry, ctx)) break;
  }
  closedir(d);
  return true;
}

DriveType drive_type(const char* path) {
  char letter = 0;
  if (path && IsDriveForm(path)) {
    letter = static_cast<char>(path[0] | 0x20);
  } else {
    std::string host;
    char resolved[PATH_MAX];
    if (path && HostPath(path, &host)) {
      // realpath fails for a path that does not exist, and the text of host is then used instead,
      // so it is made absolute first.
      if (host[0] != '/' && getcwd(resolved, sizeof resolved))
        host = std::string(resolved) + "/" + host;
      letter = headless::DriveOfHostPath(realpath(host.c_str(), resolved) ? resolved : host);
    }
    if (!letter) {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd)) letter = headless::DriveOfHostPath(cwd);
    }
  }
  if (!letter) return DriveType::Fixed;
  const char* types = getenv("VASKOR_DRIVE_TYPES");
  // Entries look like "d=cdrom,e=remote", and the first one for the letter decides. For "D:\x" the
  // letter is 'd', "d=cdrom" matches and CdRom is returned; an unknown word after '=' gives Fixed.
  for (const char* p = types; p && *p;) {
    const char* end = strchr(p, ',');
    std::string entry = end ? std::string(p, end - p) : std::string(p);
    if (entry.size() >= 2 && (entry[0] | 0x20) == letter && entry[1] == '=') {
      std::string kind = headless::LowerCp932Copy(entry.substr(2));
      if (kind == "cdrom" || kind == "cd") return DriveType::CdRom;
      if (kind == "removable") return DriveType::Removable;
      if (kind == "remote") return DriveType::Remote;
      if (kind == "ramdisk") return DriveType::RamDisk;
      if (kind == "unknown") return DriveType::Unknown;
      return DriveType::Fixed;
    }
    if (!end) break;
    p = end + 1;
  }
  return DriveType::Fixed;
}

bool temp_dir(char* out, size_t out_size) {
  const char* tmp = getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored. The result ends in one added '/' if it had none, so
  // "/var/tmp" becomes "/var/tmp/".
  std::string host = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  if (host.back() != '/') host += '/';
  std::string form;
  if (!headless::ToCp932(host, &form)) return false;
  return CopyOut(form, out, out_size);
}

}  // namespace plat
