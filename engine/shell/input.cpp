// The input recorder.
#include "engine/shell/input.h"

#include <cstring>

#include "common/env_file.h"
#include "engine/script/interpreter.h"
#include "engine/script/threads.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/pump.h"
#include "engine/shell/shell_window.h"

namespace vk {
namespace {

constexpr uint32_t kClickFilterGapMs = 350;
constexpr int kClickFilterCount = 4;
enum : uint32_t { kVkShift = 0x10, kVkControl = 0x11, kVkCapital = 0x14, kVkSpace = 0x20 };
enum : uint32_t { kVkTab = 0x09, kVkPrior = 0x21, kVkNext = 0x22 };
constexpr uint32_t kParentNotify = 0x0210;

// Bit k (k >= 1) of a role mask feeds this logical button.
constexpr int kMaskButtons[9] = {0,         kBtnConfirm, kBtnCancel, kBtnUp,      kBtnDown,
                                 kBtnRight, kBtnLeft,    kBtnSkip,   kBtnSpaceAlt};

// Messages write the live tables (down, time, mouseX, mouseY); most queries read the snap copies,
// so a message arriving between two snapshots does not change their answers. Virtual keys and
// logical buttons share one range of codes. A time of 0 means that no press is waiting.
struct InputState {
  uint8_t down[kInputCodes];
  uint32_t time[kInputCodes];
  uint8_t snapDown[kInputCodes];
  uint32_t snapTime[kInputCodes];
  uint16_t masks[kInputCodes];
  int lastKey;
  bool mouseUsed, snapMouseUsed;
  int32_t mouseX, mouseY, snapX, snapY;
  bool snapCaps;
  bool blocked;
  uint32_t filterMask;
  int filterCount;
  uint32_t lastClick;
  bool autoBeforeSkipKey;
  int capsOwner;  // frame depth that claimed Caps Lock, -1 none
  int32_t screenW, screenH;
  int request;
  bool requestActive;
};

InputState g;

void FillMasks() {
  uint16_t* m = g.masks;
  // Bit 0 records a key under its own code and the higher bits add buttons: 0x0005 on key 27 gives
  // code 27 and kBtnCancel. Keys not listed here keep mask 0, so they reach lastKey but RecordKey
  // stores nothing for them.
  std::memset(g.masks, 0, sizeof g.masks);
  const int visible[] = {5, 9, 12, 23, 33, 34, 36, 47, 89, 97, 99, 101, 103, 144, 145};
  for (int vk : visible) m[vk] = 0x0001;
  for (int vk = 48; vk <= 56; ++vk) m[vk] = 0x0001;
  for (int vk = 64; vk <= 87; ++vk) m[vk] = 0x0001;
  for (int vk = 105; vk <= 111; ++vk) m[vk] = 0x0001;
  m[13] = m[32] = m[88] = 0x0003;
  m[27] = m[35] = m[45] = m[46] = m[90] = m[96] = 0x0005;
  m[16] = m[17] = m[20] = 0x0081;
  m[38] = m[104] = 0x0009;
  m[40] = m[98] = 0x0011;
  m[39] = m[100] = 0x0021;
  m[37] = m[102] = 0x0041;
}

uint32_t Now() {
  return EngineClock();
}

int FilterBit(int code) {
  return code == kBtnConfirm ? 1 : (code == kBtnCancel ? 2 : 4);
}

// The click filter; false when the press is dropped.
bool PassClickFilter(int code) {
  uint32_t now = Now();
  bool dropped = false;
  // After SetClickFilter(1), confirm presses that each come less than 350 ms after the last click
  // are dropped four times; the fourth clears the mask and the fifth gets through. One filtered
  // press after a longer gap ends the filter at once. Dropped presses move lastClick too, so the
  // gap runs from the latest attempt.
  if (g.filterMask & static_cast<uint32_t>(FilterBit(code))) {
    if (now - g.lastClick < kClickFilterGapMs) {
      dropped = true;
      if (--g.filterCount <= 0) g.filterMask = 0;
    } else {
      g.filterMask = 0;
    }
  }
  g.lastClick = now;
  return !dropped;
}

void Release(int code) {
  if (code >= 0 && code < kInputCodes) g.down[code] = 0;
}

void Press(int code) {
  if (code < 0 || code >= kInputCodes) return;
  // Skip mode is set to 0 even when the filter then drops the press; a dropped press leaves down
  // and time as they were.
  if (code == kBtnConfirm || code == kBtnCancel) SetSkipMode(0);
  if (code == kBtnConfirm || code == kBtnCancel || code == kBtnSkip) {
    if (!PassClickFilter(code)) return;
  }
  g.down[code] = 1;
  g.time[code] = Now();
}

// A key and the logical buttons its mask names.
void RecordKey(uint32_t vk, bool press) {
  uint16_t mask = g.masks[vk];
  for (int bit = 0; bit < 9; ++bit) {
    if (!(mask & (1u << bit))) continue;
    int code = bit == 0 ? static_cast<int>(vk) : kMaskButtons[bit];
    if (press) {
      Press(code);
    } else {
      Release(code);
    }
  }
}

void SkipKeyDown(uint32_t vk) {
  g.autoBeforeSkipKey = Skip().autoMode;
  if (vk == kVkShift) {
    SetSkipMode(2);
  } else {
    SetSkipMode(EnvInt("CTRLKEYDEF", 0) != 0 ? 1 : 4);
  }
}

void KeyDown(uint32_t vk) {
  if (vk >= kInputCodes) return;
  g.lastKey = static_cast<int>(vk);
  if (vk != kVkShift && vk != kVkControl && vk != kVkSpace) g.mouseUsed = false;
  if (vk == kVkTab) {
    if (g.down[kVkShift]) {
      Press(kBtnShiftTab);
      Press(kBtnRight);
    } else {
      Press(kBtnTab);
      Press(kBtnLeft);
    }
  }
  RecordKey(vk, true);
  if (vk == kVkShift || vk == kVkControl) SkipKeyDown(vk);
}

void KeyUp(uint32_t vk) {
  if (vk >= kInputCodes) return;
  if (vk == kVkTab) {
    // Both pairs are let go, since Shift may have changed between the press of Tab and its
    // release.
    Release(kBtnTab);
    Release(kBtnLeft);
    Release(kBtnShiftTab);
    Release(kBtnRight);
  }
  RecordKey(vk, false);
  if (vk == kVkShift || vk == kVkControl) SetSkipMode(g.autoBeforeSkipKey ? 3 : 0);
}

void ReleaseAllKeys() {
  // Key releases go elsewhere while the window lacks focus, so a held key would otherwise stay
  // down. The time stamps remain, so a press made just before can still be taken.
  std::memset(g.down, 0, sizeof g.down);
}

// After a mouse move or a button message: the position inside the game
// screen, else the buttons let go.
void MouseAt(intptr_t lparam) {
  // Each half is signed: 0xFFFF becomes -1, a point left of or above the client area, and fails
  // the range test below.
  int32_t x = static_cast<int16_t>(lparam & 0xFFFF);
  int32_t y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
  g.mouseUsed = true;
  if (x >= 0 && x < g.screenW && y >= 0 && y < g.screenH) {
    g.mouseX = x;
    g.mouseY = y;
    DisplayCursorAt(x, y);
  } else {
    Release(kBtnConfirm);
    Release(kBtnCancel);
    Release(kBtnSkip);
  }
}

int ButtonOf(uint32_t id) {
  switch (id) {
    case plat::M_LBUTTONDOWN:
    case plat::M_LBUTTONDBLCLK:
    case plat::M_LBUTTONUP:
      return kBtnConfirm;
    case plat::M_RBUTTONDOWN:
    case plat::M_RBUTTONDBLCLK:
    case plat::M_RBUTTONUP:
      return kBtnCancel;
    case plat::M_MBUTTONDOWN:
    case 0x0209:  // middle double click
    case plat::M_MBUTTONUP:
      return kBtnSkip;
    default:
      return -1;
  }
}

bool IsButtonDown(uint32_t id) {
  return id == plat::M_LBUTTONDOWN || id == plat::M_LBUTTONDBLCLK || id == plat::M_RBUTTONDOWN ||
         id == plat::M_RBUTTONDBLCLK || id == plat::M_MBUTTONDOWN || id == 0x0209;
}

void ParentNotify(uintptr_t wparam) {
  // The low word names the button message a child window got. The release would go to the child as
  // well, so the button is let go at once and only its time stamp remains.
  int code = ButtonOf(static_cast<uint32_t>(wparam & 0xFFFF));
  if (code < 0 || !IsButtonDown(static_cast<uint32_t>(wparam & 0xFFFF))) return;
  Press(code);
  Release(code);
}

// --- run-loop hooks

void TakeInputHook(InputPass* out) {
  // The snapshot must come first, as TakePress reads it. These three presses are used up here;
  // other codes wait for EventThisPass and DiscardEvent.
  TakeInputSnapshot();
  out->confirm = TakePress(kBtnConfirm) != 0;
  out->cancel = TakePress(kBtnCancel) != 0;
  out->key136 = TakePress(kBtnSkip) != 0;
}

bool EventThisPass(int code) {
  return PressThisPass(code);
}
void DiscardEvent(int code) {
  TakePress(code);
}
bool ButtonHeld(int code) {
  return IsDown(code);
}
bool CapsLatch() {
  return CapsLockState();
}
void FrameGone(ScriptThread*, int depth) {
  ReleaseCapsLock(depth);
}

}  // namespace

void InitInput(int32_t screenWidth, int32_t screenHeight) {
  std::memset(&g, 0, sizeof g);
  // Left at 0 by the memset, this would mean that the frame at depth 0 owns Caps Lock.
  g.capsOwner = -1;
  g.screenW = screenWidth;
  g.screenH = screenHeight;
  FillMasks();
  AddWindowHandler(InputHandler);
  if (plat::caps_lock_on()) plat::caps_lock_press();
}

uint16_t RoleMask(uint32_t vk) {
  return vk < kInputCodes ? g.masks[vk] : 0;
}

void SetSpaceRole(bool alternative) {
  g.masks[kVkSpace] = alternative ? 0x0101 : 0x0003;
}

bool InputHandler(const plat::Msg& msg, intptr_t*) {
  switch (msg.id) {
    case plat::M_KEYDOWN:
      KeyDown(static_cast<uint32_t>(msg.wparam));
      break;
    case plat::M_KEYUP:
      KeyUp(static_cast<uint32_t>(msg.wparam));
      break;
    case plat::M_MOUSEMOVE:
      MouseAt(msg.lparam);
      break;
    case plat::M_MOUSEWHEEL: {
      // The high word is signed: 0xFF88 is -120 and counts as kVkNext. A wheel has no release, so
      // only the time is stamped and the turn does not show as a held key.
      int16_t delta = static_cast<int16_t>((msg.wparam >> 16) & 0xFFFF);
      int code = delta > 0 ? static_cast<int>(kVkPrior) : static_cast<int>(kVkNext);
      g.time[code] = Now();
      break;
    }
    case kParentNotify:
      ParentNotify(msg.wparam);
      break;
    case plat::M_SETFOCUS:
    case plat::M_KILLFOCUS:
      ReleaseAllKeys();
      break;
    default: {
      int code = ButtonOf(msg.id);
      if (code < 0) break;
      if (IsButtonDown(msg.id)) {
        plat::mouse_capture(msg.window, true);
        Press(code);
      } else {
        plat::mouse_capture(msg.window, false);
        Release(code);
      }
      MouseAt(msg.lparam);
      break;
    }
  }
  return false;  // the recorder only watches
}

void TakeInputSnapshot() {
  // Only the copies are emptied. Messages still update the live tables, so a key held through the
  // block shows as down in the first snapshot after it.
  if (g.blocked) {
    std::memset(g.snapDown, 0, sizeof g.snapDown);
    std::memset(g.snapTime, 0, sizeof g.snapTime);
    g.snapCaps = false;
    return;
  }
  std::memcpy(g.snapDown, g.down, sizeof g.down);
  std::memcpy(g.snapTime, g.time, sizeof g.time);
  g.snapX = g.mouseX;
  g.snapY = g.mouseY;
  g.snapMouseUsed = g.mouseUsed;
  g.snapCaps = plat::caps_lock_on();
}

bool IsDown(int code) {
  return code >= 0 && code < kInputCodes && g.snapDown[code] != 0;
}

bool PressThisPass(int code) {
  if (code < 0 || code >= kInputCodes) return false;
  uint32_t t = g.snapTime[code];
  // Age is measured at the call, not at the snapshot, so a press can expire within a pass.
  return t != 0 && Now() - t < kPressWindowMs;
}

uint32_t TakePress(int code) {
  if (code < 0 || code >= kInputCodes) return 0;
  bool young = PressThisPass(code);
  uint32_t t = g.snapTime[code];
  // Were the live stamp kept, the next snapshot would bring the same press back. A press too old
  // to count is cleared as well and gives 0.
  g.time[code] = 0;
  g.snapTime[code] = 0;  // taken: a second reader in the same pass gets none
  return young ? t : 0;
}

int TakeLastKey() {
  int k = g.blocked ? 0 : g.lastKey;
  g.lastKey = 0;
  return k;
}

bool MouseUsed() {
  return !g.blocked && g.snapMouseUsed;
}

void MousePosition(int32_t* x, int32_t* y) {
  *x = g.blocked ? 0 : g.snapX;
  *y = g.blocked ? 0 : g.snapY;
}

bool CapsLockState() {
  return g.snapCaps;
}

void SetClickFilter(int32_t mask) {
  g.filterMask = static_cast<uint32_t>(mask) & 7u;
  g.filterCount = kClickFilterCount;
}

void BlockInput() {
  g.blocked = true;
}
void UnblockInput() {
  g.blocked = false;
}
bool InputBlocked() {
  return g.blocked;
}

void WarpCursor(int32_t x, int32_t y) {
  // Both copies change, so MousePosition gives the new point at once, before a mouse message or a
  // new snapshot.
  g.mouseX = g.snapX = x;
  g.mouseY = g.snapY = y;
  plat::cursor_warp(MainWindow(), x, y);
}

void PressCode(int code) {
  // Passes the click filter like a real press. Release keeps the time stamp, so the code reads as
  // pressed but not held.
  Press(code);
  Release(code);
}

void ClaimCapsLock(int depth) {
  // The first claim holds: other frames are ignored until the owner's depth is released, directly
  // or through FrameGone.
  if (g.capsOwner < 0) g.capsOwner = depth;
}

void ReleaseCapsLock(int depth) {
  if (g.capsOwner == depth) g.capsOwner = -1;
}

void SyncCapsLock(bool on) {
  // A claimed Caps Lock is left as the owning frame has it.
  if (g.capsOwner >= 0) return;
  if (plat::caps_lock_on() != on) plat::caps_lock_press();
}

void CapsLatchOff() {
  if (plat::caps_lock_on()) plat::caps_lock_press();
  g.snapCaps = false;
}

void PostMenuRequest(int code) {
  // A new request replaces one not yet taken, but is dropped while a request is active. 0 means
  // none.
  if (!g.requestActive) g.request = code;
}
int PendingMenuRequest() {
  return g.request;
}
int TakeMenuRequest() {
  int r = g.request;
  g.request = 0;
  return r;
}
void SetRequestActive(bool active) {
  g.requestActive = active;
}
bool RequestActive() {
  return g.requestActive;
}

void InstallInputHooks() {
  // Starts from the hooks already set, so those not replaced here survive.
  RunLoopHooks h = Hooks();
  h.takeInput = TakeInputHook;
  h.eventThisPass = EventThisPass;
  h.discardEvent = DiscardEvent;
  h.buttonHeld = ButtonHeld;
  h.capsLatch = CapsLatch;
  h.capsLatchOff = CapsLatchOff;
  h.frameGone = FrameGone;
  SetRunLoopHooks(h);
}

}  // namespace vk
