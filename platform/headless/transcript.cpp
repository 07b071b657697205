// The transcript: one UTF-8 line per thing a person would have seen, flushed
// per line so that a run that ends abruptly still leaves it complete.
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/transcript_line.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

// Module state is never destroyed: exit handlers may still use it after
// static destruction has begun.
std::mutex g_mutex;
FILE* g_file = nullptr;
std::deque<std::string>& g_lines = *new std::deque<std::string>;  // kept for tests, bounded
constexpr size_t kKeptLines = 10000;

}  // namespace

namespace headless {

void TranscriptOpen(const char* utf8_path) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_file) fclose(g_file);
  g_file = nullptr;
  g_lines.clear();
  if (!utf8_path || !*utf8_path) return;
  g_file = fopen(utf8_path, "wb");
  if (!g_file) fprintf(stderr, "transcript: cannot write %s\n", utf8_path);
}

bool TranscriptActive() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_file != nullptr;
}

void TranscriptWrite(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_lines.size() >= kKeptLines) g_lines.pop_front();
  g_lines.push_back(line);
  if (!g_file) return;
  fwrite(line.data(), 1, line.size(), g_file);
  fputc('\n', g_file);
  fflush(g_file);
}

void TranscriptFlush() {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_file) fflush(g_file);
}

std::vector<std::string> TranscriptLines() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return std::vector<std::string>(g_lines.begin(), g_lines.end());
}

void TranscriptClear() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_lines.clear();
}

}  // namespace headless

void transcript(const char* kind, const char* text) {
  headless::TranscriptWrite(common::TranscriptLine(kind, text, headless::ToUtf8));
}

}  // namespace plat
