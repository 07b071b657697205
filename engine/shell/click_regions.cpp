// Click regions, the mouse hook and the cursor.
#include "engine/shell/click_regions.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/checked_alloc.h"
#include "engine/script/builtin.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/objects.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/shell/input.h"
#include "engine/shell/pump.h"
#include "engine/shell/shell_window.h"

namespace vk {
namespace {

// Frame words of the click-region state.
enum RegionWord {
  // These index the region array of a script frame. The first four slots hold function keys, the
  // last two hold region serials, and 0 means "none" in either use.
  kOutsideClick = 0,
  kRightClick,
  kKeyPress,
  kScrollHandler,
  kCurrent,
  kRemembered
};

struct Region {
  uint32_t serial;  // per thread, never reused; frames name regions by it
  int32_t id;
  int32_t x, y, w, h;
  uint32_t onEnter, onLeave, onClick;
  // The key code that selects this region from the keyboard; 0 keeps it out of keyboard
  // navigation.
  uint32_t key;
  int32_t state;  // 0 idle, 1 entered, 2 clicked
  // Frame index of the frame that added the region. Click and Enter skip the region when the
  // checking frame is deeper: one added at index 3 reacts to checks at 3 or less, not at 4.
  int32_t depth;
  // Set when a key picks the region, so that later checks without a new key go on with it while
  // the pointer stays inside.
  bool selected;
  Region* next;
};

struct RegionList {
  Region* head;
  uint32_t nextSerial;
};

// With create false the result can be null for a thread that has had no region yet, so callers
// have to test it.
RegionList* ListOf(ScriptThread* t, bool create) {
  if (!t->regions && create) {
    auto* list = static_cast<RegionList*>(CheckedAlloc(sizeof(RegionList)));
    list->head = nullptr;
    list->nextSerial = 1;
    t->regions = list;
  }
  return static_cast<RegionList*>(t->regions);
}

Region* FindSerial(ScriptThread* t, uint32_t serial) {
  RegionList* list = ListOf(t, false);
  // Serial 0 is the empty mark of the frame words and is never given to a region. A serial whose
  // region was freed simply finds nothing, which is why frames can keep old ones.
  if (!list || serial == 0) return nullptr;
  for (Region* r = list->head; r; r = r->next)
    if (r->serial == serial) return r;
  return nullptr;
}

Region* First(ScriptThread* t) {
  RegionList* list = ListOf(t, false);
  return list ? list->head : nullptr;
}

bool Contains(const Region& r, int32_t px, int32_t py) {
  // The right and bottom edges are outside: x 10 with w 20 covers 10 to 29. A region with zero
  // width or height contains no point.
  return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

void Centre(const Region& r, int32_t* x, int32_t* y) {
  *x = r.x + r.w / 2;
  *y = r.y + r.h / 2;
}

// Stack-managing built-ins replace their arguments by the result 0, or drop
// them all when the call discards its result.
void ClearArguments(BuiltinCall& call) {
  ScriptThread* t = call.thread;
  Frame& f = CurrentFrame(t);
  // Values are released from the top down before the top is lowered, since slots above it no
  // longer belong to the frame.
  for (uint32_t i = f.top; i > call.first; --i) ReleaseValue(t->stack[i - 1]);
  f.top = call.first;
  // The result has to be on the stack before a check enters a script function, because the calls
  // that follow push frames above this one. The checks therefore push no result of their own.
  if (!call.discard) PushOnThread(t, MakeInt(0));
}

// Enters a script function from the check with integer arguments (the first
// ends on top); its result is dropped when it returns.
void CallScript(ScriptThread* t, uint32_t key, const int32_t* args, uint32_t n) {
  // A missing handler and an unknown key both end here, before anything is pushed, so no stray
  // arguments are left on the stack.
  if (key == 0) return;
  CodeAddr target = FindFunction(key);
  if (target == kNoCode) return;
  // Pushing from the last argument to the first leaves args[0] on top: for a region the order is
  // h, w, y, x, id.
  for (uint32_t i = n; i > 0; --i) PushOnThread(t, MakeInt(args[i - 1]));
  EnterCall(t, n, true, target);
}

void CallRegion(ScriptThread* t, uint32_t key, const Region& r) {
  int32_t args[5] = {r.id, r.x, r.y, r.w, r.h};
  CallScript(t, key, args, 5);
}

void CallAt(ScriptThread* t, uint32_t key, int32_t x, int32_t y) {
  int32_t args[2] = {x, y};
  CallScript(t, key, args, 2);
}

uint32_t ArgKey(BuiltinCall& call, int k) {
  // Handlers left off the end of a call read as 0, meaning no function.
  return k <= call.argc ? static_cast<uint32_t>(ArgInt(call, k)) : 0;
}

// --- click regions

bool ClickRegionClear(BuiltinCall& call) {
  ScriptThread* t = call.thread;
  // This drops the regions of the whole thread, while the words cleared below belong to the
  // calling frame alone.
  ReleaseThreadRegions(t);
  uint32_t* words = CurrentFrame(t).region;
  words[kOutsideClick] = words[kRightClick] = words[kKeyPress] = 0;
  words[kCurrent] = words[kRemembered] = 0;
  SetSkipMode(0);
  // Input still waiting is taken and thrown away, so that a press made before the clear does not
  // act on the regions added next.
  TakePress(33);
  TakePress(34);
  TakeLastKey();
  ClaimCapsLock(t->frameIndex);
  PushInt(call, 0);
  return true;
}

bool ClickRegionAdd(BuiltinCall& call) {
  ScriptThread* t = call.thread;
  RegionList* list = ListOf(t, true);
  auto* r = static_cast<Region*>(CheckedAlloc(sizeof(Region)));
  // Zeroing gives the new region state 0, no selection and a null next, which the append below
  // relies on to end the list.
  std::memset(r, 0, sizeof *r);
  r->serial = list->nextSerial++;
  // When the 32-bit counter wraps, 0 is skipped because it stands for "no region" in the frame
  // words.
  if (list->nextSerial == 0) list->nextSerial = 1;
  r->id = ArgInt(call, 1);
  r->x = ArgInt(call, 2);
  r->y = ArgInt(call, 3);
  r->w = ArgInt(call, 4);
  r->h = ArgInt(call, 5);
  r->onEnter = ArgKey(call, 6);
  r->onLeave = ArgKey(call, 7);
  r->onClick = ArgKey(call, 8);
  r->key = ArgKey(call, 9);
  r->depth = t->frameIndex;
  // New regions go to the end, and the searches start at the head. Where two regions overlap, the
  // one added first is entered.
  Region** end = &list->head;
  while (*end) end = &(*end)->next;
  *end = r;
  PushInt(call, 0);
  return true;
}

bool ClickRegionHandlers(BuiltinCall& call) {
  uint32_t* words = CurrentFrame(call.thread).region;
  // The four slots are overwritten together, so a call with fewer arguments removes the handlers
  // it leaves out.
  words[kOutsideClick] = ArgKey(call, 1);
  words[kRightClick] = ArgKey(call, 2);
  words[kKeyPress] = ArgKey(call, 3);
  words[kScrollHandler] = ArgKey(call, 4);
  PushInt(call, 0);
  return true;
}

bool IsDirectionKey(int k) {
  return (k >= 0x25 && k <= 0x28) || k == 0x62 || k == 0x64 || k == 0x66 || k == 0x68;
}

enum class Direction { Left, Up, Right, Down };

Direction DirectionOf(int k) {
  switch (k) {
    case 0x25:
    case 0x64:
      return Direction::Left;
    case 0x26:
    case 0x68:
      return Direction::Up;
    case 0x27:
    case 0x66:
      return Direction::Right;
    // The remaining direction codes, 0x28 and 0x62, land here, but so would any other number.
    // Callers must ask IsDirectionKey first.
    default:
      return Direction::Down;
  }
}

int32_t Overlap(int32_t a, int32_t aLen, int32_t b, int32_t bLen) {
  int32_t end = a + aLen < b + bLen ? a + aLen : b + bLen;
  int32_t start = a > b ? a : b;
  // Negative when the spans are apart. Spans 10 to 30 and 20 to 50 give 30 - 20 = 10; spans 0 to
  // 10 and 15 to 25 give 10 - 15 = -5.
  return end - start;
}

// The distance of `c` from `r` in direction `d` under the first rule
// (enough overlap across the direction), or -1.
int64_t FirstRuleDistance(const Region& c, const Region& r, Direction d) {
  bool horizontal = d == Direction::Left || d == Direction::Right;
  int32_t overlap = horizontal ? Overlap(c.y, c.h, r.y, r.h) : Overlap(c.x, c.w, r.x, r.w);
  int32_t rSize = horizontal ? r.h : r.w;
  int32_t cSize = horizontal ? c.h : c.w;
  // The shared span must exceed half of either region's size. With r at y 100 and c at y 110, both
  // 40 high, the overlap is 140 - 110 = 30, more than 20, so c counts as lying in the same row.
  if (!(overlap > rSize / 2 || overlap > cSize / 2)) return -1;
  switch (d) {
    case Direction::Left:
      // Distance runs between left edges (top edges for up and down), not between centres.
      // Widening to 64 bits first keeps the subtraction of two far apart coordinates from
      // overflowing.
      return c.x < r.x ? int64_t{r.x} - c.x : -1;
    case Direction::Right:
      return c.x > r.x ? int64_t{c.x} - r.x : -1;
    case Direction::Up:
      return c.y < r.y ? int64_t{r.y} - c.y : -1;
    default:
      return c.y > r.y ? int64_t{c.y} - r.y : -1;
  }
}

// The looser rule: no overlap is asked for, but the candidate's edge must lie more than 16 pixels
// away in the direction. From x 100 going left, a region at 84 is refused and one at 83 gives 17.
int64_t SecondRuleDistance(const Region& c, const Region& r, Direction d) {
  switch (d) {
    case Direction::Left:
      return c.x < r.x - 16 ? int64_t{r.x} - c.x : -1;
    case Direction::Right:
      return c.x > r.x + 16 ? int64_t{c.x} - r.x : -1;
    case Direction::Up:
      return c.y < r.y - 16 ? int64_t{r.y} - c.y : -1;
    default:
      return c.y > r.y + 16 ? int64_t{c.y} - r.y : -1;
  }
}

Region* Nearest(ScriptThread* t, const Region& current, Direction d) {
  // The second rule gets its turn only when the first finds no region at all, so a well aligned
  // region wins over a nearer one that is off to the side.
  for (int rule = 0; rule < 2; ++rule) {
    Region* best = nullptr;
    int64_t bestDistance = 0;
    for (Region* c = First(t); c; c = c->next) {
      // The comparison is by id, not serial, so other regions that share the current one's id are
      // passed over as well.
      if (c->key == 0 || c->id == current.id) continue;
      int64_t dist =
          rule == 0 ? FirstRuleDistance(*c, current, d) : SecondRuleDistance(*c, current, d);
      if (dist <= 0) continue;  // a distance of 0 never wins
      // The strict comparison lets the region added earlier win a tie.
      if (!best || dist < bestDistance) {
        best = c;
        bestDistance = dist;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

// The two words part ways later: LeaveOrStay clears kCurrent when the mouse leaves, while
// kRemembered stays as the place where keyboard use picks up again.
void MakeCurrent(uint32_t* words, const Region& r) {
  words[kCurrent] = r.serial;
  words[kRemembered] = r.serial;
}

// The new position is also handed back through x and y, so the rest of the same check works with
// the warped pointer and not the one read at its start.
void WarpToCentre(const Region& r, int32_t* x, int32_t* y) {
  Centre(r, x, y);
  WarpCursor(*x, *y);
}

// Steps 3 and 4 of a check: keyboard navigation and selection.
void KeyboardMode(ScriptThread* t, uint32_t* words, int* k, bool* click, int32_t* x, int32_t* y) {
  // k, click, x and y are both read and changed here; the later steps of the check see the changed
  // values.
  Region* current = FindSerial(t, words[kCurrent]);
  if (current) {
    if (IsDirectionKey(*k)) {
      Region* next = Nearest(t, *current, DirectionOf(*k));
      if (next) {
        MakeCurrent(words, *next);
        WarpToCentre(*next, x, y);
      }
    }
  } else {
    // Without a current region the pointer goes to the remembered one, or else to the first that
    // has a key. kCurrent stays empty here; Enter fills it once the pointer is found inside.
    Region* r = FindSerial(t, words[kRemembered]);
    if (!r) {
      for (r = First(t); r && r->key == 0; r = r->next) {
      }
      if (r) words[kRemembered] = r->serial;
    }
    if (r) WarpToCentre(*r, x, y);
  }
  // With no new key, a selected region that still holds the pointer supplies its own key, which
  // feeds the loop below as if it had been pressed again. A selected region the pointer has left
  // loses its selection.
  if (*k == 0) {
    for (Region* r = First(t); r; r = r->next) {
      if (!r->selected) continue;
      if (Contains(*r, *x, *y)) {
        *k = static_cast<int>(r->key);
      } else {
        r->selected = false;
      }
    }
  }
  if (*k == 0) return;
  for (Region* r = First(t); r; r = r->next) {
    if (r->key != static_cast<uint32_t>(*k)) continue;
    MakeCurrent(words, *r);
    WarpToCentre(*r, x, y);
    r->selected = true;
    // A key press thus takes two stages. While the region is idle the key just moves the pointer
    // there and selects it, and Enter can then set state 1. On a later check the selected region
    // repeats its key, finds a state other than 0 and turns it into a click.
    if (r->state != 0) *click = true;
  }
}

bool Scroll(ScriptThread* t, uint32_t handler, int32_t x, int32_t y) {
  // Returning before any TakePress leaves the presses for other readers when no scroll handler is
  // set.
  if (handler == 0) return false;
  int32_t bits = 0;
  if (TakePress(33)) bits |= 1;
  if (TakePress(34)) bits |= 2;
  if (TakePress(kBtnSpaceAlt)) bits |= 4;
  if (TakePress(kBtnUp)) bits |= 8;
  if (TakePress(kBtnDown)) bits |= 16;
  if (bits == 0) return false;
  // Presses found together are merged into one call: the first and the fourth give 1 + 8 = 9.
  int32_t args[3] = {x, y, bits};
  CallScript(t, handler, args, 3);
  return true;
}

bool Click(ScriptThread* t, uint32_t* words, int32_t x, int32_t y) {
  for (Region* r = First(t); r; r = r->next) {
    if (r->depth >= t->frameIndex && r->state == 1) {
      // State 2 keeps this loop from matching the region again until LeaveOrStay has set it back
      // to 0 and Enter has entered it anew.
      r->state = 2;
      CallRegion(t, r->onClick, *r);
      // The click counts as used even when the region has no click function, so the outside-click
      // handler is not called for it.
      return true;
    }
  }
  if (words[kOutsideClick] == 0) return false;
  CallAt(t, words[kOutsideClick], x, y);
  return true;
}

bool LeaveOrStay(ScriptThread* t, uint32_t* words, bool pointer, int32_t x, int32_t y) {
  for (Region* r = First(t); r; r = r->next) {
    if (r->state >= 1 && !Contains(*r, x, y)) {
      // Under keyboard use the word is kept, so the next direction key still starts from the
      // region that was navigated to.
      if (pointer) words[kCurrent] = 0;
      r->state = 0;
      CallRegion(t, r->onLeave, *r);
      return true;
    }
  }
  // A region that is still entered ends the check, so a second one cannot be entered on top of it.
  // Leaving one region and entering the next therefore take two checks.
  for (Region* r = First(t); r; r = r->next)
    if (r->state >= 1) return true;
  return false;
}

void Enter(ScriptThread* t, uint32_t* words, int32_t x, int32_t y) {
  for (Region* r = First(t); r; r = r->next) {
    if (r->depth >= t->frameIndex && Contains(*r, x, y)) {
      MakeCurrent(words, *r);
      r->state = 1;
      CallRegion(t, r->onEnter, *r);
      return;
    }
  }
}

// One check enters at most one script function. The order is scroll, click, right click, key,
// leave, enter, and the first step that acts ends the check.
bool ClickRegionCheck(BuiltinCall& call) {
  ClearArguments(call);
  ScriptThread* t = call.thread;
  // The words of the checking frame: calls made below push frames above it.
  uint32_t* words = CurrentFrame(t).region;
  int32_t x, y;
  MousePosition(&x, &y);
  bool click = t->confirm, right = t->cancel, key = t->key136;
  // The flags are cleared up front, so an event not reached because an earlier step acted is not
  // carried over to the next check.
  t->confirm = t->cancel = t->key136 = false;
  int k = TakeLastKey();
  bool pointer = MouseUsed();
  if (pointer) {
    // Mouse use cancels keyboard selection; otherwise a selected region would go on sending its
    // key after the pointer took over.
    for (Region* r = First(t); r; r = r->next) r->selected = false;
  } else {
    KeyboardMode(t, words, &k, &click, &x, &y);
  }
  if (Scroll(t, words[kScrollHandler], x, y)) return true;
  if (click && Click(t, words, x, y)) return true;
  if (right && words[kRightClick]) {
    CallAt(t, words[kRightClick], x, y);
    return true;
  }
  if (key && words[kKeyPress]) {
    CallAt(t, words[kKeyPress], x, y);
    return true;
  }
  if (LeaveOrStay(t, words, pointer, x, y)) return true;
  Enter(t, words, x, y);
  return true;
}

// --- mouse hook

struct ButtonState {
  int32_t pressX, pressY;
  // In pendingClick, doubleTime and releaseTime a 0 means nothing is waiting; the check zeroes
  // them once it has dealt with them.
  uint32_t pressTime, pressTime2, pendingClick, doubleTime, releaseTime;
  int32_t state;  // 0 none, 1 double-clicked, 2 dragging
  bool held;
};

struct HookBlock {
  int32_t x, y;
  ButtonState button[2];
  bool both;
};

struct MouseHook {
  bool installed;
  uint32_t everyPoll, onMove, onScroll;
  // Per button: press, click, double click, drag start, drag, drag end,
  // drag cancel.
  uint32_t fn[2][7];
  // The window handler writes button events into now, and a check compares it with before, the
  // copy kept from the previous check, to tell a new press or drag from one going on.
  HookBlock now, before;
};

enum ButtonFn { kOnPress, kOnClick, kOnDouble, kOnDragStart, kOnDrag, kOnDragEnd, kOnDragCancel };

// One hook serves the whole program: script threads share its functions and its state.
MouseHook g_hook;
bool g_cursorHidden = false;

uint32_t Stamp() {
  uint32_t now = EngineClock();
  return now ? now : 1;  // 0 means "not set"
}

void ButtonDown(const plat::Msg& msg, int b, bool doubleClick) {
  plat::mouse_capture(msg.window, true);
  plat::cursor_clip(msg.window, true);
  ButtonState& s = g_hook.now.button[b];
  uint32_t now = Stamp();
  s.held = true;
  s.pressTime = s.pressTime2 = now;
  // The 16-bit halves are signed, so a press left of or above the window stays negative: 0xFFF6
  // becomes -10.
  s.pressX = static_cast<int16_t>(msg.lparam & 0xFFFF);
  s.pressY = static_cast<int16_t>((msg.lparam >> 16) & 0xFFFF);
  if (doubleClick) {
    s.doubleTime = now;
    s.state = 1;
  } else {
    // Whether this is a click or a drag is left open here; CheckButton decides by distance and
    // time.
    s.pendingClick = now;
    s.state = 0;
  }
  // Holding both buttons cancels the gesture. With held cleared, the two releases that follow
  // change no button state, and the next check reports the drag cancel.
  if (g_hook.now.button[0].held && g_hook.now.button[1].held) {
    plat::mouse_capture(msg.window, false);
    g_hook.now.button[0].held = g_hook.now.button[1].held = false;
    g_hook.now.both = true;
  }
}

void ButtonUp(const plat::Msg& msg, int b) {
  plat::mouse_capture(msg.window, false);
  plat::cursor_clip(msg.window, false);
  ButtonState& s = g_hook.now.button[b];
  if (!s.held) return;
  s.held = false;
  if (s.state == 1) {
    s.pendingClick = 0;  // no single click after a double click
  } else if (s.state == 2) {
    s.releaseTime = Stamp();
    s.state = 0;
  }
}

void CallHook(ScriptThread* t, uint32_t key, std::initializer_list<int32_t> args) {
  CallScript(t, key, args.begin(), static_cast<uint32_t>(args.size()));
}

void CheckButton(ScriptThread* t, int b, int32_t x, int32_t y) {
  ButtonState& s = g_hook.now.button[b];
  const ButtonState& prev = g_hook.before.button[b];
  const uint32_t* fn = g_hook.fn[b];
  if (s.held && !prev.held) CallHook(t, fn[kOnPress], {x, y});
  if (s.doubleTime) {
    CallHook(t, fn[kOnDouble], {x, y});
    // Dropping pendingClick as well stops the second press from also being reported as a single
    // click.
    s.pressTime = s.pendingClick = s.doubleTime = 0;
  } else if (s.pendingClick) {
    // Up to 8 pixels of drift still count as standing still: a press at x 100 with the pointer at
    // 108 waits, at 109 it is decided at once.
    bool moved = std::abs(x - s.pressX) > 8 || std::abs(y - s.pressY) > 8;
    // A click is held back for more than 250 ms so that a double click can still replace it.
    // Pressed at 1000 and released at 1100, it is reported by the first check at 1251 or later, at
    // the place of the press.
    if (moved || EngineClock() - s.pressTime > 250) {
      if (s.held) {
        s.state = 2;
      } else {
        CallHook(t, fn[kOnClick], {s.pressX, s.pressY});
      }
      s.pendingClick = 0;
    }
  }
  if (s.state == 2) {
    // The previous snapshot tells the first check of a drag from the later ones: start is sent
    // once with the press position, then drag with the current position.
    if (prev.state == 2) {
      CallHook(t, fn[kOnDrag], {x, y});
    } else {
      CallHook(t, fn[kOnDragStart], {s.pressX, s.pressY});
    }
  }
  if (s.releaseTime) {
    CallHook(t, fn[kOnDragEnd], {x, y});
    s.pressTime = s.releaseTime = 0;
    s.state = 0;
  }
}

bool MouseHookCheck(BuiltinCall& call) {
  ClearArguments(call);
  ScriptThread* t = call.thread;
  int32_t x, y;
  MousePosition(&x, &y);
  g_hook.now.x = x;
  g_hook.now.y = y;
  if (g_hook.onScroll) {
    int32_t bits = 0;
    if (TakePress(33)) bits |= 1;
    if (TakePress(34)) bits |= 2;
    if (TakePress(kBtnSpaceAlt)) bits |= 4;
    if (bits) CallHook(t, g_hook.onScroll, {x, y, bits});
  }
  if (g_hook.now.both) {
    for (int b = 0; b < 2; ++b) {
      const ButtonState& prev = g_hook.before.button[b];
      if (prev.state == 2) CallHook(t, g_hook.fn[b][kOnDragCancel], {prev.pressX, prev.pressY});
    }
    // Clearing both snapshots together, with equal positions, keeps this reset from looking like a
    // press, a release or a move in the comparisons below.
    std::memset(&g_hook.now, 0, sizeof g_hook.now);
    std::memset(&g_hook.before, 0, sizeof g_hook.before);
    g_hook.now.x = g_hook.before.x = x;
    g_hook.now.y = g_hook.before.y = y;
  } else {
    CheckButton(t, 0, x, y);
    CheckButton(t, 1, x, y);
  }
  int32_t left = g_hook.now.button[0].held ? 1 : 0;
  int32_t right = g_hook.now.button[1].held ? 1 : 0;
  if (x != g_hook.before.x || y != g_hook.before.y) CallHook(t, g_hook.onMove, {x, y, left, right});
  CallHook(t, g_hook.everyPoll, {x, y, left, right});
  // Has to come last, since the comparisons above need the snapshot of the previous check.
  g_hook.before = g_hook.now;
  return true;
}

bool MouseHookSet(BuiltinCall& call) {
  g_hook.everyPoll = ArgKey(call, 1);
  g_hook.onMove = ArgKey(call, 2);
  g_hook.onScroll = ArgKey(call, 3);
  // Just the snapshots are cleared; the button functions in fn are kept, so they may be set before
  // or after this call.
  std::memset(&g_hook.now, 0, sizeof g_hook.now);
  std::memset(&g_hook.before, 0, sizeof g_hook.before);
  int32_t x, y;
  MousePosition(&x, &y);
  g_hook.now.x = x;
  g_hook.now.y = y;
  g_hook.before.x = x - 999;  // the first check reports a move
  g_hook.before.y = y - 999;
  g_hook.installed = true;
  AddWindowHandler(MouseHookHandler);
  PushInt(call, 0);
  return true;
}

bool MouseHookRelease(BuiltinCall& call) {
  RemoveWindowHandler(MouseHookHandler);
  g_hook.installed = false;
  // A button may still be down, and with the handler gone no release would end the capture and the
  // clipping.
  plat::mouse_capture(MainWindow(), false);
  plat::cursor_clip(MainWindow(), false);
  PushInt(call, 0);
  return true;
}

void SetButtonFunctions(BuiltinCall& call, int b) {
  for (int i = 0; i < 7; ++i) g_hook.fn[b][i] = ArgKey(call, i + 1);
  PushInt(call, 0);
}

bool MouseHookLeft(BuiltinCall& call) {
  SetButtonFunctions(call, 0);
  return true;
}
bool MouseHookRight(BuiltinCall& call) {
  SetButtonFunctions(call, 1);
  return true;
}
bool MouseHookNop(BuiltinCall& call) {
  PushInt(call, 0);
  return true;
}

// --- cursor and pointer reads

void HideCursor() {
  // The flag keeps hide and show calls to the platform in pairs, however often a script asks for
  // the same state.
  if (g_cursorHidden) return;
  plat::cursor_set_hidden(true);
  g_cursorHidden = true;
}

void ShowCursor() {
  if (!g_cursorHidden) return;
  plat::cursor_set_hidden(false);
  g_cursorHidden = false;
}

bool CursorShow(BuiltinCall& call) {
  // Read before the change, because the script gets the previous state as its result.
  bool shown = !g_cursorHidden;
  if (ArgInt(call, 1) != 0) {
    ShowCursor();
  } else {
    HideCursor();
  }
  PushInt(call, shown ? 1 : 0);
  return true;
}

bool MouseX(BuiltinCall& call) {
  int32_t x, y;
  MousePosition(&x, &y);
  PushInt(call, x);
  return true;
}
bool MouseY(BuiltinCall& call) {
  int32_t x, y;
  MousePosition(&x, &y);
  PushInt(call, y);
  return true;
}
bool MouseButtons(BuiltinCall& call) {
  PushInt(call, (IsDown(kBtnConfirm) ? 1 : 0) + (IsDown(kBtnCancel) ? 2 : 0) +
                    (IsDown(kBtnSkip) ? 4 : 0));
  return true;
}

constexpr BuiltinBinding kBindings[] = {
    {0xEFD49BC9, MouseX},               // mouse_x
    {0x72DB7ABF, MouseY},               // mouse_y
    {0x2075C300, MouseButtons},         // mouse_buttons
    {0x4E1EB9D0, ClickRegionClear},     // click_region_clear
    {0xF8D18340, ClickRegionAdd},       // click_region_add
    {0xA7C6E918, ClickRegionHandlers},  // click_region_handlers
    {0x3A3BFB29, ClickRegionCheck},     // click_region_check
    {0xA909A32A, MouseHookSet},         // mouse_hook_set
    {0xAF6571AB, MouseHookRelease},     // mouse_hook_release
    {0xAD0F8767, MouseHookCheck},       // mouse_hook_check
    {0x163C0878, MouseHookLeft},        // mouse_hook_left
    {0xD215E29A, MouseHookRight},       // mouse_hook_right
    {0x50846AD3, MouseHookNop},         // mouse_hook_nop
    {0xAB13BE44, CursorShow},           // cursor_show
};

}  // namespace

void RegisterClickRegionBuiltins() {
  // The count comes from the table itself, so a new row is registered without another edit.
  RegisterBuiltins(kBindings, sizeof kBindings / sizeof kBindings[0]);
}

void ReleaseThreadRegions(ScriptThread* t) {
  RegionList* list = ListOf(t, false);
  if (!list) return;
  Region* r = list->head;
  while (r) {
    // The link is read before the free, as it lies inside the block being freed.
    Region* next = r->next;
    CheckedFree(r);
    r = next;
  }
  list->head = nullptr;  // the serial counter goes on: old ids stay unknown
}

int RegionCount(ScriptThread* t) {
  int n = 0;
  for (Region* r = First(t); r; r = r->next) ++n;
  return n;
}

bool MouseHookHandler(const plat::Msg& msg, intptr_t*) {
  switch (msg.id) {
    case plat::M_LBUTTONDOWN:
      ButtonDown(msg, 0, false);
      break;
    case plat::M_RBUTTONDOWN:
      ButtonDown(msg, 1, false);
      break;
    case plat::M_LBUTTONDBLCLK:
      ButtonDown(msg, 0, true);
      break;
    case plat::M_RBUTTONDBLCLK:
      ButtonDown(msg, 1, true);
      break;
    case plat::M_LBUTTONUP:
      ButtonUp(msg, 0);
      break;
    case plat::M_RBUTTONUP:
      ButtonUp(msg, 1);
      break;
    // Moves change no hook state, but they must reach the line after the switch, which hides a
    // hidden cursor again.
    case plat::M_MOUSEMOVE:
      break;
    default:
      return false;
  }
  if (g_cursorHidden) plat::cursor_set_hidden(true);
  return false;
}

void ResetMouseHookForTests() {
  RemoveWindowHandler(MouseHookHandler);
  // The cursor flag lives outside g_hook and is not touched by this, hence the separate
  // ShowCursor.
  std::memset(&g_hook, 0, sizeof g_hook);
  ShowCursor();
}

}  // namespace vk
