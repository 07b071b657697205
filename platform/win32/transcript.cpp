// The transcript: one UTF-8 line per thing a person would have seen, written
// with one system call per line so that a run that ends abruptly still
// leaves every line complete.
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/common/transcript_line.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

std::mutex g_mutex;
HANDLE g_file = INVALID_HANDLE_VALUE;

}  // namespace

namespace win32 {

void TranscriptOpen(const char* utf8_path) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
  g_file = INVALID_HANDLE_VALUE;
  if (!utf8_path || !*utf8_path) return;
  std::wstring path = WidenUtf8(utf8_path);
  g_file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "transcript: cannot write %s\n", utf8_path);
  }
}

void TranscriptClose() {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
  g_file = INVALID_HANDLE_VALUE;
}

}  // namespace win32

void transcript(const char* kind, const char* text) {
  std::string line = common::TranscriptLine(kind, text, win32::CharToUtf8) + "\n";
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(g_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace plat
