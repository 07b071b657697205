// Thread records, their stacks and frames, the ending protocol, the skip and
// auto state and the event hooks.
#include "engine/script/threads.h"

#include <algorithm>
#include <cstring>

#include "common/checked_alloc.h"
#include "common/message_boxes.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "platform/platform.h"

namespace vk {
namespace {

constexpr uint32_t kNoParent = 0xFFFFFFFF;
// Ids stop two short of kNoParent, so no thread id can be mistaken for the "no parent" mark.
constexpr uint32_t kLastId = 0xFFFFFFFD;

ScriptThread* gThreads = nullptr;  // newest first
size_t gThreadCount = 0;
size_t gThreadLimit = kDefaultThreadLimit;
uint32_t gNextId = 1;
bool gIdsWrapped = false;

SkipState gSkip{};
bool gTextRead = false;

uint32_t gClock = 0;
uint32_t gFrames = 0;
bool gFrameRequested = false;

// The owner is a thread id, not a pointer, so a hook whose thread has been freed shows up as a
// failed FindThread. Position in the array decides the firing order.
struct Hook {
  uint32_t owner;
  bool permanent;
  uint32_t key;
  CodeAddr target;
};
Hook* gHooks = nullptr;
uint32_t gHookCount = 0;
uint32_t gHookCapacity = 0;
bool gHookRemovalBlocked = false;

// Counts up from 1 and leaves 0 to the main thread. Before the first wrap an id cannot be in use,
// so the search is skipped; after 0xFFFFFFFD the counter returns to 1 and ids of live threads are
// passed over.
uint32_t NextThreadId() {
  for (;;) {
    uint32_t id = gNextId;
    if (gNextId >= kLastId) {
      gNextId = 1;
      gIdsWrapped = true;
    } else {
      ++gNextId;
    }
    if (!gIdsWrapped || !FindThread(id)) return id;
  }
}

ScriptThread* NewThreadRecord(uint32_t id) {
  auto* t = static_cast<ScriptThread*>(CheckedCalloc(1, sizeof(ScriptThread)));
  t->id = id;
  t->parent = kNoParent;
  t->stackCapacity = 256;
  t->stack = static_cast<Value*>(CheckedAlloc(t->stackCapacity * sizeof(Value)));
  t->stack[0] = Value{0, kTypeInt, kScopeLocal, 0};  // placeholder: frames start at 1
  t->frames[0].base = t->frames[0].top = 1;
  t->next = gThreads;
  if (gThreads) gThreads->prev = t;
  gThreads = t;
  ++gThreadCount;
  return t;
}

// Frames lie end to end on one stack, so the current top covers the lower frames too: with top 4,
// slots 3, 2 and 1 are released and the placeholder stays. The tops are not changed, so the caller
// must reset the frames or free the record afterwards.
void ReleaseStack(ScriptThread* t) {
  Frame& f = CurrentFrame(t);
  for (uint32_t i = f.top; i > 1; --i) ReleaseValue(t->stack[i - 1]);
}

void RemoveHookAt(uint32_t i) {
  // Closing the gap keeps the firing order: with 5 hooks and i = 1, the 3 hooks behind it move
  // down.
  std::memmove(&gHooks[i], &gHooks[i + 1], (gHookCount - i - 1) * sizeof(Hook));
  --gHookCount;
}

void RemoveThreadHooks(uint32_t owner) {
  if (gHookRemovalBlocked) return;
  // Backwards, because a removal shifts the later hooks down and those have been looked at
  // already.
  for (uint32_t i = gHookCount; i > 0; --i) {
    if (gHooks[i - 1].owner == owner && !gHooks[i - 1].permanent) RemoveHookAt(i - 1);
  }
}

// `at` ranges from 0 to gHookCount, which appends. Growth may move the array, so references into
// gHooks do not survive an insertion.
void InsertHook(uint32_t at, const Hook& h) {
  if (gHookCount == gHookCapacity) {
    gHookCapacity = gHookCapacity ? gHookCapacity * 2 : 32;
    gHooks = static_cast<Hook*>(CheckedRealloc(gHooks, gHookCapacity * sizeof(Hook)));
  }
  std::memmove(&gHooks[at + 1], &gHooks[at], (gHookCount - at) * sizeof(Hook));
  gHooks[at] = h;
  ++gHookCount;
}

// Pushes a hook frame on `t` with copies of the values (stack order).
void PushHookFrame(ScriptThread* t, CodeAddr target, const Value* values, uint32_t n) {
  EnsureStack(t, n + 1);
  // The copies take references of their own, so the caller still owns its values and can pass them
  // on to the next hook.
  for (uint32_t i = 0; i < n; ++i) PushOnThread(t, CopyValue(values[i]));
  EnterCall(t, n, true, target);
}

}  // namespace

// --- Thread list --------------------------------------------------------------

ScriptThread* ThreadList() {
  return gThreads;
}
size_t ThreadCount() {
  return gThreadCount;
}

ScriptThread* FindThread(uint32_t id) {
  for (ScriptThread* t = gThreads; t; t = t->next) {
    if (t->id == id) return t;
  }
  return nullptr;
}

ScriptThread* MainThread() {
  return FindThread(0);
}

ScriptThread* CurrentThread() {
  ScriptThread* t = RunningThread();
  return t ? t : MainThread();
}

// May move the stack: pointers to its slots are stale afterwards, while indexes such as base and
// top stay good.
void EnsureStack(ScriptThread* t, uint32_t count) {
  // Added in 64 bits, so that a huge count cannot wrap around and look small enough.
  uint64_t need = uint64_t{CurrentFrame(t).top} + count;
  if (need <= t->stackCapacity) return;
  constexpr uint64_t kMaxStack = 1u << 24;
  uint64_t limit = kMaxStack;
  if (need > kMaxStack) {
    if (!FatalErrorsEndThread()) {
      ErrorBox("%s", kMsgStackExhausted);
      plat::exit_process(-1);
    }
    // Contained: the thread ends after this instruction, as on a frame
    // overflow; until then the stack takes what the instruction still
    // pushes (at most one argument list, so a little room is enough).
    if (t->state != kThreadToBeFreed) {
      ReportScriptError("%s", kMsgStackExhausted);
      EndThreadOnFault(t);
    }
    limit = need + (1u << 17);
  }
  // Grow geometrically, so that a long run of pushes copies the stack only
  // a logarithmic number of times.
  uint64_t capacity = std::max<uint64_t>((need + 255) / 256 * 256, uint64_t{t->stackCapacity} * 2);
  // From a capacity of 256, a need of 260 gives 512 and a need of 1000 gives 1024, as doubling
  // alone would be too small. The limit is at least `need` on both paths, so the cut still leaves
  // room.
  capacity = std::min(capacity, limit);
  t->stack = static_cast<Value*>(CheckedRealloc(t->stack, capacity * sizeof(Value)));
  t->stackCapacity = static_cast<uint32_t>(capacity);
}

bool PopFromThread(ScriptThread* t, Value* out) {
  Frame& f = CurrentFrame(t);
  // Tested against base and not slot 1, so a called function cannot pop values of its caller.
  if (f.top <= f.base) {
    ReportScriptError(kMsgStackUnderflow);
    *out = MakeInt(0);
    return false;
  }
  *out = t->stack[--f.top];
  return true;
}

// The new frame starts empty on top of the caller's values. Index 255 is the last one; a push
// beyond it returns nullptr when fatal errors end just the thread, so the result must be tested.
Frame* PushFrame(ScriptThread* t) {
  if (t->frameIndex + 1 >= kMaxFrames) {
    if (FatalErrorsEndThread()) {
      ReportScriptError(kMsgOverflow);
      EndThreadOnFault(t);
      return nullptr;
    }
    ErrorRetryBox(kMsgOverflow);
    plat::exit_process(-1);
  }
  Frame& prev = CurrentFrame(t);
  Frame& f = t->frames[++t->frameIndex];
  std::memset(&f, 0, sizeof f);
  f.top = prev.top;
  f.ip = prev.ip;
  f.line = prev.line;
  f.base = f.top;
  return &f;
}

void SetThreadLimit(size_t limit) {
  gThreadLimit = limit;
}
size_t ThreadLimit() {
  return gThreadLimit;
}

ScriptThread* CreateThread(CodeAddr code, const Value* args, uint32_t argc) {
  if (gThreadCount >= gThreadLimit) return nullptr;
  ScriptThread* t = NewThreadRecord(NextThreadId());
  EnsureStack(t, argc + 1);
  // Last argument first. For argc 2, slot 1 holds args[1], slot 2 args[0] and slot 3 the count,
  // and base and top become 4; base - 1 is then the count and base - 2 the first argument.
  for (uint32_t i = argc; i > 0; --i) PushOnThread(t, CopyValue(args[i - 1]));
  PushOnThread(t, MakeInt(static_cast<int32_t>(argc)));
  t->frames[0].base = t->frames[0].top;
  t->frames[0].ip = code;
  return t;
}

// Unlike ResetThread, this leaves the thread's hooks, restart address and input flags alone.
void StartThreadAt(ScriptThread* t, CodeAddr code) {
  ReleaseStack(t);
  std::memset(t->frames, 0, sizeof t->frames);
  t->frameIndex = 0;
  // top must be 1 before the push, or the argument count would overwrite the placeholder in slot
  // 0.
  t->frames[0].top = 1;
  PushOnThread(t, MakeInt(0));
  t->frames[0].base = t->frames[0].top;
  t->frames[0].ip = code;
  t->state = kThreadRunning;
}

// Id, parent and variables are kept. ip is zeroed along with the frames, so code has to be
// assigned before the thread can run again.
void ResetThread(ScriptThread* t) {
  ReleaseStack(t);
  if (Hooks().threadReset) Hooks().threadReset(t);
  RemoveThreadHooks(t->id);
  std::memset(t->frames, 0, sizeof t->frames);
  t->frameIndex = 0;
  t->frames[0].base = t->frames[0].top = 1;
  t->state = kThreadRunning;
  t->restart = kNoCode;
  t->confirm = t->cancel = t->key136 = false;
}

void FreeThread(ScriptThread* t) {
  ReleaseStack(t);
  if (Hooks().threadReset) Hooks().threadReset(t);
  RemoveThreadHooks(t->id);
  ReleaseTable(t->vars, true);
  if (t->prev)
    t->prev->next = t->next;
  else
    gThreads = t->next;
  if (t->next) t->next->prev = t->prev;
  --gThreadCount;
  // Must come before the record is freed, or CurrentThread would go on returning it.
  if (RunningThread() == t) SetRunningThread(nullptr);
  CheckedFree(t->stack);
  CheckedFree(t);
}

void FreeAllThreads() {
  while (gThreads) FreeThread(gThreads);
}

// The main thread gets id 0 directly. The id counter is not set back, so ids of the freed threads
// do not come round again until it wraps.
void ResetThreads() {
  FreeAllThreads();
  NewThreadRecord(0);
}

// The ending protocol, run loop step 3.
bool ProcessThreadStates() {
  bool mainEnded = false;
  uint32_t ids[64];
  uint32_t* snapshot = ids;
  size_t n = 0;
  if (gThreadCount > 64) snapshot = static_cast<uint32_t*>(CheckedAlloc(gThreadCount * 4));
  // Ids are kept instead of pointers because FreeThread destroys records while the loop runs; each
  // id is looked up again before use.
  for (ScriptThread* t = gThreads; t; t = t->next) snapshot[n++] = t->id;
  for (size_t i = 0; i < n; ++i) {
    ScriptThread* t = FindThread(snapshot[i]);
    if (!t) continue;
    // A child ends with its parent: it is enough that the parent is gone or in a state other than
    // running. The request is then handled further down in the same pass.
    if (t->hasParent && t->state == kThreadRunning) {
      ScriptThread* parent = FindThread(t->parent);
      if (!parent || parent->state != kThreadRunning) t->state = kThreadEndRequested;
    }
    if (t->state == kThreadToBeFreed) {
      if (t->id == 0) mainEnded = true;
      FreeThread(t);
      continue;
    }
    // Without end handlers the thread goes straight on to kThreadEnded and is restarted or freed
    // in this pass. With handlers it stays alive to run them.
    if (t->state == kThreadEndRequested) {
      bool any = false;
      for (int k = 0; k <= t->frameIndex; ++k) {
        Frame& f = t->frames[k];
        if (!f.end_target) continue;
        // Targets are stored as offset + 1, so 41 continues at offset 40. Clearing the target lets
        // a handler run once; a later end request finds it gone and can finish the thread.
        f.ip.offset = f.end_target - 1;
        f.end_target = 0;
        ClearFrameWait(f);
        any = true;
      }
      if (any) {
        t->state = kThreadRunningEndHandlers;
        continue;
      }
      if (t->id == 0) mainEnded = true;
      t->state = kThreadEnded;
    }
    if (t->state == kThreadEnded) {
      if (t->restart.block) {
        Frame& old = CurrentFrame(t);
        // Read before the clearing below, since `old` may be frames[0] itself. With top 7, the
        // count goes to slot 7 and base and top become 8.
        uint32_t at = old.top;
        // Values above the placeholder stay where they are; the restart runs
        // on top of them with an argument count of 0.
        t->frameIndex = 0;
        std::memset(&t->frames[0], 0, sizeof(Frame));
        t->frames[0].top = at;
        PushOnThread(t, MakeInt(0));
        t->frames[0].base = t->frames[0].top;
        t->frames[0].ip = t->restart;
        t->restart = kNoCode;
        t->state = kThreadRestarting;
      } else {
        if (t->id == 0) mainEnded = true;
        FreeThread(t);
      }
    }
  }
  if (mainEnded) {
    // The other running threads are asked to end, which takes effect on the next call; threads
    // already ending or restarting keep their state.
    for (ScriptThread* t = gThreads; t; t = t->next) {
      if (t->state == kThreadRunning) t->state = kThreadEndRequested;
    }
  }
  if (snapshot != ids) CheckedFree(snapshot);
  return mainEnded;
}

// --- Skip and auto ------------------------------------------------------------

SkipState& Skip() {
  return gSkip;
}
bool TextAlreadyRead() {
  return gTextRead;
}
void SetTextAlreadyRead(bool read) {
  gTextRead = read;
}

void ResetSkipState() {
  gSkip.skipAll = gSkip.readSkip = gSkip.autoMode = gSkip.autoSkips = false;
}

// This query can change the state. A lock beats everything, skipAll ignores whether the text was
// read, and the latch or readSkip works on read text alone.
bool IsSkipping() {
  if (gSkip.lockCount != 0) return false;
  if (gSkip.skipAll) return true;
  bool latch = Hooks().capsLatch && Hooks().capsLatch();
  if (latch || gSkip.readSkip) {
    if (gTextRead) {
      // Holding button 131 cancels the skip. Both readSkip and the latch have to go, as either one
      // would keep it on.
      if (latch && Hooks().buttonHeld && Hooks().buttonHeld(131)) {
        if (Hooks().discardEvent) {
          Hooks().discardEvent(131);
          Hooks().discardEvent(130);
          Hooks().discardEvent(136);
        }
        gSkip.readSkip = false;
        if (Hooks().capsLatchOff) Hooks().capsLatchOff();
        PumpMessagesOnce();
        return false;
      }
      return true;
    }
    // Unread text ends readSkip until it is set again. The latch is not touched, so it skips again
    // once read text follows.
    gSkip.readSkip = false;
    return false;
  }
  return gSkip.autoMode && gSkip.autoSkips;
}

void SetSkipMode(int mode) {
  // Resolved before the switch, so that mode 5 can also pass through the fastReadsOnly choice: 5
  // becomes 1, and with fastReadsOnly set ends as readSkip. Modes outside 0 to 5 change nothing.
  if (mode == 5) mode = MenuSkipIsFast() ? 1 : 4;
  switch (mode) {
    case 0:
      gSkip.skipAll = gSkip.readSkip = gSkip.autoMode = false;
      break;
    case 1:
      if (gSkip.fastReadsOnly) {
        gSkip.skipAll = false;
        gSkip.readSkip = true;
      } else {
        gSkip.skipAll = true;
        gSkip.readSkip = false;
      }
      gSkip.autoMode = false;
      break;
    case 2:
      gSkip.readSkip = true;
      gSkip.autoMode = false;
      break;
    case 3:
      gSkip.skipAll = gSkip.readSkip = false;
      gSkip.autoMode = true;
      break;
    case 4:
      gSkip.skipAll = true;
      gSkip.readSkip = gSkip.autoMode = false;
      break;
    default:
      break;
  }
}

// --- Events -------------------------------------------------------------------

void AddHook(uint32_t owner, uint32_t key, CodeAddr target, bool first) {
  InsertHook(first ? 0 : gHookCount, Hook{owner, false, key, target});
}

// Takes out duplicates as well and, unlike RemoveThreadHooks, does not look at the permanent flag.
void ReleaseHook(uint32_t owner, uint32_t key, CodeAddr target) {
  if (gHookRemovalBlocked) return;
  for (uint32_t i = gHookCount; i > 0; --i) {
    const Hook& h = gHooks[i - 1];
    if (h.owner == owner && h.key == key && h.target == target) RemoveHookAt(i - 1);
  }
}

// With `single` false, a matching hook gets its frame on its owner's thread; with `single` true
// the owner is ignored and the frames go on `onThread`.
void FireHooks(uint32_t key, const Value* values, uint32_t n, bool single, uint32_t onThread) {
  if (!single) {
    for (uint32_t i = 0; i < gHookCount; ++i) {
      if (gHooks[i].key != key) continue;
      ScriptThread* t = FindThread(gHooks[i].owner);
      if (!t) {
        if (!gHooks[i].permanent && !gHookRemovalBlocked) {
          RemoveHookAt(i);
          // The next hook has moved to place i, so step back. At 0 the unsigned index wraps, and
          // ++i brings it back to 0.
          --i;
        }
        continue;
      }
      PushHookFrame(t, gHooks[i].target, values, n);
    }
    return;
  }
  // From the back, because frames stack up: for hooks A and B with the same key, B is pushed first
  // and A lands on top, so A runs first.
  for (uint32_t i = gHookCount; i > 0; --i) {
    if (gHooks[i - 1].key != key) continue;
    ScriptThread* t = FindThread(onThread);
    if (!t) {
      if (!gHooks[i - 1].permanent && !gHookRemovalBlocked) RemoveHookAt(i - 1);
      continue;
    }
    PushHookFrame(t, gHooks[i - 1].target, values, n);
  }
}

void FireEvent(uint32_t key, const Value* values, uint32_t count) {
  FireHooks(key, values, count, false, 0);
}

// Applies to the hooks present now; later ones start non-permanent. A permanent hook outlives its
// thread, and FireHooks passes over it while the owner is missing.
void MarkHooksPermanent() {
  for (uint32_t i = 0; i < gHookCount; ++i) gHooks[i].permanent = true;
}

// Drops permanent hooks too and ignores the removal block. Capacity goes to 0 with the pointer, so
// that the next InsertHook allocates again.
void ReleaseAllEvents() {
  CheckedFree(gHooks);
  gHooks = nullptr;
  gHookCount = gHookCapacity = 0;
}

size_t HookCount() {
  return gHookCount;
}
void SetHookRemovalBlocked(bool blocked) {
  gHookRemovalBlocked = blocked;
}

// --- Clock ----------------------------------------------------------------------

uint32_t EngineClock() {
  return gClock;
}
void SetEngineClock(uint32_t ms) {
  gClock = ms;
}
uint32_t PresentedFrames() {
  return gFrames;
}
void CountPresentedFrame() {
  ++gFrames;
}
void RequestFrame() {
  gFrameRequested = true;
}
bool TakeFrameRequest() {
  // Reading clears the request, so several RequestFrame calls in between count as one.
  bool r = gFrameRequested;
  gFrameRequested = false;
  return r;
}

}  // namespace vk
