// Headless windows: a handler and a title, nothing on screen. Title changes
// go to the transcript. Window records are never freed, so a message still
// queued for a destroyed window is simply dropped by dispatch.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "platform/headless/headless_internal.h"

namespace plat {

struct Window {
  WindowProc proc;
  std::string title;
  bool alive;
};

namespace {

std::mutex g_mutex;
// Never torn down: messages may still name a window while the process exits.
std::vector<Window*>& g_windows = *new std::vector<Window*>;
Window* g_first = nullptr;  // input-script target

void Send(Window* w, uint32_t id) {
  if (!w->proc) return;
  bool handled = true;
  w->proc(w, id, 0, 0, &handled);
}

}  // namespace

namespace headless {

Window* FirstWindow() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_first;
}

bool WindowAlive(Window* window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  for (Window* w : g_windows)
    if (w == window) return w->alive;
  return false;
}

WindowProc WindowProcOf(Window* window) {
  std::lock_guard<std::mutex> hold(g_mutex);
  return window->proc;
}

}  // namespace headless

Window* window_create(const WindowParams& params) {
  Window* w = new Window{params.proc, params.title ? params.title : "", true};
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_windows.push_back(w);
    if (!g_first) g_first = w;
  }
  Send(w, M_CREATE);  // sent during creation, as the system does
  return w;
}

void window_destroy(Window* window) {
  if (!headless::WindowAlive(window)) return;
  Send(window, M_DESTROY);
  headless::TimersDrop(window);
  std::lock_guard<std::mutex> hold(g_mutex);
  window->alive = false;
  if (g_first == window) g_first = nullptr;
}

void window_set_title(Window* window, const char* title) {
  if (!window || !title) return;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (window->title == title) return;
    window->title = title;
  }
  transcript("title", title);
}

void window_get_title(Window* window, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!window) return;
  std::lock_guard<std::mutex> hold(g_mutex);
  size_t n = window->title.size();
  if (n > out_size - 1) {
    n = out_size - 1;
    // Never end on the first half of a double-byte character.
    size_t i = 0;
    while (i < n) i += vk::CharLength(window->title.c_str() + i);
    if (i > n) n -= 1;
  }
  memcpy(out, window->title.data(), n);
  out[n] = '\0';
}

void window_to_front(Window*) {}

}  // namespace plat
