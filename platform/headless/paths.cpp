// Host path resolution: Windows-style CP932 paths to UTF-8 host paths.
//
// The text is split into components on '\\' and '/' character-wise (a
// double-byte character may end in 0x5C), and each component is converted to
// UTF-8 on its own, so a trail byte never becomes a separator. Components are
// matched exactly first, else case-insensitively (ASCII letters only, compared
// in CP932 form) against the folder's entries. Drive letters map below the
// drive root: "X:\\a" is <root>/x/a.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "platform/headless/headless_internal.h"

namespace plat::headless {
namespace {

std::string CurrentDir() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return "/";
  return buffer;
}

// Environment paths may be relative; they are fixed against the working
// directory the first time a given value is seen, so that later changes of
// directory do not move the store.
std::string AbsoluteOnce(const char* value) {
  static std::mutex mutex;
  static std::string& last_value = *new std::string;
  static std::string& last_absolute = *new std::string;
  std::lock_guard<std::mutex> hold(mutex);
  if (last_value == value && !last_absolute.empty()) return last_absolute;
  last_value = value;
  last_absolute = (value[0] == '/') ? value : CurrentDir() + "/" + value;
  return last_absolute;
}

std::string HomeDir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* pw = getpwuid(getuid());
  return (pw && pw->pw_dir) ? pw->pw_dir : "/tmp";
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Splits a CP932 text into path components, character-wise.
std::vector<std::string> SplitComponents(const char* text) {
  std::vector<std::string> parts;
  std::string current;
  for (const char* p = text; *p;) {
    size_t n = vk::CharLength(p);
    if (n == 1 && IsSeparator(*p)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.append(p, n);
    }
    p += n;
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Windows refuses these in a file name; so does this backend for names it
// would create or look for, so that a name works on one exactly when it
// works on the other. Host folders that already have such names still work.
bool ValidWindowsName(const std::string& part) {
  for (size_t i = 0; i < part.size();) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (vk::IsLeadByte(part[i]) && i + 1 < part.size()) {
      i += 2;
      continue;
    }
    if (c < 0x20 || strchr(":*?\"<>|", c)) return false;
    ++i;
  }
  return true;
}

bool ExistsNoFollow(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

// The entry of `dir` that equals `wanted` (CP932) ignoring ASCII case; the
// smallest such name when several do, so the choice is repeatable.
bool FindNoCase(const std::string& dir, const std::string& wanted, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  std::string name_cp932;
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (!ToCp932(e->d_name, &name_cp932)) continue;
    if (!EqualNoCaseCp932(name_cp932, wanted)) continue;
    if (!any || strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

std::string JoinHost(const std::string& base, const std::vector<std::string>& parts) {
  std::string result = base;
  for (const std::string& part : parts) {
    if (!result.empty() && result.back() != '/') result += '/';
    result += part;
  }
  return result;
}

// Drive letters listed in VASKOR_DRIVE_TYPES exist even before their folder
// does; so does C.
bool DriveConfigured(char letter) {
  if (letter == 'c') return true;
  const char* types = getenv("VASKOR_DRIVE_TYPES");
  for (const char* p = types; p && *p; ++p) {
    bool at_entry = (p == types || p[-1] == ',');
    if (at_entry && (p[0] | 0x20) == letter && p[1] == '=') return true;
  }
  return false;
}

}  // namespace

std::string LastComponent(const char* path) {
  std::vector<std::string> parts = SplitComponents(path ? path : "");
  return parts.empty() ? "" : parts.back();
}

std::string SettingsFile() {
  const char* file = getenv("VASKOR_SETTINGS_FILE");
  if (file && *file) return AbsoluteOnce(file);
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string base = (config && config[0] == '/') ? config : HomeDir() + "/.config";
  return base + "/vaskor/settings.reg";
}

std::string SettingsDir() {
  std::string file = SettingsFile();
  size_t slash = file.rfind('/');
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string DriveRoot() {
  const char* root = getenv("VASKOR_DRIVE_ROOT");
  if (root && *root) return AbsoluteOnce(root);
  return SettingsDir() + "/drives";
}

bool MakeDirs(const std::string& host_dir) {
  if (host_dir.empty()) return true;
  struct stat st;
  if (stat(host_dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = host_dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(host_dir.substr(0, slash))) return false;
  return mkdir(host_dir.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string PercentEscape(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '.' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

char DriveOfHostPath(const std::string& host) {
  std::string root = DriveRoot();
  std::vector<std::string> roots{root};
  char real[PATH_MAX];
  if (realpath(root.c_str(), real) && root != real) roots.push_back(real);
  for (const std::string& r : roots) {
    if (host.size() < r.size() + 2 || host.compare(0, r.size(), r) != 0) continue;
    if (host[r.size()] != '/') continue;
    char letter = host[r.size() + 1];
    bool ends = host.size() == r.size() + 2 || host[r.size() + 2] == '/';
    if (letter >= 'a' && letter <= 'z' && ends) return letter;
  }
  return 0;
}

bool CoreFormOfHostPath(const std::string& host, std::string* out) {
  char letter = DriveOfHostPath(host);
  std::string form = host;
  if (letter) {
    std::string root = DriveRoot();
    char real[PATH_MAX];
    size_t cut = root.size() + 2;
    if (host.compare(0, root.size(), root) != 0 && realpath(root.c_str(), real))
      cut = strlen(real) + 2;
    std::string rest = host.substr(cut);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    form = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\" + rest;
    for (char& c : form)
      if (c == '/') c = '\\';
  }
  return ToCp932(form, out);
}

bool HostPath(const char* path, std::string* out) {
  out->clear();
  if (!path || !*path) return false;  // an empty name is no file, as on Windows
  std::string base;
  bool rooted = true;
  const char* rest = path;
  char first = path[0];
  if (((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && path[1] == ':') {
    char letter = static_cast<char>(first | 0x20);
    base = DriveRoot() + "/" + letter;
    if (DriveConfigured(letter)) MakeDirs(base);
    rest = path + 2;
  } else if (first == '/') {
    base = "/";  // a host path, as program_dir() and temp_dir() give them
  } else if (first == '\\') {
    // "\\dir" is the root of the working directory's drive (the host root
    // outside the drive map).
    char letter = DriveOfHostPath(CurrentDir());
    base = letter ? DriveRoot() + "/" + letter : "/";
  } else {
    rooted = false;
  }
  std::vector<std::string> resolved;
  bool missing = false;  // below a missing component nothing can exist
  std::string utf8;
  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved.empty() && resolved.back() != "..") {
        resolved.pop_back();
        std::string parent = JoinHost(base, resolved);
        missing = !parent.empty() && !ExistsNoFollow(parent);
      } else if (!rooted) {
        resolved.push_back("..");
      }
      continue;
    }
    if (!ToUtf8(part, &utf8)) return false;
    std::string dir = JoinHost(base, resolved);
    std::string candidate = dir.empty() ? utf8 : JoinHost(dir, {utf8});
    bool exists = !missing && ExistsNoFollow(candidate);
    if (!exists && !ValidWindowsName(part)) return false;
    if (!missing) {
      std::string match;
      if (!exists) {
        if (FindNoCase(dir, part, &match)) {
          utf8 = match;
        } else {
          missing = true;
        }
      }
    }
    resolved.push_back(utf8);
  }
  *out = JoinHost(base, resolved);
  if (out->empty()) *out = ".";
  return true;
}

}  // namespace plat::headless
