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

#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

enum class InputKind { Click, RightClick, Move, Wheel, Key, Menu, Quit };

struct InputEvent {
  uint32_t ms;
  InputKind kind;
  int x, y;        // Click, RightClick, Move
  int wheel;       // +120 up, -120 down
  uint32_t vk;     // Key: virtual-key code
  uint32_t scan;   // Key: scan code, bit 8 = extended key
  uintptr_t menu;  // Menu: command id
};

struct KeyName {
  const char* name;
  uint32_t vk;
  uint32_t scan;
};

constexpr uint32_t kExtended = 0x100;
constexpr uint32_t kMkLButton = 0x1;
constexpr uint32_t kMkRButton = 0x2;

const KeyName kKeys[] = {
    {"RETURN", 0x0D, 0x1C},
    {"ENTER", 0x0D, 0x1C},
    {"SPACE", 0x20, 0x39},
    {"ESCAPE", 0x1B, 0x01},
    {"ESC", 0x1B, 0x01},
    {"UP", 0x26, 0x48 | kExtended},
    {"DOWN", 0x28, 0x50 | kExtended},
    {"LEFT", 0x25, 0x4B | kExtended},
    {"RIGHT", 0x27, 0x4D | kExtended},
    {"CONTROL", 0x11, 0x1D},
    {"CTRL", 0x11, 0x1D},
    {"SHIFT", 0x10, 0x2A},
    {"TAB", 0x09, 0x0F},
    {"BACK", 0x08, 0x0E},
    {"PRIOR", 0x21, 0x49 | kExtended},
    {"NEXT", 0x22, 0x51 | kExtended},
    {"HOME", 0x24, 0x47 | kExtended},
    {"END", 0x23, 0x4F | kExtended},
    {"F1", 0x70, 0x3B},
    {"F2", 0x71, 0x3C},
    {"F3", 0x72, 0x3D},
    {"F4", 0x73, 0x3E},
    {"F5", 0x74, 0x3F},
    {"F6", 0x75, 0x40},
    {"F7", 0x76, 0x41},
    {"F8", 0x77, 0x42},
    {"F9", 0x78, 0x43},
    {"F10", 0x79, 0x44},
    {"F11", 0x7A, 0x57},
    {"F12", 0x7B, 0x58},
};

// Scan codes of the letters A..Z and the digits 0..9 (set 1).
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
const uint8_t kDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// Module state is never destroyed: exit handlers may still use it after
// static destruction has begun.
std::mutex g_mutex;
std::deque<Msg>& g_queue = *new std::deque<Msg>;
std::vector<InputEvent>& g_pending = *new std::vector<InputEvent>;  // sorted by ms, stable
size_t g_next_event = 0;
int g_mouse_x = 0, g_mouse_y = 0;

intptr_t MakeLparam(int low, int high) {
  uint32_t packed = (static_cast<uint32_t>(low) & 0xFFFF) | (static_cast<uint32_t>(high) << 16);
  return static_cast<intptr_t>(static_cast<int32_t>(packed));
}

bool FindKey(std::string name, uint32_t* vk, uint32_t* scan) {
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  for (const KeyName& k : kKeys) {
    if (name == k.name) {
      *vk = k.vk;
      *scan = k.scan;
      return true;
    }
  }
  if (name.size() != 1) return false;
  if (name[0] >= 'A' && name[0] <= 'Z') {
    *vk = static_cast<uint32_t>(name[0]);
    *scan = kLetterScan[name[0] - 'A'];
    return true;
  }
  if (name[0] >= '0' && name[0] <= '9') {
    *vk = static_cast<uint32_t>(name[0]);
    *scan = kDigitScan[name[0] - '0'];
    return true;
  }
  return false;
}

bool ParseNumber(const std::string& word, long long low, long long high, long long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  long long v = strtoll(word.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Parses one line; returns an empty text on success, else the reason.
std::string ParseLine(const std::string& line, InputEvent* e) {
  std::vector<std::string> w = Words(line);
  long long ms, a, b;
  if (w.size() < 2) return "expected \"MS EVENT ...\"";
  if (!ParseNumber(w[0], 0, 0xFFFFFFFFLL, &ms)) return "the time is not a number of ms";
  *e = InputEvent{static_cast<uint32_t>(ms), InputKind::Quit, 0, 0, 0, 0, 0, 0};
  const std::string& what = w[1];
  auto point = [&](InputKind kind) -> std::string {
    if (w.size() != 4 || !ParseNumber(w[2], -32768, 32767, &a) ||
        !ParseNumber(w[3], -32768, 32767, &b))
      return what + " needs X Y";
    e->kind = kind;
    e->x = static_cast<int>(a);
    e->y = static_cast<int>(b);
    return "";
  };
  if (what == "click") return point(InputKind::Click);
  if (what == "rclick") return point(InputKind::RightClick);
  if (what == "move") return point(InputKind::Move);
  if (what == "wheel") {
    if (w.size() != 3 || (w[2] != "up" && w[2] != "down")) return "wheel needs up or down";
    e->kind = InputKind::Wheel;
    e->wheel = w[2] == "up" ? 120 : -120;
    return "";
  }
  if (what == "key") {
    if (w.size() != 3 || !FindKey(w[2], &e->vk, &e->scan)) return "unknown key name";
    e->kind = InputKind::Key;
    return "";
  }
  if (what == "menu") {
    if (w.size() != 3 || !ParseNumber(w[2], 0, 0xFFFF, &a)) return "menu needs an ID 0..65535";
    e->kind = InputKind::Menu;
    e->menu = static_cast<uintptr_t>(a);
    return "";
  }
  if (what == "quit") {
    if (w.size() != 2) return "quit takes no arguments";
    e->kind = InputKind::Quit;
    return "";
  }
  return "unknown event \"" + what + "\"";
}

// Adds events keeping the list ordered by time (file order among equals);
// events already delivered stay delivered.
void AddEvents(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    size_t at = g_pending.size();
    while (at > g_next_event && g_pending[at - 1].ms > e.ms) --at;
    g_pending.insert(g_pending.begin() + static_cast<ptrdiff_t>(at), e);
  }
}

int ParseLines(const std::string& text, const char* source) {
  std::vector<InputEvent> events;
  int refused = 0, number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    InputEvent e;
    std::string error = ParseLine(line, &e);
    if (!error.empty()) {
      fprintf(stderr, "%s:%d: %s: \"%s\" (line skipped)\n", source, number, error.c_str(),
              line.c_str());
      ++refused;
      continue;
    }
    events.push_back(e);
  }
  std::lock_guard<std::mutex> hold(g_mutex);
  AddEvents(events);
  return refused;
}

void Push(Window* w, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  g_queue.push_back(Msg{w, id, wparam, lparam});
}

void Expand(const InputEvent& e) {
  Window* w = headless::FirstWindow();
  switch (e.kind) {
    case InputKind::Move:
    case InputKind::Click:
    case InputKind::RightClick: {
      g_mouse_x = e.x;
      g_mouse_y = e.y;
      intptr_t at = MakeLparam(e.x, e.y);
      Push(w, M_MOUSEMOVE, 0, at);
      if (e.kind == InputKind::Click) {
        Push(w, M_LBUTTONDOWN, kMkLButton, at);
        Push(w, M_LBUTTONUP, 0, at);
      } else if (e.kind == InputKind::RightClick) {
        Push(w, M_RBUTTONDOWN, kMkRButton, at);
        Push(w, M_RBUTTONUP, 0, at);
      }
      break;
    }
    case InputKind::Wheel: {
      uintptr_t wparam = (static_cast<uint32_t>(e.wheel) & 0xFFFF) << 16;
      Push(w, M_MOUSEWHEEL, wparam, MakeLparam(g_mouse_x, g_mouse_y));
      break;
    }
    case InputKind::Key: {
      // Repeat count 1, scan code in bits 16-23, extended flag in bit 24;
      // the release also sets the previous-state and transition bits.
      uint32_t down = 1u | ((e.scan & 0xFF) << 16) | ((e.scan & kExtended) ? (1u << 24) : 0);
      uint32_t up = down | (1u << 30) | (1u << 31);
      Push(w, M_KEYDOWN, e.vk, static_cast<intptr_t>(static_cast<int32_t>(down)));
      Push(w, M_KEYUP, e.vk, static_cast<intptr_t>(static_cast<int32_t>(up)));
      break;
    }
    case InputKind::Menu:
      Push(w, M_COMMAND, e.menu, 0);
      break;
    case InputKind::Quit:
      Push(w, M_CLOSE, 0, 0);
      break;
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
  while (g_next_event < g_pending.size() && g_pending[g_next_event].ms <= elapsed) {
    Expand(g_pending[g_next_event]);
    ++g_next_event;
  }
}

}  // namespace

namespace headless {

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
  g_pending.clear();
  g_next_event = 0;
  g_mouse_x = g_mouse_y = 0;
}

int InjectInput(const char* lines, const char* source) {
  return ParseLines(lines ? lines : "", source ? source : "injected input");
}

}  // namespace headless

bool peek(Msg* msg) {
  std::lock_guard<std::mutex> hold(g_mutex);
  DeliverDueInput();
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
