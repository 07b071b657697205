// The settings store: the real registry, through the W functions. Key paths
// and value names are converted from code page 932 first; one that does not
// convert fails like a missing key. Strings are REG_SZ with their
// terminating zero.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

HKEY Root(Hive hive) {
  return hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool WideNames(const char* key, const char* name, std::wstring* wide_key, std::wstring* wide_name) {
  return key && win32::Widen(key, wide_key) &&
         (!wide_name || (name && win32::Widen(name, wide_name)));
}

// Opens an existing key; nullptr when absent.
HKEY OpenKey(Hive hive, const std::wstring& wide_key, REGSAM access) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(Root(hive), wide_key.c_str(), 0, access, &handle) != ERROR_SUCCESS) {
    return nullptr;
  }
  return handle;
}

HKEY OpenKey(Hive hive, const char* key, REGSAM access) {
  std::wstring wide_key;
  return WideNames(key, nullptr, &wide_key, nullptr) ? OpenKey(hive, wide_key, access) : nullptr;
}

HKEY CreateKey(Hive hive, const std::wstring& wide_key) {
  if (wide_key.empty()) return nullptr;
  HKEY handle = nullptr;
  if (RegCreateKeyExW(Root(hive), wide_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return handle;
}

// Reads a value's type and bytes.
bool QueryValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return false;
    data->assign(size + sizeof(wchar_t), 0);  // room for a missing terminator
    rc = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
    if (rc == ERROR_MORE_DATA) continue;  // changed between the two calls
    if (rc != ERROR_SUCCESS) return false;
    data->resize(size);
    return true;
  }
  return false;
}

// The text of a REG_SZ value's bytes, without the terminating zero; false
// when it has no code page 932 form.
bool StringOf(const std::vector<BYTE>& data, std::string* out) {
  size_t chars = data.size() / sizeof(wchar_t);
  std::wstring wide(chars, L'\0');
  if (chars) memcpy(wide.data(), data.data(), chars * sizeof(wchar_t));
  size_t end = wide.find(L'\0');
  if (end != std::wstring::npos) wide.resize(end);
  return win32::Narrow(wide, out);
}

using DeleteTreeFunction = LONG(WINAPI*)(HKEY, LPCWSTR);

// RegDeleteTreeW where the system has it (Vista and later); looked up at run
// time so that the programs still start on older systems.
DeleteTreeFunction SystemDeleteTree() {
  static const DeleteTreeFunction function = [] {
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    FARPROC found = advapi ? GetProcAddress(advapi, "RegDeleteTreeW") : nullptr;
    return reinterpret_cast<DeleteTreeFunction>(reinterpret_cast<void (*)()>(found));
  }();
  return function;
}

}  // namespace

namespace win32 {

LONG RegDeleteTreeByHand(HKEY root, const wchar_t* key) {
  HKEY handle = nullptr;
  LONG rc = RegOpenKeyExW(root, key, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &handle);
  if (rc != ERROR_SUCCESS) return rc;
  // Always the first subkey: each one is gone once its own tree is.
  for (;;) {
    wchar_t name[256];  // the longest key name the registry allows, and its zero
    DWORD length = 256;
    rc = RegEnumKeyExW(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) rc = RegDeleteTreeByHand(handle, name);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(handle);
      return rc;
    }
  }
  RegCloseKey(handle);
  return RegDeleteKeyW(root, key);
}

}  // namespace win32

ValueType reg_get(Hive hive, const char* key, const char* name, char* out, size_t out_size) {
  if (out && out_size > 0) out[0] = '\0';
  std::wstring wide_key, wide_name;
  if (!WideNames(key, name, &wide_key, &wide_name)) return ValueType::None;
  HKEY handle = OpenKey(hive, wide_key, KEY_QUERY_VALUE);
  if (!handle) return ValueType::None;
  DWORD type = 0;
  std::vector<BYTE> data;
  bool found = QueryValue(handle, wide_name, &type, &data);
  RegCloseKey(handle);
  if (!found) return ValueType::None;
  if (type == REG_SZ) {
    std::string text;
    // A text that does not fit the caller's area, or has no code page 932
    // form, is not a usable string.
    if (!StringOf(data, &text) || !win32::CopyOut(text, out, out_size)) return ValueType::Other;
    return ValueType::String;
  }
  if (type == REG_DWORD && data.size() >= sizeof(DWORD)) {
    DWORD value;
    memcpy(&value, data.data(), sizeof value);
    char decimal[16];
    snprintf(decimal, sizeof decimal, "%lu", static_cast<unsigned long>(value));
    win32::CopyOut(decimal, out, out_size);
    return ValueType::Dword;
  }
  return ValueType::Other;
}

bool reg_set_string(Hive hive, const char* key, const char* name, const char* text, bool flush) {
  std::wstring wide_key, wide_name, wide_text;
  if (!WideNames(key, name, &wide_key, &wide_name) || !text || !win32::Widen(text, &wide_text)) {
    return false;
  }
  HKEY handle = CreateKey(hive, wide_key);
  if (!handle) return false;
  DWORD bytes = static_cast<DWORD>((wide_text.size() + 1) * sizeof(wchar_t));
  bool ok =
      RegSetValueExW(handle, wide_name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(wide_text.c_str()), bytes) == ERROR_SUCCESS;
  if (ok && flush) ok = RegFlushKey(handle) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool reg_set_dword(Hive hive, const char* key, const char* name, uint32_t value) {
  std::wstring wide_key, wide_name;
  if (!WideNames(key, name, &wide_key, &wide_name)) return false;
  HKEY handle = CreateKey(hive, wide_key);
  if (!handle) return false;
  DWORD dword = value;
  bool ok = RegSetValueExW(handle, wide_name.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&dword), sizeof dword) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool reg_delete_value(Hive hive, const char* key, const char* name) {
  std::wstring wide_key, wide_name;
  if (!WideNames(key, name, &wide_key, &wide_name)) return false;
  HKEY handle = OpenKey(hive, wide_key, KEY_SET_VALUE);
  if (!handle) return false;
  bool ok = RegDeleteValueW(handle, wide_name.c_str()) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool reg_delete_tree(Hive hive, const char* key) {
  std::wstring wide_key;
  // Never the whole hive: an empty path would name the root itself.
  if (!WideNames(key, nullptr, &wide_key, nullptr) || wide_key.empty()) return false;
  DeleteTreeFunction system = SystemDeleteTree();
  LONG rc = system ? system(Root(hive), wide_key.c_str())
                   : win32::RegDeleteTreeByHand(Root(hive), wide_key.c_str());
  return rc == ERROR_SUCCESS;
}

bool reg_key_is_empty(Hive hive, const char* key) {
  HKEY handle = OpenKey(hive, key, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
  if (!handle) return false;
  DWORD subkeys = 0, values = 0;
  LONG rc = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return rc == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

bool reg_key_exists(Hive hive, const char* key) {
  HKEY handle = OpenKey(hive, key, KEY_QUERY_VALUE);
  if (!handle) return false;
  RegCloseKey(handle);
  return true;
}

}  // namespace plat
