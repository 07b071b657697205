// The exit handler list.
#include "platform/common/exit_handlers.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat::common {
namespace {

// Never destroyed: handlers may be added and run after static destruction
// has begun.
std::mutex g_mutex;
std::vector<void (*)()>& g_handlers = *new std::vector<void (*)()>;
bool g_hooked = false;

}  // namespace

void HookExitHandlers() {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_hooked) return;
  g_hooked = true;
  std::atexit(RunExitHandlers);
}

void AddExitHandler(void (*handler)()) {
  HookExitHandlers();
  std::lock_guard<std::mutex> hold(g_mutex);
  g_handlers.push_back(handler);
}

void RunExitHandlers() {
  for (;;) {
    void (*handler)() = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      if (g_handlers.empty()) return;
      handler = g_handlers.back();
      g_handlers.pop_back();
    }
    handler();
  }
}

}  // namespace plat::common
