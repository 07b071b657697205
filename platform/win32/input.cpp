// The control surface's timed input script on a real window: due events
// are posted to the first window created, as the messages a person's
// input would have produced (platform/common/input_script.h, shared with the
// headless backend). The window sees them through its ordinary queue.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/input_script.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

std::mutex g_mutex;
common::InputQueue g_input;
HWND g_target = nullptr;  // the first window created, while it lives

bool ReadWholeFile(const char* utf8_path, std::string* text) {
  std::wstring path = win32::WidenUtf8(utf8_path);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text->append(buffer, got);
  CloseHandle(file);
  return true;
}

void Post(const common::InputMessage& m) {
  HWND target = g_target && IsWindow(g_target) ? g_target : nullptr;
  intptr_t lparam = m.lparam;
  if (m.screen_point && target) {
    POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(target, &at);
    lparam = MAKELPARAM(at.x, at.y);
  }
  if (target) {
    PostMessageW(target, m.id, m.wparam, lparam);
  } else {
    PostThreadMessageW(GetCurrentThreadId(), m.id, m.wparam, lparam);
  }
}

}  // namespace

namespace win32 {

void InputReset(const char* utf8_path) {
  std::lock_guard<std::mutex> hold(g_mutex);
  common::ClearInputQueue(&g_input);
  if (!utf8_path || !*utf8_path) return;
  std::string text;
  if (!ReadWholeFile(utf8_path, &text)) {
    fprintf(stderr, "--input: cannot read %s\n", utf8_path);
    return;
  }
  std::vector<common::InputEvent> events;
  common::ParseInputScript(text, utf8_path, &events);
  common::AddInputEvents(&g_input, events);
}

void InputWindowCreated(HWND window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (!g_target || !IsWindow(g_target)) g_target = window;
}

void InputWindowDestroyed(HWND window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_target == window) g_target = nullptr;
}

void DeliverDueInput() {
  std::lock_guard<std::mutex> hold(g_mutex);
  uint32_t elapsed = time_ms() - ClockStartMs();
  common::InputEvent e;
  while (common::TakeDueInput(&g_input, elapsed, &e)) {
    if (e.kind == common::InputKind::CapsLock) {
      caps_lock_press();  // the system flips the toggle and sends the key
      continue;
    }
    for (const common::InputMessage& m : common::ExpandInput(e, &g_input.mouse_x, &g_input.mouse_y))
      Post(m);
  }
}

}  // namespace win32
}  // namespace plat
