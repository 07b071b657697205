// The input recorder: keys and mouse buttons into a table of physical keys
// and logical buttons (128..147), the per-frame snapshot that scripts read,
// the 60 ms press window, the click filter, the Caps Lock latch and its
// ownership by script call depth, and the menu requests scripts pick up.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vk {

inline constexpr int kInputCodes = 148;
// Logical buttons.
enum : int {
  kBtnTab = 128,
  kBtnShiftTab = 129,
  kBtnConfirm = 130,
  kBtnCancel = 131,
  kBtnUp = 132,
  kBtnDown = 133,
  kBtnRight = 134,
  kBtnLeft = 135,
  kBtnSkip = 136,
  kBtnSpaceAlt = 147,
};
// A press counts for TakePress while it is younger than this.
inline constexpr uint32_t kPressWindowMs = 60;

// Resets the tables, puts the input handler into the window handler chain
// and turns Caps Lock off (start-up).
void InitInput(int32_t screenWidth, int32_t screenHeight);
// The window handler (exposed for tests that feed messages directly).
bool InputHandler(const plat::Msg& msg, intptr_t* result);
// The role mask of a virtual key (bit 0 the key itself, bits 1..8 the
// logical buttons 130..136 and 147).
uint16_t RoleMask(uint32_t vk);
// "ERASEONSPACE": Space feeds 147 instead of 130.
void SetSpaceRole(bool alternative);

// Reads of the snapshot (once per pass).
void TakeInputSnapshot();
bool IsDown(int code);
// The snapshot time of a press of `code` when it is younger than 60 ms,
// else 0; the live press time is cleared either way.
uint32_t TakePress(int code);
// Is there a press younger than 60 ms in the snapshot (not consumed)?
bool PressThisPass(int code);
int TakeLastKey();
bool MouseUsed();
void MousePosition(int32_t* x, int32_t* y);
bool CapsLockState();
void SetClickFilter(int32_t mask);
void BlockInput();
void UnblockInput();
bool InputBlocked();
void WarpCursor(int32_t x, int32_t y);
// Presses (and at once releases) a code as a menu command does.
void PressCode(int code);

// Caps Lock ownership by script call depth.
void ClaimCapsLock(int depth);
void ReleaseCapsLock(int depth);
void SyncCapsLock(bool on);
void CapsLatchOff();

// Menu requests (1 load, 2 load by name, 3 save, 4 save under a name, 98 the
// F12 request, 99 the script config screen).
void PostMenuRequest(int code);
int PendingMenuRequest();  // 0 when none
int TakeMenuRequest();     // and clears it
void SetRequestActive(bool active);
bool RequestActive();

// Installs the input hooks of the run loop (snapshot and input flags of a
// pass, events, buttons, the Caps Lock latch, frame returns).
void InstallInputHooks();

}  // namespace vk
