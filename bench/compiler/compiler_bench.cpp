// Compile speed of a generated 20,000-line scenario (goal: more than 200,000
// source lines per second) and the peak memory the compile takes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "tools/vkc/compiler.h"

namespace {

double MaxRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports kilobytes
}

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
  // The process's high-water mark before and after the compiles: what one
  // compile needs at its peak beyond the source text.
  // (The benchmark calls this function several times; the first call sets
  // the baseline.)
  static const double before = MaxRssMegabytes();
  for (auto _ : state) {
    vkc::CompileResult r = vkc::CompileSource(source, "scenario.vks", {});
    if (!r.ok) state.SkipWithError(r.messages.empty() ? "failed" : r.messages[0].c_str());
    benchmark::DoNotOptimize(r.object.code.data());
  }
  state.counters["lines"] = lines;
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = MaxRssMegabytes() - before;
  state.counters["source_MB"] = static_cast<double>(source.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CompileScenario)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
