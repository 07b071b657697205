// Start-up, exit and facts about the running program.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/exit_handlers.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

// The full name of the running program, in code page 932. A folder whose
// name has no code page 932 form is given in its short (8.3) form.
std::string ProgramPath() {
  std::vector<wchar_t> wide(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return std::string();
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(wide.size() * 2);
  }
  std::string narrow;
  if (win32::Narrow(wide.data(), wide.size(), &narrow)) return narrow;
  std::wstring path(wide.begin(), wide.end());
  std::vector<wchar_t> short_form(path.size() + 1);
  DWORD length =
      GetShortPathNameW(path.c_str(), short_form.data(), static_cast<DWORD>(short_form.size()));
  if (length > 0 && length < short_form.size() &&
      win32::Narrow(short_form.data(), length, &narrow)) {
    return narrow;
  }
  return win32::NarrowLossy(wide.data(), wide.size());
}

std::string ReadProgramDir() {
  std::string path = ProgramPath();
  // The last real separator (a 0x5C trail byte is not one).
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\' || c == '/') cut = i;
    i += IsDBCSLeadByteEx(win32::kCodePage, c) && i + 1 < path.size() ? 2 : 1;
  }
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// The command line after the program name and the blanks that follow it,
// with the program name parsed as the system does (quoted or up to a blank).
std::string ReadCommandLine() {
  const wchar_t* p = GetCommandLineW();
  if (!p) return std::string();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return win32::NarrowLossy(p, wcslen(p));
}

}  // namespace

void init(const RunControl& control) {
  common::HookExitHandlers();
  // No system dialogs for drives without a medium; the caller sees a failure.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  win32::ClockReset(control.virtual_clock);
  win32::TranscriptOpen(control.transcript_path);
  win32::BoxesReset(control.answers);
  win32::InputReset(control.input_path);
}

[[noreturn]] void exit_process(int code) {
  common::RunExitHandlers();
  fflush(nullptr);
  win32::TranscriptClose();
  // Not exit(): other threads (the sound engine's) may still run, and the
  // static objects they use must not be destroyed under them.
  ExitProcess(static_cast<UINT>(code));
}

void at_exit(void (*handler)()) {
  if (handler) common::AddExitHandler(handler);
}

const char* program_dir() {
  static const std::string dir = ReadProgramDir();
  return dir.c_str();
}

const char* command_line() {
  static const std::string line = ReadCommandLine();
  return line.c_str();
}

}  // namespace plat
