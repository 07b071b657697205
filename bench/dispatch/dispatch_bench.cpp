// Dispatch speed: an integer loop and recursive calls, compared with the same
// programs in Lua 5.4 (run as a child process, timed by itself).
//
// Measured on the shared 15-core build machine under load (x86-64, gcc -O2),
// before and after the decoded kinds and fused steps of the interpreter:
//   instructions (callgrind, whole process; Lua's start-up is about 1.1 M):
//     loop     491.4 M -> 175.4 M   (lua5.4: 326.1 M)
//     fib(25)  146.3 M ->  82.8 M   (lua5.4:  62.3 M)
//   wall time, medians of 7 interleaved runs (each the best of 5):
//     loop     32.7 ms -> 9.7 ms, script/lua 1.31 -> 0.39 (goal <= 1.0)
//     fib(25)  10.8 ms -> 7.8 ms, script/lua 2.13 -> 1.41 (goal <= 1.5)
// `bench_dispatch --run=loop|fib` runs one program once, for such counters:
//   valgrind --tool=callgrind bench_dispatch --run=fib
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/name_hash.h"
#include "engine/script/interpreter.h"
#include "engine/script/opcodes.h"
#include "engine/script/script_error.h"
#include "engine/script/values.h"
#include "platform/platform.h"

namespace {

constexpr int kLoopCount = 1000000;
constexpr int kFibN = 25;

// A minimal object writer for the two programs.
struct Code {
  std::vector<uint8_t> b;
  void u16(uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void pushI(int32_t v) { u16(vk::op::kPushInt), u32(static_cast<uint32_t>(v)); }
  void var(uint16_t opcode, uint32_t scope, const char* name, int16_t slot) {
    u16(opcode);
    u16(vk::MakeVarFlags(scope, 0));
    u32(scope == vk::kScopeLocal ? 0 : vk::NameHash(name));
    u16(static_cast<uint16_t>(slot));
  }
  size_t jump(uint16_t opcode) {
    u16(opcode);
    u32(0);
    return b.size() - 4;
  }
  void patch(size_t at, size_t target) {
    vk::WriteU32(
        &b[at], static_cast<uint32_t>(static_cast<int32_t>(target) - static_cast<int32_t>(at + 4)));
  }
  void call(const char* name, int16_t argc) {
    u16(vk::op::kCall), u32(vk::NameHash(name)), u32(0), u16(static_cast<uint16_t>(argc));
  }
};

std::vector<uint8_t> Image(const Code& c, uint32_t fibAt) {
  std::vector<uint8_t> out(40);
  std::memcpy(out.data(), vk::kObjectMagicPlain, 16);
  vk::WriteU32(&out[16], 0);
  vk::WriteU32(&out[20], 0);
  vk::WriteU32(&out[24], 1);
  vk::WriteU32(&out[28], vk::NameHash("$fib@GLOBAL"));
  vk::WriteU32(&out[32], fibAt);
  vk::WriteU32(&out[36], static_cast<uint32_t>(c.b.size()));
  out.insert(out.end(), c.b.begin(), c.b.end());
  return out;
}

// i = 0; while (i < n) { @sum = @sum + i * 3; i += 1; }
vk::ScriptObject* LoopObject() {
  Code c;
  c.u16(vk::op::kLocals), c.u16(1), c.b.push_back(0);
  size_t loop = c.b.size();
  c.var(vk::op::kLoad, vk::kScopeLocal, "", 0);
  c.pushI(kLoopCount);
  c.u16(vk::op::kLtI);
  size_t toEnd = c.jump(vk::op::kJumpIfFalse);
  c.var(vk::op::kLoad, vk::kScopeGlobal, "@sum@GLOBAL", 0);
  c.var(vk::op::kLoad, vk::kScopeLocal, "", 0);
  c.pushI(3);
  c.u16(vk::op::kMulI);
  c.u16(vk::op::kAddI);
  c.var(vk::op::kAssignI + vk::op::kDropForm, vk::kScopeGlobal, "@sum@GLOBAL", 0);
  c.pushI(1);
  c.var(vk::op::kAddAssignI + vk::op::kDropForm, vk::kScopeLocal, "", 0);
  c.patch(c.jump(vk::op::kJump), loop);
  c.patch(toEnd, c.b.size());
  c.pushI(0);
  c.u16(vk::op::kReturn);
  std::vector<uint8_t> image = Image(c, 0);
  return vk::LoadObjectFromMemory("loop", image.data(), image.size());
}

// @fib = fib(25), fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
vk::ScriptObject* FibObject() {
  Code c;
  c.pushI(kFibN);
  c.call("$fib@GLOBAL", 1);
  c.var(vk::op::kAssignI + vk::op::kDropForm, vk::kScopeGlobal, "@fib@GLOBAL", 0);
  c.pushI(0);
  c.u16(vk::op::kReturn);
  uint32_t fibAt = static_cast<uint32_t>(c.b.size());
  c.u16(vk::op::kParams), c.u16(1), c.b.push_back(0);
  c.var(vk::op::kLoad, vk::kScopeLocal, "", -2);
  c.pushI(2);
  c.u16(vk::op::kLtI);
  size_t toRec = c.jump(vk::op::kJumpIfFalse);
  c.var(vk::op::kLoad, vk::kScopeLocal, "", -2);
  c.u16(vk::op::kReturn);
  c.patch(toRec, c.b.size());
  c.var(vk::op::kLoad, vk::kScopeLocal, "", -2);
  c.pushI(1);
  c.u16(vk::op::kSubI);
  c.call("$fib@GLOBAL", 1);
  c.var(vk::op::kLoad, vk::kScopeLocal, "", -2);
  c.pushI(2);
  c.u16(vk::op::kSubI);
  c.call("$fib@GLOBAL", 1);
  c.u16(vk::op::kAddI);
  c.u16(vk::op::kReturn);
  std::vector<uint8_t> image = Image(c, fibAt);
  return vk::LoadObjectFromMemory("fib", image.data(), image.size());
}

void Setup() {
  static bool done = false;
  if (done) return;
  plat::RunControl control;
  control.headless = true;
  control.virtual_clock = true;
  plat::init(control);
  vk::SetRunMode(vk::RunMode::Release);
  vk::ResetRunState();
  done = true;
}

// Runs the object's entry on the main thread to its end.
void RunOnce(vk::ScriptObject* o) {
  vk::ScriptThread* main = vk::MainThread();
  vk::StartThreadAt(main, vk::ObjectEntry(o));
  vk::RunThread(main);
}

// Instructions executed by one run (counted from the programs' shapes):
// the loop runs 13 per iteration; fib(25) makes fib(26) = 121393 leaf calls
// of 7 instructions and 121392 inner calls of 15.
constexpr double kLoopInstructions = 13.0 * kLoopCount + 7;
constexpr double kFibInstructions = 7.0 * 121393 + 15.0 * 121392 + 5;

void RunScript(benchmark::State& state, vk::ScriptObject* (*make)(), double instructions) {
  Setup();
  vk::ScriptObject* o = make();
  for (auto _ : state) RunOnce(o);
  state.counters["instr/s"] = benchmark::Counter(
      instructions * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs a Lua program that prints its own time in seconds.
double LuaSeconds(const char* file, int arg) {
  std::string cmd =
      std::string("lua5.4 ") + VK_BENCH_LUA_DIR + "/" + file + " " + std::to_string(arg);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double s = -1;
  if (fscanf(p, "%lf", &s) != 1) s = -1;
  pclose(p);
  return s;
}

void RunLua(benchmark::State& state, const char* file, int arg) {
  for (auto _ : state) {
    double s = LuaSeconds(file, arg);
    if (s < 0) {
      state.SkipWithError("lua5.4 is not available");
      return;
    }
    state.SetIterationTime(s);
  }
}

void BM_ScriptLoop(benchmark::State& s) {
  RunScript(s, LoopObject, kLoopInstructions);
}
void BM_LuaLoop(benchmark::State& s) {
  RunLua(s, "loop.lua", kLoopCount);
}
void BM_ScriptFib25(benchmark::State& s) {
  RunScript(s, FibObject, kFibInstructions);
}
void BM_LuaFib25(benchmark::State& s) {
  RunLua(s, "fib.lua", kFibN);
}

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ScriptFib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFib25)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Best of `n` runs, in seconds.
template <typename F>
double Best(int n, F f) {
  double best = 1e9;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

void PrintRatios() {
  Setup();
  vk::ScriptObject* loop = LoopObject();
  vk::ScriptObject* fib = FibObject();
  double sl = Best(5, [&] { RunOnce(loop); });
  double sf = Best(5, [&] { RunOnce(fib); });
  double ll = 1e9, lf = 1e9;
  for (int i = 0; i < 5; ++i) {
    double a = LuaSeconds("loop.lua", kLoopCount), b = LuaSeconds("fib.lua", kFibN);
    if (a > 0 && a < ll) ll = a;
    if (b > 0 && b < lf) lf = b;
  }
  std::printf("loop: script %.2f ms, lua %.2f ms, script/lua = %.2f (goal <= 1.0)\n", sl * 1e3,
              ll * 1e3, sl / ll);
  std::printf("fib(25): script %.2f ms, lua %.2f ms, script/lua = %.2f (goal <= 1.5)\n", sf * 1e3,
              lf * 1e3, sf / lf);
}

}  // namespace

int main(int argc, char** argv) {
  // --run=loop|fib: one run of one program and nothing else (for instruction
  // counters such as callgrind).
  if (argc == 2 && std::strncmp(argv[1], "--run=", 6) == 0) {
    Setup();
    bool fib = std::strcmp(argv[1] + 6, "fib") == 0;
    RunOnce(fib ? FibObject() : LoopObject());
    std::printf("%s: %llu instructions\n", fib ? "fib" : "loop",
                static_cast<unsigned long long>(vk::InstructionCount()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
