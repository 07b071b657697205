// The control surface's timed input script ("--input"), the same on every
// backend (header only): one event a line, "MS click X Y", "MS rclick X Y",
// "MS move X Y", "MS wheel up|down", "MS key NAME", "MS menu ID",
// "MS quit"; MS counts from init. Finer events for held buttons and keys:
// "MS down X Y" / "MS up X Y" (left button), "MS rdown X Y" / "MS rup X Y",
// "MS dblclick X Y" (the second press of a double click: down as a double
// click, then up), "MS keydown NAME" / "MS keyup NAME", "MS capslock" (the
// Caps Lock key: the toggle flips), "MS post ID [WPARAM]" (a message that
// another program posts to the window; ID and WPARAM decimal or 0x hex),
// "MS drop PATH" (a file dropped on the window; the backend delivers it). Blank lines and lines
// starting with '#' are ignored. Each event becomes the window messages a real window would receive
// for it, with Win32 numbering and packing; the backend delivers them when the engine clock reaches
// MS.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::common {

enum class InputKind {
  Click,
  RightClick,
  Move,
  Wheel,
  Key,
  Menu,
  Quit,
  Down,
  Up,
  RightDown,
  RightUp,
  DoubleClick,
  KeyDown,
  KeyUp,
  CapsLock,
  Post,
  Drop
};

struct InputEvent {
  uint32_t ms;
  InputKind kind;
  int x, y;               // Click, RightClick, Move (client coordinates)
  int wheel;              // +120 up, -120 down
  uint32_t vk;            // Key: virtual-key code
  uint32_t scan;          // Key: scan code, bit 8 = extended key
  uintptr_t menu;         // Menu: command id; Post: message id
  uintptr_t post_wparam;  // Post
  std::string path;       // Drop: the file, UTF-8 (the rest of the line)
};

// One message of an event; `screen_point` marks a message whose lparam is
// a point that Win32 gives in screen coordinates (the wheel).
struct InputMessage {
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
  bool screen_point;
  bool caps_toggle;  // the Caps Lock toggle flips before this message
};

inline constexpr uint32_t kInputExtendedKey = 0x100;
// A key pressed with Alt held ("ALT+F4"): a system key message.
inline constexpr uint32_t kInputAltKey = 0x200;

namespace input_detail {

struct KeyName {
  const char* name;
  uint32_t vk;
  uint32_t scan;
};

inline constexpr uint32_t kX = kInputExtendedKey;
inline constexpr KeyName kKeys[] = {
    {"RETURN", 0x0D, 0x1C},      {"ENTER", 0x0D, 0x1C},       {"SPACE", 0x20, 0x39},
    {"ESCAPE", 0x1B, 0x01},      {"ESC", 0x1B, 0x01},         {"UP", 0x26, 0x48 | kX},
    {"DOWN", 0x28, 0x50 | kX},   {"LEFT", 0x25, 0x4B | kX},   {"RIGHT", 0x27, 0x4D | kX},
    {"CONTROL", 0x11, 0x1D},     {"CTRL", 0x11, 0x1D},        {"SHIFT", 0x10, 0x2A},
    {"TAB", 0x09, 0x0F},         {"BACK", 0x08, 0x0E},        {"PRIOR", 0x21, 0x49 | kX},
    {"NEXT", 0x22, 0x51 | kX},   {"HOME", 0x24, 0x47 | kX},   {"END", 0x23, 0x4F | kX},
    {"F1", 0x70, 0x3B},          {"F2", 0x71, 0x3C},          {"F3", 0x72, 0x3D},
    {"F4", 0x73, 0x3E},          {"F5", 0x74, 0x3F},          {"F6", 0x75, 0x40},
    {"F7", 0x76, 0x41},          {"F8", 0x77, 0x42},          {"F9", 0x78, 0x43},
    {"F10", 0x79, 0x44},         {"F11", 0x7A, 0x57},         {"F12", 0x7B, 0x58},
    {"INSERT", 0x2D, 0x52 | kX}, {"DELETE", 0x2E, 0x53 | kX}, {"CAPITAL", 0x14, 0x3A},
    {"NUMPAD0", 0x60, 0x52},     {"NUMPAD2", 0x62, 0x50},     {"NUMPAD4", 0x64, 0x4B},
    {"NUMPAD6", 0x66, 0x4D},     {"NUMPAD8", 0x68, 0x48},
};
// Scan codes (set 1) of the letters A..Z and the digits 0..9.
inline constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
inline constexpr uint8_t kDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                           0x06, 0x07, 0x08, 0x09, 0x0A};

inline bool FindKey(std::string name, uint32_t* vk, uint32_t* scan) {
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (name.rfind("ALT+", 0) == 0 && name.size() > 4) {
    if (!FindKey(name.substr(4), vk, scan)) return false;
    *scan |= kInputAltKey;
    return true;
  }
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

inline bool ParseNumber(const std::string& word, long long low, long long high, long long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  long long v = strtoll(word.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

inline std::vector<std::string> Words(const std::string& line) {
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

inline intptr_t PointLparam(int x, int y) {
  uint32_t packed = (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
  return static_cast<intptr_t>(static_cast<int32_t>(packed));
}

}  // namespace input_detail

// Parses one line; returns an empty text on success, else the reason.
inline std::string ParseInputLine(const std::string& line, InputEvent* e) {
  using namespace input_detail;
  std::vector<std::string> w = Words(line);
  long long ms, a, b;
  if (w.size() < 2) return "expected \"MS EVENT ...\"";
  if (!ParseNumber(w[0], 0, 0xFFFFFFFFLL, &ms)) return "the time is not a number of ms";
  *e = InputEvent{static_cast<uint32_t>(ms), InputKind::Quit, 0, 0, 0, 0, 0, 0, 0, std::string()};
  const std::string& what = w[1];
  auto point = [&](InputKind kind) -> std::string {
    if (w.size() != 4 || !ParseNumber(w[2], -32768, 32767, &a) ||
        !ParseNumber(w[3], -32768, 32767, &b)) {
      return what + " needs X Y";
    }
    e->kind = kind;
    e->x = static_cast<int>(a);
    e->y = static_cast<int>(b);
    return "";
  };
  if (what == "click") return point(InputKind::Click);
  if (what == "down") return point(InputKind::Down);
  if (what == "up") return point(InputKind::Up);
  if (what == "rdown") return point(InputKind::RightDown);
  if (what == "rup") return point(InputKind::RightUp);
  if (what == "dblclick") return point(InputKind::DoubleClick);
  if (what == "keydown" || what == "keyup") {
    if (w.size() != 3 || !FindKey(w[2], &e->vk, &e->scan)) return "unknown key name";
    e->kind = what == "keydown" ? InputKind::KeyDown : InputKind::KeyUp;
    return "";
  }
  if (what == "drop") {
    size_t at = line.find("drop");
    std::string rest = line.substr(at + 4);
    size_t first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) return "drop needs a file";
    rest = rest.substr(first);
    while (!rest.empty() && isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
    e->kind = InputKind::Drop;
    e->path = rest;
    return "";
  }
  if (what == "capslock") {
    if (w.size() != 2) return "capslock takes no arguments";
    e->kind = InputKind::CapsLock;
    e->vk = 0x14;
    e->scan = 0x3A;
    return "";
  }
  if (what == "post") {
    auto number = [](const std::string& word, long long* v) {
      if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        char* end = nullptr;
        *v = strtoll(word.c_str() + 2, &end, 16);
        return *end == '\0' && *v >= 0 && *v <= 0xFFFFFFFFLL;
      }
      return ParseNumber(word, 0, 0xFFFFFFFFLL, v);
    };
    if (w.size() < 3 || w.size() > 4 || !number(w[2], &a)) return "post needs ID [WPARAM]";
    b = 0;
    if (w.size() == 4 && !number(w[3], &b)) return "post needs ID [WPARAM]";
    e->kind = InputKind::Post;
    e->menu = static_cast<uintptr_t>(a);
    e->post_wparam = static_cast<uintptr_t>(b);
    return "";
  }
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

// Parses a whole script into events ordered by time (file order among
// equal times). Bad lines are reported on stderr as "SOURCE:LINE: reason"
// and skipped; returns their number.
inline int ParseInputScript(const std::string& text, const char* source,
                            std::vector<InputEvent>* events) {
  int refused = 0, number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w = input_detail::Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    InputEvent e;
    std::string error = ParseInputLine(line, &e);
    if (!error.empty()) {
      fprintf(stderr, "%s:%d: %s: \"%s\" (line skipped)\n", source, number, error.c_str(),
              line.c_str());
      ++refused;
      continue;
    }
    size_t at = events->size();
    while (at > 0 && (*events)[at - 1].ms > e.ms) --at;
    events->insert(events->begin() + static_cast<ptrdiff_t>(at), e);
  }
  return refused;
}

// The events of a script that wait for their time, and the pointer position
// that the wheel is reported at.
struct InputQueue {
  std::vector<InputEvent> events;  // ordered by time, file order among equals
  size_t next = 0;                 // the first event not yet taken
  int mouse_x = 0, mouse_y = 0;
};

inline void ClearInputQueue(InputQueue* queue) {
  *queue = InputQueue{};
}

// Adds events keeping the queue ordered by time (file order among equal
// times, after those already there); events already taken stay taken.
inline void AddInputEvents(InputQueue* queue, const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    size_t at = queue->events.size();
    while (at > queue->next && queue->events[at - 1].ms > e.ms) --at;
    queue->events.insert(queue->events.begin() + static_cast<ptrdiff_t>(at), e);
  }
}

// Takes the next event whose time has come (`elapsed`: ms since init).
inline bool TakeDueInput(InputQueue* queue, uint32_t elapsed, InputEvent* e) {
  if (queue->next >= queue->events.size() || queue->events[queue->next].ms > elapsed) return false;
  *e = queue->events[queue->next++];
  return true;
}

// The messages of one event. *mouse_x, *mouse_y hold the last pointer
// position (the wheel is reported there) and are updated.
inline std::vector<InputMessage> ExpandInput(const InputEvent& e, int* mouse_x, int* mouse_y) {
  using input_detail::PointLparam;
  constexpr uintptr_t kMkLButton = 0x1, kMkRButton = 0x2;
  std::vector<InputMessage> out;
  switch (e.kind) {
    case InputKind::Move:
    case InputKind::Click:
    case InputKind::RightClick:
    case InputKind::Down:
    case InputKind::Up:
    case InputKind::RightDown:
    case InputKind::RightUp:
    case InputKind::DoubleClick: {
      *mouse_x = e.x;
      *mouse_y = e.y;
      intptr_t at = PointLparam(e.x, e.y);
      out.push_back({M_MOUSEMOVE, 0, at, false, false});
      if (e.kind == InputKind::Click || e.kind == InputKind::Down)
        out.push_back({M_LBUTTONDOWN, kMkLButton, at, false, false});
      if (e.kind == InputKind::DoubleClick)
        out.push_back({M_LBUTTONDBLCLK, kMkLButton, at, false, false});
      if (e.kind == InputKind::Click || e.kind == InputKind::Up || e.kind == InputKind::DoubleClick)
        out.push_back({M_LBUTTONUP, 0, at, false, false});
      if (e.kind == InputKind::RightClick || e.kind == InputKind::RightDown)
        out.push_back({M_RBUTTONDOWN, kMkRButton, at, false, false});
      if (e.kind == InputKind::RightClick || e.kind == InputKind::RightUp)
        out.push_back({M_RBUTTONUP, 0, at, false, false});
      break;
    }
    case InputKind::Wheel: {
      uintptr_t wparam = (static_cast<uint32_t>(e.wheel) & 0xFFFF) << 16;
      out.push_back({M_MOUSEWHEEL, wparam, PointLparam(*mouse_x, *mouse_y), true, false});
      break;
    }
    case InputKind::Key:
    case InputKind::KeyDown:
    case InputKind::KeyUp:
    case InputKind::CapsLock: {
      // Repeat count 1, scan code in bits 16-23, extended flag in bit 24;
      // the release also sets the previous-state and transition bits. With
      // Alt held the keys come as system keys with the context bit 29.
      bool alt = (e.scan & kInputAltKey) != 0;
      uint32_t down = 1u | ((e.scan & 0xFF) << 16) |
                      ((e.scan & kInputExtendedKey) ? (1u << 24) : 0) | (alt ? (1u << 29) : 0);
      uint32_t up = down | (1u << 30) | (1u << 31);
      bool caps = e.kind == InputKind::CapsLock;
      if (e.kind != InputKind::KeyUp)
        out.push_back({alt ? M_SYSKEYDOWN : M_KEYDOWN, e.vk,
                       static_cast<intptr_t>(static_cast<int32_t>(down)), false, caps});
      if (e.kind != InputKind::KeyDown)
        out.push_back({alt ? M_SYSKEYUP : M_KEYUP, e.vk,
                       static_cast<intptr_t>(static_cast<int32_t>(up)), false, false});
      break;
    }
    case InputKind::Menu:
      out.push_back({M_COMMAND, e.menu, 0, false, false});
      break;
    case InputKind::Quit:
      out.push_back({M_CLOSE, 0, 0, false, false});
      break;
    case InputKind::Post:
      out.push_back({static_cast<uint32_t>(e.menu), e.post_wparam, 0, false, false});
      break;
    case InputKind::Drop:
      break;  // the backend makes the drop's data itself
  }
  return out;
}

}  // namespace plat::common
