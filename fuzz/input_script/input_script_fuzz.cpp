// Random text as an "--input" script: the parser refuses or takes each
// line, keeps the events in time order, and every event expands into
// window messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<plat::common::InputEvent> events;
  plat::common::ParseInputScript(text, "fuzz", &events);
  int x = 0, y = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i > 0 && events[i - 1].ms > events[i].ms) __builtin_trap();
    plat::common::ExpandInput(events[i], &x, &y);
  }
  return 0;
}
