#include "tools/vkc/console_events.h"

namespace vkc {

const char* ConsoleEventSpelling(std::string_view name) {
  for (const ConsoleEvent& e : kConsoleEvents) {
    if (name == e.name) return e.spelling;
  }
  return nullptr;
}

bool IsEventBuiltin(std::string_view builtin, size_t* event_arg) {
  if (builtin == "event_hook" || builtin == "event_hook_first" || builtin == "event_release" ||
      builtin == "do_event") {
    *event_arg = 0;
    return true;
  }
  if (builtin == "do_event_single") {  // thread, event, values...
    *event_arg = 1;
    return true;
  }
  // *event_arg is left untouched when the result is false.
  return false;
}

}  // namespace vkc
