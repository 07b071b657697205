// Windows and the message queue.
//
// A plat::Window is the HWND itself, so messages keep their real window and
// numbers, and window handles can travel as plain numbers. The window's
// handler lives in GWLP_USERDATA; the bridge passes every message to it
// unchanged and lets DefWindowProcW act when the handler leaves it.
#include <cstring>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

constexpr wchar_t kClassName[] = L"VASKOR_EXEC_CLASS";
// Caption, system menu, minimise and maximise boxes.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int kSystemChooses = -9999;

HWND Handle(Window* window) {
  return reinterpret_cast<HWND>(window);
}
Window* Wrap(HWND hwnd) {
  return reinterpret_cast<Window*>(hwnd);
}

LRESULT CALLBACK Bridge(HWND hwnd, UINT id, WPARAM wparam, LPARAM lparam) {
  if (id == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto proc = reinterpret_cast<WindowProc>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (proc) {
    // A handler claims a message by setting `handled`; what it leaves
    // unclaimed gets the system's default (WM_NCCREATE must say TRUE, say).
    bool handled = false;
    intptr_t result = proc(Wrap(hwnd), id, wparam, lparam, &handled);
    if (handled) return result;
  }
  return DefWindowProcW(hwnd, id, wparam, lparam);
}

// A resource name for the Load* functions: "#101" and other names are
// passed as text (the system reads "#n" as the number n).
bool ResourceName(const char* name, std::wstring* out) {
  return name && *name && win32::Widen(name, out);
}

bool RegisterWindowClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = Bridge;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kClassName;
  registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

}  // namespace

bool peek(Msg* msg) {
  win32::DeliverDueInput();
  MSG m;
  if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg) *msg = Msg{Wrap(m.hwnd), m.message, m.wParam, m.lParam};
  return true;
}

void dispatch(const Msg& msg) {
  if (!msg.window) return;
  MSG m{};
  m.hwnd = Handle(msg.window);
  m.message = msg.id;
  m.wParam = msg.wparam;
  m.lParam = msg.lparam;
  m.time = static_cast<DWORD>(GetMessageTime());
  DWORD pos = GetMessagePos();
  m.pt.x = static_cast<short>(LOWORD(pos));
  m.pt.y = static_cast<short>(HIWORD(pos));
  // Key messages also yield their character messages, as in any message loop.
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

void post_quit(int code) {
  PostQuitMessage(code);
}

bool post(Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), id, wparam, lparam);
  return PostMessageW(Handle(window), id, wparam, lparam);
}

Window* window_create(const WindowParams& params) {
  if (!RegisterWindowClass()) return nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring title = win32::WidenLossy(params.title);
  std::wstring menu_name, icon_name;
  HMENU menu = ResourceName(params.menu_resource, &menu_name)
                   ? LoadMenuW(instance, menu_name.c_str())
                   : nullptr;
  RECT frame{0, 0, params.client_width, params.client_height};
  AdjustWindowRectEx(&frame, kWindowStyle, menu != nullptr, 0);
  bool system_chooses = params.x == kSystemChooses || params.y == kSystemChooses;
  int x = system_chooses ? CW_USEDEFAULT : params.x;
  int y = system_chooses ? CW_USEDEFAULT : params.y;
  HWND hwnd = CreateWindowExW(0, kClassName, title.c_str(), kWindowStyle, x, y,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, menu,
                              instance, reinterpret_cast<void*>(params.proc));
  if (!hwnd) {
    if (menu) DestroyMenu(menu);
    // No display to show a window on (a run without one, headless): a
    // message-only window needs none, and it still gets the queue's
    // messages, timers and the input script, so the game plays on unseen.
    hwnd = CreateWindowExW(0, kClassName, title.c_str(), 0, 0, 0, params.client_width,
                           params.client_height, HWND_MESSAGE, nullptr, instance,
                           reinterpret_cast<void*>(params.proc));
    if (!hwnd) return nullptr;
  }
  if (ResourceName(params.icon_resource, &icon_name)) {
    HICON icon = LoadIconW(instance, icon_name.c_str());
    if (icon) {
      SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  win32::InputWindowCreated(hwnd);
  return Wrap(hwnd);
}

void window_destroy(Window* window) {
  if (!window) return;
  win32::InputWindowDestroyed(Handle(window));
  win32::PresentWindowDestroyed(Handle(window));
  if (IsWindow(Handle(window))) DestroyWindow(Handle(window));
}

namespace {

std::wstring WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return std::wstring();
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
  int got = GetWindowTextW(hwnd, text.data(), length + 1);
  return std::wstring(text.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

}  // namespace

void window_set_title(Window* window, const char* title) {
  if (!window || !title) return;
  std::wstring wide = win32::WidenLossy(title);
  if (WindowText(Handle(window)) == wide) return;
  SetWindowTextW(Handle(window), wide.c_str());
  transcript("title", title);
}

void window_get_title(Window* window, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!window) return;
  std::wstring wide = WindowText(Handle(window));
  std::string title = win32::NarrowLossy(wide.data(), wide.size());
  size_t n = title.size();
  if (n > out_size - 1) {
    n = out_size - 1;
    // Never end on the first half of a double-byte character.
    size_t i = 0;
    while (i < n) i += vk::CharLength(title.c_str() + i);
    if (i > n) n -= 1;
  }
  memcpy(out, title.data(), n);
  out[n] = '\0';
}

void window_to_front(Window* window) {
  if (window) SetForegroundWindow(Handle(window));
}

}  // namespace plat
