// The message queue and the timed input script.
//
// One process-wide queue. Input-script events become, at peek time, the
// Win32 messages a real window would have received for them, with Win32
// numbering and packing, addressed to the first window created (nullptr
// before there is one).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/input_script.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

using common::InputEvent;
using common::InputMessage;

// Module state is never destroyed: exit handlers may still use it after
// static destruction has begun.
std::mutex g_mutex;
std::deque<Msg>& g_queue = *new std::deque<Msg>;
common::InputQueue& g_input = *new common::InputQueue;

struct Timer {
  Window* window;
  uint32_t id;
  uint32_t period_ms;
  uint32_t next_ms;
};
std::vector<Timer>& g_timers = *new std::vector<Timer>;

int ParseLines(const std::string& text, const char* source) {
  std::vector<InputEvent> events;
  int refused = common::ParseInputScript(text, source, &events);
  std::lock_guard<std::mutex> hold(g_mutex);
  common::AddInputEvents(&g_input, events);
  return refused;
}

void Push(Window* w, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  g_queue.push_back(Msg{w, id, wparam, lparam});
}

void Expand(const InputEvent& e) {
  Window* w = headless::FirstWindow();
  if (e.kind == common::InputKind::Drop) {
    uintptr_t drop = headless::DropRegister(e.path);
    if (drop != 0) Push(w, M_DROPFILES, drop, 0);
    return;
  }
  for (const InputMessage& m : common::ExpandInput(e, &g_input.mouse_x, &g_input.mouse_y)) {
    if (m.caps_toggle) headless::CapsLockFlip();
    Push(w, m.id, m.wparam, m.lparam);
  }
}

// The character a key types without Shift (Caps Lock off), 0 for none.
uint32_t TypedChar(uintptr_t vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
  switch (vk) {
    case 0x0D:  // RETURN
    case 0x20:  // SPACE
    case 0x1B:  // ESCAPE
    case 0x08:  // BACK
    case 0x09:  // TAB
      return static_cast<uint32_t>(vk);
    default:
      return 0;
  }
}

void DeliverDueInput() {
  uint32_t elapsed = time_ms() - headless::ClockStartMs();
  InputEvent e;
  while (common::TakeDueInput(&g_input, elapsed, &e)) Expand(e);
}

// A timer's message when it is due; missed ticks come as one.
void DeliverDueTimer() {
  uint32_t now = time_ms();
  for (Timer& t : g_timers) {
    if (static_cast<int32_t>(now - t.next_ms) < 0) continue;
    t.next_ms = now + t.period_ms;
    Push(t.window, M_TIMER, t.id, 0);
    return;
  }
}

}  // namespace

namespace headless {

void TimerStart(Window* window, uint32_t id, uint32_t period_ms) {
  std::lock_guard<std::mutex> hold(g_mutex);
  uint32_t period = period_ms == 0 ? 1 : period_ms;
  for (Timer& t : g_timers) {
    if (t.window == window && t.id == id) {
      t.period_ms = period;
      t.next_ms = time_ms() + period;
      return;
    }
  }
  g_timers.push_back(Timer{window, id, period, time_ms() + period});
}

void TimerStop(Window* window, uint32_t id) {
  std::lock_guard<std::mutex> hold(g_mutex);
  std::erase_if(g_timers, [&](const Timer& t) { return t.window == window && t.id == id; });
}

void TimersDrop(Window* window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  std::erase_if(g_timers, [&](const Timer& t) { return t.window == window; });
}

void MessagesReset(const char* input_path) {
  MessagesClear();
  if (!input_path || !*input_path) return;
  FILE* f = fopen(input_path, "rb");
  if (!f) {
    fprintf(stderr, "--input: cannot read %s\n", input_path);
    return;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  ParseLines(text, input_path);
}

void MessagesClear() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_queue.clear();
  g_timers.clear();
  common::ClearInputQueue(&g_input);
}

int InjectInput(const char* lines, const char* source) {
  return ParseLines(lines ? lines : "", source ? source : "injected input");
}

}  // namespace headless

bool peek(Msg* msg) {
  std::lock_guard<std::mutex> hold(g_mutex);
  DeliverDueInput();
  if (g_queue.empty()) DeliverDueTimer();
  if (g_queue.empty()) return false;
  *msg = g_queue.front();
  g_queue.pop_front();
  return true;
}

void post_quit(int code) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Push(nullptr, M_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(code)), 0);
}

bool post(Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Push(window, id, wparam, lparam);
  return true;
}

void dispatch(const Msg& msg) {
  if (!msg.window || !headless::WindowAlive(msg.window)) return;
  WindowProc proc = headless::WindowProcOf(msg.window);
  if (!proc) return;
  // As the system's translation step does on dispatch, a key that types a
  // character queues M_CHAR, taken before the input that follows.
  uint32_t typed = msg.id == M_KEYDOWN ? TypedChar(msg.wparam) : 0;
  if (typed) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_queue.push_front(Msg{msg.window, M_CHAR, typed, msg.lparam});
  }
  bool handled = true;
  proc(msg.window, msg.id, msg.wparam, msg.lparam, &handled);
  if (handled) return;
  // The system's defaults: an unhandled close destroys the window, the
  // system menu's Close asks the window to close.
  constexpr uintptr_t kScClose = 0xF060;
  if (msg.id == M_CLOSE) window_destroy(msg.window);
  if (msg.id == M_SYSCOMMAND && (msg.wparam & 0xFFF0) == kScClose)
    dispatch(Msg{msg.window, M_CLOSE, 0, 0});
}

}  // namespace plat
