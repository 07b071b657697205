// Display modes.
#include "engine/shell/display_mode.h"

#include <initializer_list>

#include "engine/shell/pump.h"
#include "engine/shell/shell_window.h"

namespace vk {
namespace {

constexpr uint32_t kDisplayChange = 0x007E;
constexpr uint32_t kMenuSelect = 0x011F;
constexpr uint32_t kKillFocus = plat::M_KILLFOCUS;
constexpr uintptr_t kPbtQuerySuspend = 0;

struct DisplayState {
  bool initialised;
  int32_t screenW, screenH, statusH;
  bool fullScreen;
  int32_t fullFreq, fullBits;
  bool topMost;
  plat::PaintRect windowRect, fullRect, menuRect;
  // Rows the menu bar took beyond one line when it wrapped at start-up.
  int32_t menuWrap;
  bool menuShown;
  // How far the slid-in menu moves the window (and the picture) down.
  int32_t menuOffset;
  uint32_t lastToggle;
  bool toggledOnce;
  bool moviePlaying;
  bool switching;
};

DisplayState g;
DisplayHooks g_hooks{};

plat::PaintRect Translate(plat::PaintRect r, int32_t dx, int32_t dy) {
  return plat::PaintRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The outer rectangle for the client area (0, 0, screenW, screenH + statusH),
// with room for the wrapped menu bar.
plat::PaintRect FrameForScreen() {
  plat::PaintRect frame = plat::window_frame_for_client({0, 0, g.screenW, g.screenH + g.statusH});
  frame.top -= g.menuWrap;
  return frame;
}

// Caption and menu bar: the side border is as thick as the top one.
int32_t HeightAboveClient(const plat::PaintRect& frame) {
  int32_t border = (frame.right - frame.left - g.screenW) / 2;
  int32_t above = -frame.top - border;
  return above > 0 ? above : 0;
}

// The window, full-screen and menu rectangles. With the menu slid in, the
// caption and the menu bar show at the top of the screen.
void ComputeRects() {
  plat::Window* w = MainWindow();
  plat::PaintRect frame = FrameForScreen();
  plat::PaintRect now{};
  if (w && plat::window_rect(w, &now)) {
    g.windowRect = Translate(frame, now.left - frame.left, now.top - frame.top);
  } else {
    g.windowRect = frame;
  }
  g.fullRect = frame;
  g.menuOffset = HeightAboveClient(frame);
  g.menuRect = Translate(frame, 0, g.menuOffset);
}

void ReturnToWindowModeAtExit();

void EnsureInitialised() {
  if (g.initialised) return;
  g.initialised = true;
  AddWindowHandler(DisplayHandler);
  static bool exitHandlerRegistered = false;
  if (!exitHandlerRegistered) plat::at_exit(ReturnToWindowModeAtExit);
  exitHandlerRegistered = true;
  ComputeRects();
}

void TellCompositor() {
  if (g_hooks.modeChanged) g_hooks.modeChanged(g.fullScreen);
}

const plat::PaintRect& FullScreenPlace() {
  return g.menuShown ? g.menuRect : g.fullRect;
}

void SetMenuShown(bool shown) {
  g.menuShown = shown;
  plat::window_set_rect(MainWindow(), FullScreenPlace(), true);
  if (g_hooks.menuOffsetChanged) g_hooks.menuOffsetChanged(MenuOffset());
}

// The player's choice first, then the fallbacks of a palette display, then
// the current depth.
bool ChangeDisplay() {
  int32_t w = g.screenW, h = g.screenH;
  if (g.fullFreq != 0 && plat::display_mode_supported(w, h, g.fullBits, g.fullFreq)) {
    if (plat::display_change(w, h, g.fullBits, g.fullFreq)) return true;
  } else if (g.fullBits == 16 || g.fullBits == 24 || g.fullBits == 32) {
    if (plat::display_change(w, h, g.fullBits, 0)) return true;
  }
  int32_t current = plat::screen_info().bits;
  if (current <= 8) {
    for (int32_t bits : {24, 32, 16})
      if (plat::display_change(w, h, bits, 0)) return true;
  }
  return plat::display_change(w, h, current, 0);
}

void EnterFullScreen() {
  plat::Window* win = MainWindow();
  plat::PaintRect now{};
  if (win && plat::window_rect(win, &now)) g.windowRect = now;
  plat::window_ime_off(win);
  if (!ChangeDisplay()) {
    // Every mode failed: window mode, without a message.
    plat::window_set_rect(win, g.windowRect, true);
    plat::window_invalidate(win, nullptr);
    return;
  }
  g.fullScreen = true;
  g.menuShown = false;
  TellCompositor();
  plat::window_set_rect(win, g.fullRect, false);
  plat::window_invalidate(win, nullptr);
  plat::transcript("screen", "full");
}

void LeaveFullScreen() {
  plat::Window* win = MainWindow();
  bool restored = plat::display_restore();
  g.fullScreen = false;
  g.menuShown = false;
  if (restored) {
    plat::window_ime_off(win);
    TellCompositor();
    plat::window_set_rect(win, g.windowRect, true);
  }
  plat::window_invalidate(win, nullptr);
  plat::transcript("screen", "window");
}

// The process ends in full-screen mode (a quit, a fatal error): the display
// goes back to the user's mode. No messages are pumped and the compositor,
// released by now, is not told.
void ReturnToWindowModeAtExit() {
  if (!g.fullScreen) return;
  g.fullScreen = false;
  g.menuShown = false;
  plat::display_restore();
  plat::window_set_rect(MainWindow(), g.windowRect, false);
  plat::transcript("screen", "window");
}

// Sent by the system (or by ourselves) instead of a real maximise.
void SendToggle() {
  SetScreenMode(!g.fullScreen);
}

bool FullScreenOnly(const plat::Msg& msg, intptr_t* result) {
  switch (msg.id) {
    case kKillFocus: {
      uint32_t since = plat::time_ms() - g.lastToggle;
      bool grace = g.toggledOnce && since < kFocusGraceMs;
      if (!g.moviePlaying && !grace && !plat::window_is_foreground(msg.window)) SendToggle();
      return false;
    }
    case kDisplayChange:
      SendToggle();
      return false;
    case plat::M_WINDOWPOSCHANGING:
      // Nothing moves the window off the screen it covers.
      if (!plat::window_pos_force(msg.lparam, FullScreenPlace())) return false;
      *result = 0;
      return true;
    case plat::M_SYSCOMMAND:
      if ((msg.wparam & 0xFFF0) == kScKeyMenu && !g.menuShown) SetMenuShown(true);
      return false;
    case kMenuSelect:
      // HIWORD 0xFFFF with no menu: the menu closed.
      if (((msg.wparam >> 16) & 0xFFFF) == 0xFFFF && msg.lparam == 0 && g.menuShown)
        SetMenuShown(false);
      return false;
    case plat::M_POWERBROADCAST:
      if (msg.wparam != kPbtQuerySuspend) return false;
      SendToggle();
      for (int i = 0; i < 100 && g.fullScreen; ++i) Pump();
      *result = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

Placement PlaceWindow(int32_t savedX, int32_t savedY, int32_t winStat, int32_t screenW,
                      int32_t screenH, const plat::ScreenInfo& s) {
  Placement p{savedX, savedY, winStat};
  int32_t wideness = s.virtual_width > s.width ? s.virtual_width : s.width;
  int32_t tallness = s.virtual_height > s.height ? s.virtual_height : s.height;
  int64_t x = savedX;
  if (x < int64_t{s.virtual_x} - int64_t{screenW} * 4 / 5 ||
      x > int64_t{s.virtual_x} + wideness - screenW / 5) {
    p.x = p.y = -9999;
    p.winStat = 0;
    return p;
  }
  int32_t lowest = s.virtual_y + tallness - screenH / 3;
  if (p.y > lowest) p.y = lowest;
  if (p.y < s.virtual_y) p.y = s.virtual_y;
  return p;
}

void InitDisplay(int32_t screenW, int32_t screenH, bool development) {
  g.screenW = screenW;
  g.screenH = screenH;
  g.statusH = development ? plat::screen_info().caption_height + 1 : 0;
  g.fullFreq = g.fullBits = 0;
  EnsureInitialised();
}

void SetFullScreenChoice(int32_t freq, int32_t bits) {
  g.fullFreq = freq;
  g.fullBits = bits;
}
void FullScreenChoice(int32_t* freq, int32_t* bits) {
  *freq = g.fullFreq;
  *bits = g.fullBits;
}

void SetScreenMode(bool full) {
  if (!MainWindow() || g.switching) return;
  EnsureInitialised();
  g.switching = true;
  Pump();
  if (full && !g.fullScreen) {
    EnterFullScreen();
  } else if (!full && g.fullScreen) {
    LeaveFullScreen();
  }
  Pump();
  g.switching = false;
}

bool IsFullScreen() {
  return g.fullScreen;
}

void SetTopMost(bool on) {
  g.topMost = on;
  plat::window_set_topmost(MainWindow(), on);
}
bool TopMost() {
  return g.topMost;
}

// A menu bar that wrapped into more lines took the missing height from the
// client area: the window grows by it where the work area has room, and the
// menu offset covers the caption and every line of the menu bar.
void FitWindowToWorkArea() {
  plat::Window* w = MainWindow();
  int32_t cw = 0, ch = 0;
  if (!w || !plat::window_client_size(w, &cw, &ch)) return;
  int32_t wanted = g.screenH + g.statusH;
  int32_t missing = wanted > ch ? wanted - ch : 0;
  g.menuWrap = missing;
  if (missing > 0 && plat::screen_info().work_height > g.screenH) {
    plat::PaintRect r{};
    plat::window_rect(w, &r);
    r.bottom += missing;
    plat::window_set_rect(w, r, true);
  }
  ComputeRects();
}

bool RequestToggle() {
  uint32_t now = plat::time_ms();
  if (g.toggledOnce && now - g.lastToggle < kToggleGapMs) return false;
  g.toggledOnce = true;
  g.lastToggle = now;
  return plat::post(MainWindow(), plat::M_SYSCOMMAND, kScMaximize, 0);
}

void SetMoviePlaying(bool playing) {
  g.moviePlaying = playing;
}

void DisplayCursorAt(int32_t, int32_t y) {
  if (!g.fullScreen) return;
  if (!g.menuShown && y < 4) {
    SetMenuShown(true);
  } else if (g.menuShown && y > 0) {
    SetMenuShown(false);
  }
}

bool MenuShown() {
  return g.menuShown;
}
int32_t MenuOffset() {
  return g.menuShown ? g.menuOffset : 0;
}

bool DisplayHandler(const plat::Msg& msg, intptr_t* result) {
  if (msg.id == plat::M_SYSCOMMAND) {
    uintptr_t command = msg.wparam & 0xFFF0;
    // The maximise box and our own toggle requests switch the mode; the
    // window itself is never maximised.
    if (command == kScMaximize) {
      SendToggle();
      *result = 0;
      return true;
    }
    if (command == kScMinimize && g.fullScreen) SetScreenMode(false);
  }
  if (g.fullScreen) return FullScreenOnly(msg, result);
  return false;
}

void SetDisplayHooks(const DisplayHooks& hooks) {
  g_hooks = hooks;
}

void ResetDisplayForTests() {
  if (g.initialised) RemoveWindowHandler(DisplayHandler);
  g = DisplayState{};
}

}  // namespace vk
