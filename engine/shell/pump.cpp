// The message pump and the window handler chain.
#include "engine/shell/pump.h"

#include <cstring>

namespace vk {
namespace {

struct HandlerChain {
  WindowHandler slots[kWindowHandlerSlots];
  int count;
};

HandlerChain g_chain;
int g_modal_depth = 0;
PumpIdleHook g_idle_hook = nullptr;
bool g_in_idle_hook = false;

bool Present(WindowHandler handler) {
  for (int i = 0; i < g_chain.count; ++i)
    if (g_chain.slots[i] == handler) return true;
  return false;
}

}  // namespace

bool AddWindowHandler(WindowHandler handler) {
  if (handler == nullptr || g_chain.count >= kWindowHandlerSlots) return false;
  if (Present(handler)) return true;
  g_chain.slots[g_chain.count++] = handler;
  return true;
}

bool AddWindowHandlerFirst(WindowHandler handler) {
  if (handler == nullptr || g_chain.count >= kWindowHandlerSlots) return false;
  if (Present(handler)) return true;
  std::memmove(&g_chain.slots[1], &g_chain.slots[0], sizeof(WindowHandler) * g_chain.count);
  g_chain.slots[0] = handler;
  g_chain.count++;
  return true;
}

void RemoveWindowHandler(WindowHandler handler) {
  for (int i = 0; i < g_chain.count; ++i) {
    if (g_chain.slots[i] != handler) continue;
    std::memmove(&g_chain.slots[i], &g_chain.slots[i + 1],
                 sizeof(WindowHandler) * (g_chain.count - i - 1));
    g_chain.count--;
    return;
  }
}

void ClearWindowHandlers() {
  g_chain.count = 0;
}

bool DispatchToHandlers(const plat::Msg& msg, intptr_t* result) {
  // The copy keeps the walk stable when a handler changes the chain.
  // Every handler sees every message; the first one that handles it
  // decides the result.
  HandlerChain snapshot = g_chain;
  bool handled = false;
  for (int i = 0; i < snapshot.count; ++i) {
    intptr_t r = 0;
    if (snapshot.slots[i](msg, &r) && !handled) {
      handled = true;
      if (result) *result = r;
    }
  }
  return handled;
}

void SetPumpIdleHook(PumpIdleHook hook) {
  g_idle_hook = hook;
}

void Pump() {
  plat::Msg msg;
  while (plat::peek(&msg)) {
    if (msg.id == plat::M_QUIT) plat::exit_process(static_cast<int>(msg.wparam));
    plat::dispatch(msg);
  }
  // The hook may itself show a box (which pumps): never re-enter it.
  if (g_idle_hook && !g_in_idle_hook) {
    g_in_idle_hook = true;
    g_idle_hook();
    g_in_idle_hook = false;
  }
}

int ModalDepth() {
  return g_modal_depth;
}
void ModalEnter() {
  ++g_modal_depth;
}
void ModalLeave() {
  if (g_modal_depth > 0) --g_modal_depth;
}

}  // namespace vk
