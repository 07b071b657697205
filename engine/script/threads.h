// Script threads, their frames, the skip and auto modes and script events.
#pragma once

#include <cstdint>

#include "engine/script/builtin.h"
#include "engine/script/objects.h"
#include "engine/script/values.h"

namespace vk {

inline constexpr int kMaxFrames = 256;

// One active call. Targets are offsets + 1 within the frame's code block
// (0 = none).
struct Frame {
  CodeAddr ip;  // next instruction; for a suspended caller the return address
  uint32_t base;
  uint32_t top;
  uint32_t discard_result;
  int32_t line;
  uint32_t click_target;
  uint32_t cancel_target;
  uint32_t key_target;
  uint32_t break_target;
  uint32_t end_target;
  // Click-region state owned by the input layer: outsideClick, rightClick,
  // keyPress, scrollHandler (function keys), current and remembered region ids.
  uint32_t region[6];
  int32_t read_marks;   // 0 not looked up, -1 none, else the record id
  uint32_t wait_until;  // 0 not waiting, 0xFFFFFFFF waiting without deadline
  int32_t wait_frame;
  // The wait ends only by input (or skipping): its deadline is a polling
  // step, so the run loop may wait for the next window message instead.
  bool wait_for_input;
};

// Ends the frame's wait, whatever kind it was.
inline void ClearFrameWait(Frame& f) {
  f.wait_until = 0;
  f.wait_frame = 0;
  f.wait_for_input = false;
}

enum ThreadState : int32_t {
  kThreadRunning = 0,
  kThreadEndRequested = 1,
  kThreadRunningEndHandlers = 2,
  kThreadEnded = 3,
  kThreadRestarting = 4,
  kThreadToBeFreed = -1,
};

struct ScriptThread {
  uint32_t id;  // 0 main thread
  int32_t frameIndex;
  int32_t state;
  uint32_t parent;  // identifier of the parent, 0xFFFFFFFF none
  bool hasParent;
  VariableTable vars;
  Value* stack;
  uint32_t stackCapacity;
  CodeAddr restart;
  bool confirm, cancel, key136;  // input flags of this pass
  void* textSettings;            // owned by the text output
  void* regions;                 // owned by the click regions
  ScriptThread* prev;
  ScriptThread* next;
  Frame frames[kMaxFrames];
};

inline Frame& CurrentFrame(ScriptThread* t) {
  return t->frames[t->frameIndex];
}

// --- Thread list
ScriptThread* ThreadList();  // newest first
ScriptThread* FindThread(uint32_t id);
ScriptThread* CurrentThread();  // the thread whose turn it is (main when none)
ScriptThread* MainThread();
size_t ThreadCount();
// Creates a thread whose base frame runs `code` with `argc` values taken
// from `args` (first argument first; copied with new references). Returns
// nullptr when the thread limit is reached.
ScriptThread* CreateThread(CodeAddr code, const Value* args, uint32_t argc);
// Most threads alive at once (each record holds its 256 frames).
inline constexpr size_t kDefaultThreadLimit = 4096;
void SetThreadLimit(size_t limit);
size_t ThreadLimit();
// Frees every thread (their values and non-permanent hooks) and creates the
// main thread.
void ResetThreads();
void FreeAllThreads();
// Empties one thread: stack, hooks, frames, state (exec).
void ResetThread(ScriptThread* t);
// Grows the stack so that `count` more values fit.
void EnsureStack(ScriptThread* t, uint32_t count);
// Ownership moves to the stack.
inline void PushOnThread(ScriptThread* t, const Value& v) {
  Frame& f = t->frames[t->frameIndex];
  if (f.top >= t->stackCapacity) EnsureStack(t, 1);
  t->stack[f.top++] = v;
}
// Pops into *out (ownership moves); false (and integer 0) on underflow below
// the current frame's base.
bool PopFromThread(ScriptThread* t, Value* out);
// Pushes a frame (reports the overflow and ends the program past 255).
Frame* PushFrame(ScriptThread* t);
// Puts the thread's base frame at `code` with an empty argument list.
void StartThreadAt(ScriptThread* t, CodeAddr code);

// --- Skip and auto modes
bool IsSkipping();
void SetSkipMode(int mode);  // 0 normal, 1 fast, 2 read skip, 3 auto, 4 skip, 5 menu skip
bool TextAlreadyRead();
void SetTextAlreadyRead(bool read);
void ResetSkipState();
struct SkipState {
  bool skipAll, readSkip, autoMode, autoSkips, fastReadsOnly;
  uint32_t lockCount;
};
SkipState& Skip();

// --- Events
// Fires an event for every hook with the key (as `do_event`), each on the
// hook's thread, with copies of the given values. The values are in stack
// order, as `do_event` finds them: values[count - 1] is the top, so it
// becomes the handler's first parameter.
void FireEvent(uint32_t key, const Value* values, uint32_t count);
void MarkHooksPermanent();
void ReleaseAllEvents();
size_t HookCount();
// While "$init@GLOBAL" runs, no hook is removed.
void SetHookRemovalBlocked(bool blocked);

// --- Engine clock and frame counter
uint32_t EngineClock();
void SetEngineClock(uint32_t ms);
uint32_t PresentedFrames();
void RequestFrame();  // the next due frame is presented

// Binds the thread, wait, event and skip built-ins and the object-level calls.
void RegisterScriptBuiltins();

}  // namespace vk
