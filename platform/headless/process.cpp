// Start-up, exit and facts about the process and the machine.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/exit_handlers.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

// Module state is never destroyed: exit handlers may still use it after
// static destruction has begun.
std::string& g_program_dir = *new std::string;
std::string& g_command_line = *new std::string;

std::string ReadProgramDir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  exe[n] = '\0';
  std::string dir(exe);
  size_t slash = dir.rfind('/');
  dir = slash == 0 ? "/" : dir.substr(0, slash);
  std::string form;
  return headless::ToCp932(dir, &form) ? form : dir;
}

// Arguments after the program name, joined by spaces; one that holds a space
// is quoted as the Windows command line would show it.
std::string ReadCommandLine() {
  FILE* f = fopen("/proc/self/cmdline", "rb");
  if (!f) return "";
  std::string raw;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) raw.append(buffer, n);
  fclose(f);
  std::string line, converted;
  size_t start = raw.find('\0');
  while (start != std::string::npos && start + 1 < raw.size()) {
    size_t end = raw.find('\0', start + 1);
    std::string arg = raw.substr(start + 1, end - start - 1);
    if (!headless::ToCp932(arg, &converted)) converted = arg;
    if (!line.empty()) line += ' ';
    bool quote = converted.empty() || converted.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + converted + "\"" : converted;
    start = end;
  }
  return line;
}

}  // namespace

void init(const RunControl& control) {
  common::HookExitHandlers();
  headless::ClockReset(control.virtual_clock);
  headless::TranscriptOpen(control.transcript_path);
  headless::BoxesReset(control.answers);
  headless::MessagesReset(control.input_path);
}

[[noreturn]] void exit_process(int code) {
  headless::TranscriptFlush();
  common::RunExitHandlers();
  headless::TranscriptFlush();
  fflush(nullptr);
  _exit(code & 0xFF);
}

void at_exit(void (*handler)()) {
  if (handler) common::AddExitHandler(handler);
}

const char* program_dir() {
  static std::once_flag once;
  std::call_once(once, [] { g_program_dir = ReadProgramDir(); });
  return g_program_dir.c_str();
}

const char* command_line() {
  static std::once_flag once;
  std::call_once(once, [] { g_command_line = ReadCommandLine(); });
  return g_command_line.c_str();
}

uint64_t memory_available() {
  FILE* f = fopen("/proc/meminfo", "rb");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
  }
  fclose(f);
  return static_cast<uint64_t>(kb) * 1024;
}

// VASKOR_SYSTEM picks the system the program believes it runs on, so that
// tests can take both presentation paths: "nt" (5.1, the default) or "9x"
// (4.10), optionally followed by " MAJOR.MINOR".
SystemInfo system_info() {
  SystemInfo info{true, 5, 1};
  const char* text = getenv("VASKOR_SYSTEM");
  if (!text || !*text) return info;
  if (strncmp(text, "9x", 2) == 0) {
    info = SystemInfo{false, 4, 10};
  } else if (strncmp(text, "nt", 2) != 0) {
    fprintf(stderr, "VASKOR_SYSTEM: expected \"nt\" or \"9x\", optionally with a version: %s\n",
            text);
    return info;
  }
  int major, minor;
  if (sscanf(text + 2, " %d.%d", &major, &minor) == 2) {
    info.major = major;
    info.minor = minor;
  }
  return info;
}

}  // namespace plat
