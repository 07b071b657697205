// Window mode and full-screen mode: the display switch, the toggle rules
// (at most one request every 1500 ms; focus loss leaves full screen only
// 8000 ms after the latest request), the hidden menu bar that slides in at
// the top edge, always-on-top, and the start-up placement of the window.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vk {

inline constexpr uint32_t kToggleGapMs = 1500;
inline constexpr uint32_t kFocusGraceMs = 8000;
inline constexpr uintptr_t kScMaximize = 0xF030;
inline constexpr uintptr_t kScMinimize = 0xF020;
inline constexpr uintptr_t kScKeyMenu = 0xF100;
inline constexpr uintptr_t kScScreenSave = 0xF140;

// Where the window goes at start-up.
struct Placement {
  int32_t x, y;  // outer position; -9999: the system chooses
  int32_t winStat;
};
// Steps 2 to 5 of the placement: a saved position far off the virtual
// screen is dropped (and "WinStat" with it), y is clamped into it.
Placement PlaceWindow(int32_t savedX, int32_t savedY, int32_t winStat, int32_t screenW,
                      int32_t screenH, const plat::ScreenInfo& screen);

void InitDisplay(int32_t screenW, int32_t screenH, bool development);
void SetFullScreenChoice(int32_t freq, int32_t bits);
void FullScreenChoice(int32_t* freq, int32_t* bits);
// Switches modes; pumps messages before and after.
void SetScreenMode(bool full);
bool IsFullScreen();
void SetTopMost(bool on);
bool TopMost();
void FitWindowToWorkArea();
// Posts the maximise command, at most once every 1500 ms; false when refused.
bool RequestToggle();
void SetMoviePlaying(bool playing);
// The cursor moved to a client point (menu slide in full-screen mode).
void DisplayCursorAt(int32_t x, int32_t y);
bool MenuShown();
int32_t MenuOffset();
// The display handler of the window's handler chain.
bool DisplayHandler(const plat::Msg& msg, intptr_t* result);

// Optional: the compositor learns of the mode and of the picture's shift.
struct DisplayHooks {
  void (*modeChanged)(bool full);
  void (*menuOffsetChanged)(int32_t offset);
};
void SetDisplayHooks(const DisplayHooks& hooks);

// Tests: back to the state before InitDisplay.
void ResetDisplayForTests();

}  // namespace vk
