// Compile speed of a generated 20,000-line scenario (goal: more than 200,000
// source lines per second) and the peak memory the compile takes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tools/vkc/compiler.h"

namespace {

// Bytes allocated and the most held at once, counted by operator new.
std::atomic<size_t> g_live{0}, g_peak{0};

// A scenario like a novel's: scenes of text pages with speakers and markup,
// choices in switches, a few variables and loops.
std::string Scenario(int lines) {
  std::string s = "int @affection\nint @day\nstring @name\nfunction $init() { }\n";
  int n = 4, scene = 0;
  while (n < lines) {
    s += "function $scene" + std::to_string(scene++) + "(int _choice) : int {\n";
    s += "  @day += 1\n  int _i\n  for (_i = 0; _i < 3; _i++) { @affection += _i * 2 }\n";
    s += "  ---\n";
    n += 6;
    for (int k = 0; k < 30 && n < lines; ++k, ++n) {
      if (k % 10 == 9)
        s += "\n";
      else if (k % 3 == 0)
        s += "  ゆき「今日はいい天気だね。[wait 200]散歩に行こうか」\n";
      else
        s += "  窓の外では[color 0x00FFCC]桜[color 0xFFFFFF]が静かに散っていた。{@day}日目。\n";
    }
    s +=
        "  ---\n  switch _choice {\n    case 1: @affection += 5\n    case 2 to 4: @affection -= 1\n"
        "    default: @name = \"はる\" + _choice\n  }\n  return @affection\n}\n";
    n += 8;
  }
  s += "entry {\n  $scene0(1)\n}\n";
  return s;
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void BM_CompileScenario(benchmark::State& state) {
  std::string source = Scenario(20000);
  int lines = CountLines(source);
  size_t peak = 0;
  for (auto _ : state) {
    size_t before = g_live.load();
    g_peak.store(before);
    vkc::CompileResult r = vkc::CompileSource(source, "scenario.vks", {});
    if (!r.ok) state.SkipWithError(r.messages.empty() ? "failed" : r.messages[0].c_str());
    benchmark::DoNotOptimize(r.object.code.data());
    peak = g_peak.load() - before;
  }
  state.counters["lines"] = lines;
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CompileScenario)->Unit(benchmark::kMillisecond);

}  // namespace

// Counting allocator: the size sits in a header before each block.
void* operator new(size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  size_t live = g_live.fetch_add(size) + size;
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live.fetch_sub(*reinterpret_cast<size_t*>(base));
  std::free(base);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

BENCHMARK_MAIN();
