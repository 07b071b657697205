// Random bytes as the code block of an object, run on the main thread with
// a bounded number of instructions and passes. The first two bytes choose
// where two functions start, so that calls and threads find code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/name_hash.h"
#include "engine/script/builtin.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/script/threads.h"
#include "platform/platform.h"

namespace {

bool Harmless(vk::BuiltinCall& call) {
  vk::PushInt(call, 0);
  return true;
}

void Setup() {
  plat::RunControl control;
  control.headless = true;
  control.virtual_clock = true;
  control.answers = "retry*";
  plat::init(control);
  vk::SetRunMode(vk::RunMode::Release);
  vk::SetFatalErrorsEndThread(true);
  vk::SetInstructionBudget(2000);
  vk::SetThreadLimit(16);
  vk::RegisterScriptBuiltins();
  // system_end would end the process.
  const vk::BuiltinBinding stub[] = {{0x8D8FB32E, Harmless}};
  vk::RegisterBuiltins(stub, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 2) return 0;
  uint32_t codeSize = static_cast<uint32_t>(size - 2);
  if (codeSize == 0) return 0;
  std::vector<uint8_t> image(32 + 16 + codeSize);
  std::memcpy(image.data(), "VaskorObjV1.000", 16);
  vk::WriteU32(&image[16], 0);
  vk::WriteU32(&image[20], 16);
  vk::WriteU32(&image[24], 2);
  vk::WriteU32(&image[28], vk::NameHash("$f@GLOBAL"));
  vk::WriteU32(&image[32], data[0] % codeSize);
  vk::WriteU32(&image[36], vk::NameHash("$g@GLOBAL"));
  vk::WriteU32(&image[40], data[1] % codeSize);
  vk::WriteU32(&image[44], codeSize);
  std::memcpy(&image[48], data + 2, codeSize);
  vk::ResetRunState();
  vk::ScriptObject* o = vk::LoadObjectFromMemory("fuzz", image.data(), image.size());
  if (o) {
    vk::StartThreadAt(vk::MainThread(), vk::ObjectEntry(o));
    vk::SetRunLimit(true, plat::time_ms() + 20);
    vk::RunLoop(nullptr);
    vk::SetRunLimit(false, 0);
  }
  vk::ShutdownScript();
  return 0;
}
