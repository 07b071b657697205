// Idle cost of the run loop: a script that waits for input with wait_input
// for a while of real time, on the headless backend with the real clock.
// Prints the share of one core used (user + system time / wall time).
//
//   bench_idle [SECONDS]   (default 10; the goal is below 2 %)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "engine/script/interpreter.h"
#include "engine/script/opcodes.h"
#include "engine/script/script_error.h"
#include "platform/platform.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// wait_input in a loop, for ever.
std::vector<uint8_t> WaitingObject() {
  std::vector<uint8_t> code;
  auto u16 = [&](uint16_t v) { code.push_back(v & 0xFF), code.push_back(v >> 8); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u16(vk::op::kBuiltinDiscard), u32(0x008ACBC0), u16(0);  // wait_input
  u16(vk::op::kJump), u32(static_cast<uint32_t>(-14));
  std::vector<uint8_t> image(32);
  std::memcpy(image.data(), vk::kObjectMagicPlain, 16);
  vk::WriteU32(&image[16], 0);
  vk::WriteU32(&image[28], static_cast<uint32_t>(code.size()));
  image.insert(image.end(), code.begin(), code.end());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  plat::RunControl control;
  control.headless = true;
  plat::init(control);
  vk::SetRunMode(vk::RunMode::Release);
  vk::RegisterScriptBuiltins();
  vk::ResetRunState();
  std::vector<uint8_t> image = WaitingObject();
  vk::ScriptObject* o = vk::LoadObjectFromMemory("idle", image.data(), image.size());
  vk::StartThreadAt(vk::MainThread(), vk::ObjectEntry(o));
  double cpu0 = CpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  vk::SetRunLimit(true, plat::time_ms() + static_cast<uint32_t>(seconds * 1000));
  int code = vk::RunLoop(nullptr);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double cpu = CpuSeconds() - cpu0;
  std::printf(
      "idle wait_input: %.2f s wall, %.3f s cpu, %.2f %% of one core (goal < 2 %%), exit %d\n",
      wall, cpu, 100.0 * cpu / wall, code);
  return 0;
}
