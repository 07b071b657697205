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
  bool menuShown;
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

void ComputeRects() {
  plat::Window* w = MainWindow();
  plat::PaintRect client{0, 0, g.screenW, g.screenH + g.statusH};
  plat::PaintRect frame = plat::window_frame_for_client(client);
  plat::PaintRect now{};
  if (w && plat::window_rect(w, &now)) {
    g.windowRect = Translate(frame, now.left - frame.left, now.top - frame.top);
  } else {
    g.windowRect = frame;
  }
  g.fullRect = frame;
  // The menu bar shows at the top of the screen: the caption (and the top
  // border) stay above it.
  plat::ScreenInfo s = plat::screen_info();
  int32_t aboveClient = -frame.top;
  int32_t aboveMenu = s.caption_height + (frame.right - frame.left - client.right) / 2;
  int32_t shift = aboveClient - aboveMenu;
  if (shift < 0) shift = 0;
  g.menuRect = Translate(frame, 0, shift);
}

void EnsureInitialised() {
  if (g.initialised) return;
  g.initialised = true;
  AddWindowHandler(DisplayHandler);
  ComputeRects();
}

void TellCompositor() {
  if (g_hooks.modeChanged) g_hooks.modeChanged(g.fullScreen);
}

void SetMenuShown(bool shown) {
  g.menuShown = shown;
  g.menuOffset = 0;
  if (shown) {
    g.menuOffset = g.menuRect.top - g.fullRect.top;
  }
  plat::window_set_rect(MainWindow(), shown ? g.menuRect : g.fullRect, true);
  if (g_hooks.menuOffsetChanged) g_hooks.menuOffsetChanged(g.menuOffset);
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
  g.menuOffset = 0;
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
  g.menuOffset = 0;
  if (restored) {
    plat::window_ime_off(win);
    TellCompositor();
    plat::window_set_rect(win, g.windowRect, true);
  }
  plat::window_invalidate(win, nullptr);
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

void FitWindowToWorkArea() {
  plat::Window* w = MainWindow();
  int32_t cw = 0, ch = 0;
  if (!w || !plat::window_client_size(w, &cw, &ch)) return;
  plat::ScreenInfo s = plat::screen_info();
  int32_t wanted = g.screenH + g.statusH;
  if (s.work_height > g.screenH && ch < wanted) {
    plat::PaintRect r{};
    plat::window_rect(w, &r);
    r.bottom += wanted - ch;
    plat::window_set_rect(w, r, true);
    ComputeRects();
  }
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
  return g.menuOffset;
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
