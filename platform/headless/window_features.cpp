// Window features of the game shell without a display: a virtual desktop
// (VASKOR_SCREEN="WxHxBITS", default 1024x768x32), window rectangles, menu
// item states, a virtual Caps Lock toggle and display modes. A display
// change succeeds for every mode of the virtual screen's depths 16, 24 and
// 32 unless VASKOR_DISPLAY_CHANGE=fail (a display that cannot switch, as
// under a virtual X server).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

constexpr int32_t kCaption = 19, kMenuBar = 19, kBorder = 3;
constexpr uint32_t kExists = 1, kGreyed = 2, kChecked = 4;

struct WindowState {
  PaintRect outer{0, 0, 0, 0};
  std::map<uint32_t, uint32_t> menu;  // items touched so far; others exist plainly
  bool topmost = false;
};

struct Desktop {
  std::mutex mutex;
  std::map<Window*, WindowState> windows;
  bool caps = false;
  bool cursor_hidden = false;
  int32_t mode_w = 0, mode_h = 0, mode_bits = 0;  // 0: the user's mode
  bool accept_files = false;
  std::map<uintptr_t, std::string> drops;  // code page 932 names
  uintptr_t next_drop = 1;
};

Desktop& D() {
  static Desktop* d = new Desktop;  // never destroyed (exit handlers)
  return *d;
}

void ScreenSize(int32_t* w, int32_t* h, int32_t* bits) {
  *w = 1024;
  *h = 768;
  *bits = 32;
  const char* v = getenv("VASKOR_SCREEN");
  if (v) {
    int a = 0, b = 0, c = 32;
    if (sscanf(v, "%dx%dx%d", &a, &b, &c) >= 2 && a > 0 && b > 0) {
      *w = a;
      *h = b;
      *bits = c;
    }
  }
}

WindowState& StateOf(Window* w) {
  return D().windows[w];
}

// A proposed position while M_WINDOWPOSCHANGING is being sent; records of
// nested sends are chained, innermost first. Only these are ever changed
// through a message's lparam.
struct PosProposal {
  PaintRect outer;
  PosProposal* enclosing;
};
thread_local PosProposal* t_proposals = nullptr;

// Asks the window's handler about a move, as the system does, and returns
// the rectangle it settled on. Sent without the desktop lock: the handler
// may query the window.
PaintRect AskBeforeMove(Window* window, const PaintRect& outer) {
  if (!headless::WindowAlive(window)) return outer;
  WindowProc proc = headless::WindowProcOf(window);
  if (!proc) return outer;
  PosProposal proposal{outer, t_proposals};
  t_proposals = &proposal;
  bool handled = true;
  proc(window, M_WINDOWPOSCHANGING, 0, reinterpret_cast<intptr_t>(&proposal), &handled);
  t_proposals = proposal.enclosing;
  return proposal.outer;
}

}  // namespace

namespace headless {
void CapsLockFlip() {
  std::lock_guard<std::mutex> hold(D().mutex);
  D().caps = !D().caps;
}
uintptr_t DropRegister(const std::string& utf8_path) {
  std::string cp932;
  if (!ToCp932(utf8_path, &cp932)) return 0;
  std::lock_guard<std::mutex> hold(D().mutex);
  if (!D().accept_files) return 0;
  uintptr_t id = D().next_drop++;
  D().drops[id] = cp932;
  return id;
}
}  // namespace headless

void window_accept_files(Window*, bool on) {
  std::lock_guard<std::mutex> hold(D().mutex);
  D().accept_files = on;
}

bool dropped_file_take(uintptr_t drop, char* out, size_t out_size) {
  std::lock_guard<std::mutex> hold(D().mutex);
  auto it = D().drops.find(drop);
  if (it == D().drops.end() || out_size == 0) return false;
  std::string name = it->second;
  D().drops.erase(it);
  if (name.size() >= out_size) return false;
  memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

void menu_delete(Window* window, uint32_t id) {
  std::lock_guard<std::mutex> hold(D().mutex);
  StateOf(window).menu[id] = 0;
}

void menu_enable(Window* window, uint32_t id, bool enabled) {
  std::lock_guard<std::mutex> hold(D().mutex);
  auto& items = StateOf(window).menu;
  auto it = items.find(id);
  uint32_t flags = it == items.end() ? kExists : it->second;
  if (!(flags & kExists)) return;
  items[id] = enabled ? (flags & ~kGreyed) : (flags | kGreyed);
}

void menu_check(Window* window, uint32_t id, bool checked) {
  std::lock_guard<std::mutex> hold(D().mutex);
  auto& items = StateOf(window).menu;
  auto it = items.find(id);
  uint32_t flags = it == items.end() ? kExists : it->second;
  if (!(flags & kExists)) return;
  items[id] = checked ? (flags | kChecked) : (flags & ~kChecked);
}

void menu_redraw(Window*) {}

uint32_t menu_item_state(Window* window, uint32_t id) {
  std::lock_guard<std::mutex> hold(D().mutex);
  auto& items = StateOf(window).menu;
  auto it = items.find(id);
  return it == items.end() ? kExists : it->second;
}

ScreenInfo screen_info() {
  ScreenInfo s{};
  ScreenSize(&s.width, &s.height, &s.bits);
  std::lock_guard<std::mutex> hold(D().mutex);
  if (D().mode_w > 0) {
    s.width = D().mode_w;
    s.height = D().mode_h;
    s.bits = D().mode_bits;
  }
  s.virtual_width = s.width;
  s.virtual_height = s.height;
  s.work_height = s.height - 30;  // a task bar
  s.caption_height = kCaption;
  return s;
}

PaintRect window_frame_for_client(const PaintRect& client) {
  return PaintRect{client.left - kBorder, client.top - kBorder - kCaption - kMenuBar,
                   client.right + kBorder, client.bottom + kBorder};
}

bool window_rect(Window* window, PaintRect* outer) {
  if (!window || !outer) return false;
  std::lock_guard<std::mutex> hold(D().mutex);
  *outer = StateOf(window).outer;
  return true;
}

bool window_client_size(Window* window, int32_t* width, int32_t* height) {
  if (!window) return false;
  std::lock_guard<std::mutex> hold(D().mutex);
  const PaintRect& r = StateOf(window).outer;
  *width = (r.right - r.left) - 2 * kBorder;
  *height = (r.bottom - r.top) - 2 * kBorder - kCaption - kMenuBar;
  return true;
}

void window_set_rect(Window* window, const PaintRect& outer, bool) {
  if (!window) return;
  PaintRect settled = AskBeforeMove(window, outer);
  std::lock_guard<std::mutex> hold(D().mutex);
  StateOf(window).outer = settled;
}

bool window_pos_force(intptr_t lparam, const PaintRect& outer) {
  for (PosProposal* p = t_proposals; p; p = p->enclosing) {
    if (reinterpret_cast<intptr_t>(p) != lparam) continue;
    p->outer = outer;
    return true;
  }
  return false;
}

void window_set_topmost(Window* window, bool topmost) {
  if (!window) return;
  std::lock_guard<std::mutex> hold(D().mutex);
  StateOf(window).topmost = topmost;
}

bool window_is_foreground(Window*) {
  return true;
}

// The virtual clock has no periodic wake-ups: the service timer is not
// delivered headless (the sound engine keeps its own thread).
void window_start_timer(Window* window, uint32_t id, uint32_t period_ms) {
  if (window) headless::TimerStart(window, id, period_ms);
}
void window_stop_timer(Window* window, uint32_t id) {
  headless::TimerStop(window, id);
}
void window_ime_off(Window*) {}

bool display_mode_supported(int32_t width, int32_t height, int32_t bits, int32_t) {
  const char* v = getenv("VASKOR_DISPLAY_CHANGE");
  if (v && strcmp(v, "fail") == 0) return false;
  int32_t w, h, b;
  ScreenSize(&w, &h, &b);
  return width > 0 && height > 0 && width <= w && height <= h &&
         (bits == 16 || bits == 24 || bits == 32);
}

bool display_change(int32_t width, int32_t height, int32_t bits, int32_t frequency) {
  if (!display_mode_supported(width, height, bits, frequency)) return false;
  std::lock_guard<std::mutex> hold(D().mutex);
  D().mode_w = width;
  D().mode_h = height;
  D().mode_bits = bits;
  return true;
}

bool display_restore() {
  std::lock_guard<std::mutex> hold(D().mutex);
  D().mode_w = D().mode_h = D().mode_bits = 0;
  return true;
}

Window* notice_show(const char*) {
  return nullptr;
}
void notice_close(Window*) {}
void screen_saver_hold(bool) {}

void mouse_capture(Window*, bool) {}
void cursor_clip(Window*, bool) {}
void cursor_warp(Window*, int32_t, int32_t) {}

void cursor_set_hidden(bool hidden) {
  std::lock_guard<std::mutex> hold(D().mutex);
  D().cursor_hidden = hidden;
}

bool caps_lock_on() {
  std::lock_guard<std::mutex> hold(D().mutex);
  return D().caps;
}

// As a simulated key press: the toggle flips and the window gets the key.
void caps_lock_press() {
  headless::CapsLockFlip();
  Window* w = headless::FirstWindow();
  if (!w) return;
  uint32_t down = 1u | (0x3Au << 16);
  post(w, M_KEYDOWN, 0x14, static_cast<intptr_t>(static_cast<int32_t>(down)));
  post(w, M_KEYUP, 0x14,
       static_cast<intptr_t>(static_cast<int32_t>(down | (1u << 30) | (1u << 31))));
}

}  // namespace plat
