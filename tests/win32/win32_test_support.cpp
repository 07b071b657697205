/*
 * Wraps raw Win32 calls for the tests: text conversion, scratch folders, child runs of the test
 * binary and reading whole files. A test with a child makes a folder, hands a path in it to
 * RunSelf through an environment variable, reads what the child wrote with ReadAll and removes the
 * folder again. Wide, Utf8, Env and ReadAll return an empty string on failure, so callers cannot
 * tell that from an empty result. RunSelf changes the environment of the whole process while it
 * starts the child, so no other thread should depend on those variables meanwhile.
 */
#include "tests/win32/win32_test_support.h"

#include <cstdio>
#include <cstdlib>

namespace vktest {

std::wstring Wide(const char* cp932) {
  // With length -1 the count includes the terminator: "A" gives 2, so the string gets 1 character
  // and the second call's zero lands on the string's own terminator. A count of 1 is empty input,
  // 0 a failure.
  int n = MultiByteToWideChar(932, 0, cp932, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(932, 0, cp932, -1, out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string ScratchFolder(const char* tag) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  wchar_t name[MAX_PATH + 64];
  // The temporary path already ends in a backslash. The process id separates parallel processes,
  // the counter the calls within one.
  swprintf(name, sizeof name / sizeof name[0], L"%lsvk_%hs_%lu_%d", temp, tag,
           GetCurrentProcessId(), ++counter);
  // A folder left by an earlier process with the same id would otherwise keep its old files.
  RemoveTree(std::wstring(name));
  CreateDirectoryW(name, nullptr);
  int n = WideCharToMultiByte(932, 0, name, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n - 1, '\0');
  WideCharToMultiByte(932, 0, name, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Following ".." would climb out and delete the parent. In a do loop, continue still runs
      // the FindNextFileW condition.
      if (name == L"." || name == L"..") continue;
      std::wstring full = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        // DeleteFileW refuses read-only files.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(search, &found));
    // Closed before the folder is removed, because an open search keeps it in use.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

void RemoveTree(const std::string& cp932_folder) {
  RemoveTree(Wide(cp932_folder.c_str()));
}

int RunSelf(const char* test, const std::vector<std::pair<std::string, std::string>>& env,
            const std::wstring& extra_args) {
  wchar_t exe[MAX_PATH + 1];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + Wide(test);
  if (!extra_args.empty()) command += L" " + extra_args;
  // The child inherits this process's environment: set, start, put back.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const auto& [name, value] : env) {
    saved.emplace_back(name, Env(name.c_str()));
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  // The child's own test report is of no interest: its output goes to NUL.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets a modifiable copy.
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  BOOL started = CreateProcessW(exe, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  // The child got its own copy of the environment when it was created, so this need not wait for
  // its end, and it also happens when the start failed.
  for (const auto& [name, value] : saved) {
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  if (!started) return -1000;
  DWORD code = static_cast<DWORD>(-1000);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    // The code stays -1000, not the 1 given here.
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::string Env(const char* name) {
  char value[4096];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  // When the buffer is too small, the call returns the size needed, so a value that does not fit
  // reads as empty.
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

void SetEnv(const char* name, const char* value) {
  // Both the system's block (for children) and the C runtime's copy (getenv).
  SetEnvironmentVariableA(name, value);
  // For _putenv, "NAME=" with nothing after it removes the variable.
  std::string assignment = std::string(name) + "=" + (value ? value : "");
  _putenv(assignment.c_str());
}

std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(file);
  return data;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::string data = ReadAll(path);
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    // A last line without a line end still counts, while a final line end adds no empty line:
    // "a\r\n\nb\n" gives "a", "" and "b".
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace vktest
