// The settings store: registry semantics kept in one UTF-8 text file per
// user, laid out like a registry export:
//
//   [HKEY_CURRENT_USER\Software\Maker\Game]
//   "Name"="text"
//   "Count"=dword:0000000a
//   @="the key's default value"
//
// Key components and value names are escaped so that no text can break the
// file: bytes outside [A-Za-z0-9_ .-] become %XX, except double-byte and
// kana characters that convert to UTF-8 and back unchanged, which stay
// readable. Texts escape '"' and '\' with a backslash and '%' and control
// bytes as %XX. Every write rewrites the file atomically (temporary file and
// rename in the same folder) under a lock file, after re-reading the file if
// another process changed it; reads re-read a changed file too. A line that
// cannot be read is reported on stderr, kept as it stands and written back,
// so nothing in the file is ever lost.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

using headless::EqualNoCaseCp932;
using headless::LowerCp932Copy;

constexpr const char* kHiveNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr const char* kFileHeader =
    "; vaskor settings, UTF-8. Written by the programs; edit while none runs.";

struct Value {
  std::string name;  // CP932; empty for the default value
  ValueType type;
  std::string text;  // String: CP932 text; Other: the file text after '='
  uint32_t dword;
};

struct Key {
  Hive hive;
  std::vector<std::string> parts;  // CP932, spelled as first created
  std::vector<Value> values;
  std::vector<std::string> kept;  // lines that could not be read, as they stand
};

struct FileIdentity {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const FileIdentity& o) const {
    return present == o.present && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct Store {
  // Keyed by hive digit + '\0'-joined lowered components: parents sort right
  // before their subkeys.
  std::map<std::string, Key> keys;
  std::vector<std::string> kept;  // unreadable lines before the first key
};

// Module state is never destroyed: exit handlers may still use it after
// static destruction has begun.
std::mutex g_mutex;
Store& g_store = *new Store;
std::string& g_loaded_path = *new std::string;
std::string& g_loaded_text = *new std::string;
FileIdentity g_loaded_identity;
bool g_loaded = false;
bool g_readable = true;

// --- key paths -------------------------------------------------------------

bool SplitKey(const char* key, std::vector<std::string>* parts) {
  parts->clear();
  if (!key || !*key) return false;
  std::string current;
  for (const char* p = key;;) {
    if (*p == '\0' || *p == '\\') {
      if (current.empty()) return false;  // empty components are refused
      parts->push_back(current);
      current.clear();
      if (*p == '\0') return true;
      ++p;
      continue;
    }
    size_t n = vk::CharLength(p);
    current.append(p, n);
    p += n;
  }
}

std::string Canonical(Hive hive, const std::vector<std::string>& parts, size_t count) {
  std::string id(1, hive == Hive::CurrentUser ? '0' : '1');
  for (size_t i = 0; i < count; ++i) {
    id += '\0';
    id += LowerCp932Copy(parts[i]);
  }
  return id;
}

Key* FindKey(Store& store, Hive hive, const std::vector<std::string>& parts) {
  auto it = store.keys.find(Canonical(hive, parts, parts.size()));
  return it == store.keys.end() ? nullptr : &it->second;
}

// Creates the key and every missing ancestor.
Key* MakeKey(Store& store, Hive hive, const std::vector<std::string>& parts) {
  Key* key = nullptr;
  for (size_t n = 1; n <= parts.size(); ++n) {
    std::string id = Canonical(hive, parts, n);
    auto it = store.keys.find(id);
    if (it == store.keys.end()) {
      Key fresh{hive, std::vector<std::string>(parts.begin(), parts.begin() + n), {}, {}};
      it = store.keys.emplace(id, fresh).first;
    }
    key = &it->second;
  }
  return key;
}

bool HasSubkeys(const Store& store, const std::string& id) {
  auto it = store.keys.upper_bound(id);
  return it != store.keys.end() && it->first.size() > id.size() &&
         it->first.compare(0, id.size(), id) == 0 && it->first[id.size()] == '\0';
}

Value* FindValue(Key& key, const std::string& name) {
  for (Value& v : key.values)
    if (EqualNoCaseCp932(v.name, name)) return &v;
  return nullptr;
}

// --- escaping ----------------------------------------------------------------

void AppendHex(std::string* out, uint8_t byte) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += '%';
  *out += kHex[byte >> 4];
  *out += kHex[byte & 15];
}

// A non-ASCII character kept readable when it converts to UTF-8 and back to
// the very same bytes (code page 932 has a few duplicate codes).
bool ReadableChar(const char* p, size_t n, std::string* utf8) {
  std::string back;
  return headless::ToUtf8(p, n, utf8) && headless::ToCp932(*utf8, &back) &&
         back == std::string(p, n);
}

std::string EscapeName(const std::string& cp932) {
  std::string out, utf8;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    size_t n = vk::CharLength(cp932.c_str() + i);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == ' ' || c == '.' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && ReadableChar(cp932.c_str() + i, n, &utf8)) {
      out += utf8;
    } else {
      for (size_t k = 0; k < n; ++k) AppendHex(&out, static_cast<uint8_t>(cp932[i + k]));
    }
    i += n;
  }
  return out;
}

std::string EscapeText(const std::string& cp932) {
  std::string out, utf8;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    size_t n = vk::CharLength(cp932.c_str() + i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && ReadableChar(cp932.c_str() + i, n, &utf8)) {
      out += utf8;
    } else {
      for (size_t k = 0; k < n; ++k) AppendHex(&out, static_cast<uint8_t>(cp932[i + k]));
    }
    i += n;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// Decodes an escaped UTF-8 text back to CP932. `backslash` allows the \" and
// \\ escapes. False on a bad escape, a control byte or text that has no
// CP932 form.
bool Unescape(const std::string& text, bool backslash, std::string* out) {
  out->clear();
  std::string run, converted;
  auto flush = [&] {
    if (run.empty()) return true;
    if (!headless::ToCp932(run, &converted)) return false;
    *out += converted;
    run.clear();
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      int hi = HexDigit(text[i + 1]);
      int lo = HexDigit(text[i + 2]);
      if (hi < 0 || lo < 0 || !flush()) return false;
      *out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '\\' && backslash) {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
      run += text[++i];
    } else if (c == '"' && backslash) {
      return false;
    } else {
      run += c;
    }
  }
  return flush();
}

// --- reading the file ---------------------------------------------------------

bool ParseSection(const std::string& line, Hive* hive, std::vector<std::string>* parts) {
  std::string inner = line.substr(1, line.size() - 2);
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t slash = inner.find('\\', start);
    pieces.push_back(
        inner.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (pieces.size() < 2) return false;
  if (pieces[0] == kHiveNames[0] || pieces[0] == "HKCU") {
    *hive = Hive::CurrentUser;
  } else if (pieces[0] == kHiveNames[1] || pieces[0] == "HKLM") {
    *hive = Hive::LocalMachine;
  } else {
    return false;
  }
  parts->clear();
  std::string part;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty() || !Unescape(pieces[i], false, &part) || part.empty()) return false;
    if (part.find('\0') != std::string::npos) return false;
    parts->push_back(part);
  }
  return true;
}

// Finds the closing quote of a quoted text that starts at `open`.
size_t ClosingQuote(const std::string& line, size_t open) {
  for (size_t i = open + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      return i;
    }
  }
  return std::string::npos;
}

bool ParseValue(const std::string& line, Value* value) {
  size_t after_name;
  std::string name;
  if (line[0] == '@') {
    after_name = 1;
  } else {
    size_t close = ClosingQuote(line, 0);
    if (close == std::string::npos) return false;
    if (!Unescape(line.substr(1, close - 1), true, &name) || name.empty()) return false;
    if (name.find('\0') != std::string::npos) return false;
    after_name = close + 1;
  }
  if (after_name >= line.size() || line[after_name] != '=') return false;
  std::string data = line.substr(after_name + 1);
  *value = Value{name, ValueType::Other, "", 0};
  if (!data.empty() && data[0] == '"') {
    size_t close = ClosingQuote(data, 0);
    if (close != data.size() - 1) return false;
    if (!Unescape(data.substr(1, close - 1), true, &value->text)) return false;
    if (value->text.find('\0') != std::string::npos) return false;
    value->type = ValueType::String;
    return true;
  }
  if (data.compare(0, 6, "dword:") == 0) {
    std::string hex = data.substr(6);
    if (hex.empty() || hex.size() > 8) return false;
    uint32_t v = 0;
    for (char c : hex) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    value->type = ValueType::Dword;
    value->dword = v;
    return true;
  }
  // Another registry type (hex:..., hex(2):...): kept as written.
  if (data.empty() || data.find(':') == std::string::npos) return false;
  value->text = data;
  return true;
}

void Warn(const std::string& path, int number, const char* what, const std::string& line) {
  fprintf(stderr, "%s:%d: %s, line kept but not used: %s\n", path.c_str(), number, what,
          line.c_str());
}

void AddValue(Key* key, const Value& value) {
  if (Value* old = FindValue(*key, value.name)) {
    std::string spelling = old->name;  // the name keeps its first spelling
    *old = value;
    old->name = spelling;
  } else {
    key->values.push_back(value);
  }
}

// The first line of a registry export pasted into the file.
bool IsExportHeader(const std::string& line) {
  return line == "REGEDIT4" || line.compare(0, 24, "Windows Registry Editor ") == 0;
}

Store ParseStore(const std::string& text, const std::string& path) {
  Store store;
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string current;  // canonical id of the section being read, "" before one
  bool section_ok = false;
  auto keep = [&](const std::string& line) {
    if (current.empty()) {
      store.kept.push_back(line);
    } else {
      store.keys[current].kept.push_back(line);
    }
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    int number = static_cast<int>(i + 1);
    // Every CR before the LF goes: a kept line written back reads the same.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (i == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a BOM
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line == kFileHeader) continue;
    if (line[first] == ';') {  // a comment someone wrote: kept where it stands
      keep(line);
      continue;
    }
    if (current.empty() && IsExportHeader(line)) {
      store.kept.push_back(line);
      continue;
    }
    if (line[0] == '[') {
      size_t last = line.find_last_not_of(" \t");
      Hive hive;
      std::vector<std::string> parts;
      if (line[last] == ']' && ParseSection(line.substr(0, last + 1), &hive, &parts)) {
        MakeKey(store, hive, parts);
        current = Canonical(hive, parts, parts.size());
        section_ok = true;
      } else {
        Warn(path, number, "unreadable key", line);
        keep(line);
        section_ok = false;
      }
      continue;
    }
    Value value;
    if (!section_ok) {
      Warn(path, number, "value outside a readable key", line);
      keep(line);
    } else if ((line[0] == '"' || line[0] == '@') && ParseValue(line, &value)) {
      // Long binary values run on over lines that end with a backslash, up
      // to a blank line.
      while (value.type == ValueType::Other && value.text.back() == '\\' && i + 1 < lines.size()) {
        std::string more = lines[i + 1];
        while (!more.empty() && more.back() == '\r') more.pop_back();
        if (more.find_first_not_of(" \t") == std::string::npos) break;
        value.text += "\n" + more;
        ++i;
      }
      AddValue(&store.keys[current], value);
    } else {
      Warn(path, number, "unreadable value", line);
      keep(line);
    }
  }
  return store;
}

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return id;
  id.present = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

// A settings file is a few kilobytes; anything past this is not ours.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

bool ReadWhole(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && text->size() <= kMaxFileSize)
    text->append(buffer, static_cast<size_t>(n));
  close(fd);
  return n == 0 && text->size() <= kMaxFileSize;
}

// A file whose identity looks unchanged may still have been replaced within
// the file system's time granularity (and an inode number can be reused), so
// a file changed in the last seconds is compared by content.
bool SurelyUnchanged(const FileIdentity& id) {
  if (!id.present) return true;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - id.mtime.tv_sec > 2;
}

// Brings the in-memory store up to date with the file (g_mutex held).
// False when the file exists but cannot be read: the store then holds
// nothing, and nothing may be written over the file.
bool Refresh() {
  std::string path = headless::SettingsFile();
  FileIdentity id = Identify(path);
  bool same_file = g_loaded && path == g_loaded_path;
  if (same_file && id == g_loaded_identity && SurelyUnchanged(id)) return g_readable;
  std::string text;
  if (id.present && !ReadWhole(path, &text)) {
    fprintf(stderr,
            "%s: cannot read the settings file (or it is too large); settings are not saved\n",
            path.c_str());
    g_store = Store{};
    g_loaded = false;
    g_readable = false;
    return false;
  }
  g_readable = true;
  g_loaded_identity = id;
  if (same_file && text == g_loaded_text) return true;
  g_store = ParseStore(text, path);
  g_loaded_path = path;
  g_loaded_text = std::move(text);
  g_loaded = true;
  return true;
}

// --- writing the file -----------------------------------------------------------

std::string Serialise(const Store& store) {
  std::string out = std::string(kFileHeader) + "\n";
  for (const std::string& line : store.kept) out += line + "\n";
  for (const auto& [id, key] : store.keys) {
    out += "\n[";
    out += kHiveNames[key.hive == Hive::CurrentUser ? 0 : 1];
    for (const std::string& part : key.parts) out += "\\" + EscapeName(part);
    out += "]\n";
    for (const Value& v : key.values) {
      out += v.name.empty() ? "@" : "\"" + EscapeName(v.name) + "\"";
      out += '=';
      if (v.type == ValueType::String) {
        out += "\"" + EscapeText(v.text) + "\"";
      } else if (v.type == ValueType::Dword) {
        char hex[16];
        snprintf(hex, sizeof hex, "dword:%08x", v.dword);
        out += hex;
      } else {
        out += v.text;
        // A value that still ends with a backslash must not run on over
        // the line that follows it here.
        if (!v.text.empty() && v.text.back() == '\\') out += '\n';
      }
      out += '\n';
    }
    for (const std::string& line : key.kept) out += line + "\n";
  }
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool ReplaceFile(const std::string& path, const std::string& text, bool flush) {
  std::string dir = path.substr(0, path.rfind('/'));
  std::string temp = path + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && (!flush || fsync(fd) == 0);
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  return !flush || SyncFolder(dir);
}

// Runs `change` on an up-to-date copy of the store and writes the result;
// the store in memory changes only when the file did. Another process is
// kept out by the lock file for the whole read-change-write.
template <typename Change>
bool Update(Change change, bool flush) {
  std::lock_guard<std::mutex> hold(g_mutex);
  std::string path = headless::SettingsFile();
  std::string dir = headless::SettingsDir();
  if (!headless::MakeDirs(dir)) return false;
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  bool ok = Refresh();
  Store next = g_store;
  ok = ok && change(next);
  std::string text = ok ? Serialise(next) : "";
  if (ok) ok = ReplaceFile(path, text, flush);
  if (ok) {
    g_store = std::move(next);
    g_loaded_text = std::move(text);
    g_loaded_identity = Identify(path);
  }
  close(lock);  // releases the flock
  return ok;
}

std::string NameOf(const char* name) {
  return name ? name : "";
}

}  // namespace

namespace headless {

std::string SettingsTextRoundTrip(const std::string& text) {
  return Serialise(ParseStore(text, "settings text"));
}

}  // namespace headless

ValueType reg_get(Hive hive, const char* key, const char* name, char* out, size_t out_size) {
  if (out && out_size > 0) out[0] = '\0';
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts)) return ValueType::None;
  std::lock_guard<std::mutex> hold(g_mutex);
  Refresh();
  Key* k = FindKey(g_store, hive, parts);
  Value* v = k ? FindValue(*k, NameOf(name)) : nullptr;
  if (!v) return ValueType::None;
  if (v->type == ValueType::String) {
    if (!out || v->text.size() + 1 > out_size) return ValueType::Other;
    memcpy(out, v->text.c_str(), v->text.size() + 1);
    return ValueType::String;
  }
  if (v->type == ValueType::Dword) {
    // As its decimal text, the same on every backend.
    std::string decimal = std::to_string(v->dword);
    if (out && decimal.size() + 1 <= out_size) memcpy(out, decimal.c_str(), decimal.size() + 1);
    return ValueType::Dword;
  }
  return ValueType::Other;
}

bool reg_set_string(Hive hive, const char* key, const char* name, const char* text, bool flush) {
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts) || !text) return false;
  Value value{NameOf(name), ValueType::String, text, 0};
  return Update(
      [&](Store& s) {
        AddValue(MakeKey(s, hive, parts), value);
        return true;
      },
      flush);
}

bool reg_set_dword(Hive hive, const char* key, const char* name, uint32_t v) {
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts)) return false;
  Value value{NameOf(name), ValueType::Dword, "", v};
  return Update(
      [&](Store& s) {
        AddValue(MakeKey(s, hive, parts), value);
        return true;
      },
      false);
}

bool reg_delete_value(Hive hive, const char* key, const char* name) {
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts)) return false;
  std::string wanted = NameOf(name);
  return Update(
      [&](Store& s) {
        Key* k = FindKey(s, hive, parts);
        if (!k) return false;
        for (size_t i = 0; i < k->values.size(); ++i) {
          if (EqualNoCaseCp932(k->values[i].name, wanted)) {
            k->values.erase(k->values.begin() + static_cast<ptrdiff_t>(i));
            return true;
          }
        }
        return false;
      },
      false);
}

bool reg_delete_tree(Hive hive, const char* key) {
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts)) return false;
  std::string id = Canonical(hive, parts, parts.size());
  return Update(
      [&](Store& s) {
        auto it = s.keys.find(id);
        if (it == s.keys.end()) return false;
        while (it != s.keys.end() && it->first.compare(0, id.size(), id) == 0 &&
               (it->first.size() == id.size() || it->first[id.size()] == '\0'))
          it = s.keys.erase(it);
        return true;
      },
      false);
}

bool reg_key_is_empty(Hive hive, const char* key) {
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts)) return false;
  std::lock_guard<std::mutex> hold(g_mutex);
  Refresh();
  Key* k = FindKey(g_store, hive, parts);
  return k && k->values.empty() && !HasSubkeys(g_store, Canonical(hive, parts, parts.size()));
}

bool reg_key_exists(Hive hive, const char* key) {
  std::vector<std::string> parts;
  if (!SplitKey(key, &parts)) return false;
  std::lock_guard<std::mutex> hold(g_mutex);
  Refresh();
  return FindKey(g_store, hive, parts) != nullptr;
}

}  // namespace plat
