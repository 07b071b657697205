// Random bytes as an object file: the loader refuses or accepts them and
// never reads outside the image.
#include <cstddef>
#include <cstdint>

#include "engine/script/interpreter.h"
#include "engine/script/objects.h"
#include "engine/script/script_error.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    plat::RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    plat::init(control);
    vk::SetRunMode(vk::RunMode::Release);
    vk::SetFatalErrorsEndThread(true);
    return true;
  }();
  (void)ready;
  vk::ScriptObject* o = vk::LoadObjectFromMemory("fuzz", data, size);
  if (o) {
    vk::CodeAddr entry = vk::ObjectEntry(o);
    if (entry.block) (void)vk::FindObjectAt(entry);
    vk::CodeAddr f;
    (void)vk::LookupFunction(0, o->block, &f);
    // A second load of the same bytes is a reload into the same record.
    vk::LoadObjectFromMemory("fuzz", data, size);
  }
  vk::FreeAllObjects();
  return 0;
}
