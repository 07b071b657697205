// Built-ins of the script engine itself: object-level calls, variables by
// name, debug output, threads, waits, events and the skip and auto modes.
#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/env_file.h"
#include "common/name_hash.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "engine/shell/pump.h"
#include "platform/platform.h"

namespace vk {
namespace {

constexpr uint32_t kTwelveHours = 43200000;
// An endless wait stores this value. Deadline() moves computed times off it, so it can't arise
// from clock arithmetic.
constexpr uint32_t kNoDeadline = 0xFFFFFFFF;

// --- Helpers ----------------------------------------------------------------

// Copy of a string argument that survives popping it.
struct NameCopy {
  char text[512];
};
// Copy the text before PopOne() runs: the string belongs to a stack value, and releasing that
// value may free it. Text beyond 511 bytes is cut.
NameCopy CopyArgText(BuiltinCall& call, int k) {
  NameCopy c;
  CopyBounded(c.text, sizeof c.text, ArgString(call, k));
  return c;
}

// Pops the top value of the calling frame and releases it.
void PopOne(ScriptThread* t) {
  Value v;
  if (PopFromThread(t, &v)) ReleaseValue(v);
}

// Removes the call's arguments and leaves its result (stack-managing forms).
void FinishWithZero(BuiltinCall& call) {
  // Popping stops at call.first, so whatever lay on the stack beneath the arguments is untouched.
  ScriptThread* t = call.thread;
  Frame& f = CurrentFrame(t);
  while (f.top > call.first) PopOne(t);
  if (!call.discard) PushOnThread(t, MakeInt(0));
}

// Guards the calls that compute call.argc - 1u or - 2u: with too few arguments the unsigned count
// would wrap to about four billion and then serve as a size. On failure the stack is already
// settled, so the caller returns true, meaning the call is finished, and must not touch its
// arguments again.
bool NeedArguments(BuiltinCall& call, uint16_t n) {
  if (call.argc >= n) return true;
  ReportScriptError(kMsgStackUnderflow);
  FinishWithZero(call);
  return false;
}

// A deadline value never collides with "not waiting" or "no deadline".
uint32_t Deadline(uint32_t t) {
  // The waiting calls read 0 as "first pass", so a sum that wraps round to 0 becomes 1. Either
  // adjustment shifts the time by a single millisecond.
  if (t == 0) return 1;
  if (t == kNoDeadline) return kNoDeadline - 1;
  return t;
}

// True while the deadline lies ahead of the clock (and less than 12 hours).
bool BeforeDeadline(uint32_t deadline) {
  // The unsigned difference survives a wrap of the clock: deadline 5 at clock 0xFFFFFFFE leaves 7
  // ms, so it is still ahead. A passed deadline gives a negative signed value. One that is 12
  // hours or more ahead counts as passed too.
  uint32_t left = deadline - EngineClock();
  return static_cast<int32_t>(left) > 0 && left < kTwelveHours;
}

// Ends a call that may have waited over several passes. A zero wait time marks the first pass, so
// the frame's wait state is cleared here, or the next waiting call in this frame would take over a
// stale deadline.
bool Finish(BuiltinCall& call, int32_t result) {
  ClearFrameWait(CurrentFrame(call.thread));
  PushInt(call, result);
  return true;
}

// --- Object-level calls -----------------------------------------------------

bool Call(BuiltinCall& call) {
  // Argument 1 is on top of the stack. Popping just the name leaves the other argc - 1 values in
  // place as the arguments of the entered object, so no result is pushed here.
  if (!NeedArguments(call, 1)) return true;
  NameCopy name = CopyArgText(call, 1);
  ScriptThread* t = call.thread;
  PopOne(t);
  ScriptObject* o = LoadObject(name.text);
  EnterCall(t, call.argc - 1u, call.discard, ObjectEntry(o));
  return true;
}

// The key is passed in by value because both the name and the key argument are popped before the
// lookup. The search starts from the block of the object just loaded, and the remaining argc - 2
// values become the callee's arguments.
bool CallSubWithKey(BuiltinCall& call, uint32_t key) {
  NameCopy name = CopyArgText(call, 1);
  ScriptThread* t = call.thread;
  PopOne(t);
  PopOne(t);
  ScriptObject* o = LoadObject(name.text);
  CodeAddr target = FindFunctionFrom(key, o->block);
  EnterCall(t, call.argc - 2u, call.discard, target);
  return true;
}

bool CallSub(BuiltinCall& call) {
  if (!NeedArguments(call, 2)) return true;
  return CallSubWithKey(call, static_cast<uint32_t>(ArgInt(call, 2)));
}

bool CallSubStr(BuiltinCall& call) {
  if (!NeedArguments(call, 2)) return true;
  // The hash is taken while the string is still on the stack; CallSubWithKey() releases it.
  return CallSubWithKey(call, NameHash(ArgString(call, 2)));
}

// Shared by exec and exec_func: resets the thread, keeps the further
// arguments and starts the base frame at `target`.
void RestartThreadAt(BuiltinCall& call, uint32_t extra, CodeAddr target) {
  ScriptThread* t = call.thread;
  Frame& f = CurrentFrame(t);
  // The extra slot keeps the allocation above zero bytes when there are no further arguments.
  Value* kept = static_cast<Value*>(CheckedAlloc((extra + 1) * sizeof(Value)));
  std::memcpy(kept, &t->stack[call.first], extra * sizeof(Value));  // references move
  f.top = call.first;  // the name or key above them is released by the caller
  // The kept values were moved out without gaining a reference, and top was lowered first, so the
  // reset does not find them in the frame and release them a second time.
  ResetThread(t);
  // Room for the kept values plus their count, which is pushed last.
  EnsureStack(t, extra + 1);
  for (uint32_t i = 0; i < extra; ++i) PushOnThread(t, kept[i]);
  CheckedFree(kept);
  PushOnThread(t, MakeInt(static_cast<int32_t>(extra)));
  Frame& base = t->frames[0];
  // The frame's base is set above the kept values and their count. For exec with a name and two
  // values a and b, the stack becomes b, a, 2 and the base frame starts above the 2.
  base.base = base.top;
  base.ip = target;
  SetExitCode(kExitNextThread);
}

bool Exec(BuiltinCall& call) {
  if (!NeedArguments(call, 1)) return true;
  NameCopy name = CopyArgText(call, 1);
  PopOne(call.thread);
  // Object and entry are resolved while the calling frame still exists; RestartThreadAt() resets
  // the thread.
  ScriptObject* o = LoadObject(name.text);
  CodeAddr entry = ObjectEntry(o);
  if (entry.block == 0) ReportScriptError(kMsgNoEntry, o->name);
  RestartThreadAt(call, call.argc - 1u, entry);
  return true;
}

bool ExecFunc(BuiltinCall& call) {
  if (!NeedArguments(call, 1)) return true;
  // Read before the pop, which releases the argument. argc itself does not change when values are
  // popped, hence the argc - 1 below.
  uint32_t key = static_cast<uint32_t>(ArgInt(call, 1));
  PopOne(call.thread);
  CodeAddr target = FindFunction(key);
  RestartThreadAt(call, call.argc - 1u, target);
  return true;
}

// --- Variables by name --------------------------------------------------------

// The name with "@GLOBAL" appended when no '@' follows its first character.
NameCopy CompletedName(BuiltinCall& call) {
  NameCopy c = CopyArgText(call, 1);
  // The search starts after the first character because a leading '@' is the scope mark: "@x"
  // becomes "@x@GLOBAL", while "#x@OBJ" stays as it is. The copy of 8 bytes includes the
  // terminator; names longer than 503 bytes have no room for it and stay unchanged.
  if (c.text[0] && !FindChar(c.text + CharLength(c.text), '@')) {
    size_t n = strlen(c.text);
    if (n + 8 < sizeof c.text) std::memcpy(c.text + n, "@GLOBAL", 8);
  }
  return c;
}

bool GetVariable(BuiltinCall& call) {
  NameCopy name = CompletedName(call);
  Value* v = FindAnyVariable(NameHash(name.text));
  if (!v) ReportScriptError(kMsgGetVariableMissing, name.text);
  // The payload is returned as it stands, without a look at the type, so a float variable yields
  // its bit pattern. A missing variable gives 0 after the report.
  PushInt(call, v ? static_cast<int32_t>(v->payload) : 0);
  return true;
}

// Differs from GetVariable() in that a missing variable gives 0 without a report, so a script can
// probe for one. The result alone does not tell a missing variable from one that holds 0.
bool PeekVariable(BuiltinCall& call) {
  NameCopy name = CompletedName(call);
  Value* v = FindAnyVariable(NameHash(name.text));
  PushInt(call, v ? static_cast<int32_t>(v->payload) : 0);
  return true;
}

bool SetVariable(BuiltinCall& call) {
  NameCopy name = CompletedName(call);
  // The first character of the completed name picks the scope, but it stays part of the text that
  // is hashed. Local names ('_') and names without a scope mark, the empty name included, are
  // reported and nothing is created.
  uint32_t scope;
  switch (name.text[0]) {
    case '#':
      scope = kScopeEternal;
      break;
    case '@':
      scope = kScopeGlobal;
      break;
    case '%':
      scope = kScopeThread;
      break;
    case '_':
      ReportScriptError(kMsgSetVariableLocal, name.text);
      PushInt(call, 0);
      return true;
    default:
      ReportScriptError(kMsgSetVariableName, name.text);
      PushInt(call, 0);
      return true;
  }
  int32_t value = ArgInt(call, 2);
  int16_t hint = 0;
  Value* v = CreateVariable(NameHash(name.text), scope, &hint);
  if (v) {
    // A string or array variable becomes an integer variable.
    if (v->type != kTypeInt) ReleaseValue(*v);
    v->type = kTypeInt;
    v->payload = static_cast<uint32_t>(value);
  }
  PushInt(call, 0);
  return true;
}

// --- Debug output and switches -----------------------------------------------

bool DebugOut(BuiltinCall& call) {
  TextBuffer text{};
  // Formats all arguments in order, argument 1 first. The buffer has to start zeroed, since
  // FormatValues() appends to it.
  FormatValues(call, call.argc, &text);
  DebugLog(text.data ? text.data : "");
  FreeTextBuffer(&text);
  PushInt(call, 0);
  return true;
}

bool Released() {
  // An undecided run mode counts as not released, so reports stay on until a mode is set.
  return GetRunMode() == RunMode::Release;
}

bool IsErrorReport(BuiltinCall& call) {
  PushInt(call, Released() ? 0 : 1);
  return true;
}
bool GetReportNoVoice(BuiltinCall& call) {
  // Release mode reads as 0 whatever the stored switch says.
  PushInt(call, !Released() && Switches().reportNoVoice);
  return true;
}
bool GetReportNoPic(BuiltinCall& call) {
  PushInt(call, !Released() && Switches().reportNoPic);
  return true;
}

// --- Threads ------------------------------------------------------------------

bool BeginThread(BuiltinCall& call, bool child) {
  // Argument 1 is the function key; arguments 2 onward become args[0] onward. With key, 10 and 20,
  // n is 2 and args holds 10, 20.
  CodeAddr target = FindFunction(static_cast<uint32_t>(ArgInt(call, 1)));
  uint32_t n = call.argc > 0 ? call.argc - 1u : 0;
  Value* args = static_cast<Value*>(CheckedAlloc((n + 1) * sizeof(Value)));
  // These are plain copies of values still on the caller's stack, so only the array is freed below
  // and no value is released.
  for (uint32_t i = 0; i < n; ++i) args[i] = *Arg(call, static_cast<int>(i + 2));
  ScriptThread* t = CreateThread(target, args, n);
  CheckedFree(args);
  if (!t) {
    ReportScriptError(kMsgThreadLimit, static_cast<int>(ThreadLimit()));
    return Finish(call, 0);
  }
  if (child) {
    // Thread id 0 is the main thread and a valid parent, so hasParent, not a nonzero parent id,
    // marks a child.
    t->parent = call.thread->id;
    t->hasParent = true;
  }
  return Finish(call, static_cast<int32_t>(t->id));
}

bool ThreadBegin(BuiltinCall& call) {
  return BeginThread(call, false);
}
bool ThreadBeginChild(BuiltinCall& call) {
  return BeginThread(call, true);
}

bool ThreadEnd(BuiltinCall& call) {
  ScriptThread* self = call.thread;
  // Without an argument the calling thread ends itself. Id 0 is refused with a report, also when
  // the main thread makes the call that way.
  uint32_t id = call.argc >= 1 ? static_cast<uint32_t>(ArgInt(call, 1)) : self->id;
  if (id == 0) {
    ReportScriptError("%s", kMsgThreadEndMain);
    return Finish(call, 0);
  }
  ScriptThread* target = FindThread(id);
  if (target) {
    // A running thread is only marked for its end. A thread already past the running state is
    // changed only when it ends itself, which marks it for freeing. An unknown id is ignored
    // without a report.
    if (target->state == kThreadRunning) {
      target->state = kThreadEndRequested;
    } else if (target == self) {
      target->state = kThreadToBeFreed;
    }
  }
  Finish(call, 0);
  // Ending another thread lets the caller run on; ending itself makes it give up control.
  if (target == self) SetExitCode(kExitYield);
  return true;
}

bool ThreadIsExist(BuiltinCall& call) {
  PushInt(call, FindThread(static_cast<uint32_t>(ArgInt(call, 1))) ? 1 : 0);
  return true;
}

bool ThreadSetRestart(BuiltinCall& call) {
  call.thread->restart = FindFunction(static_cast<uint32_t>(ArgInt(call, 1)));
  PushInt(call, 0);
  return true;
}

// Marks the running threads, the main thread included, and yields; threads in other states keep
// them. Leaving the running state is also what ends an endless Wait().
void EndAllThreads() {
  for (ScriptThread* t = ThreadList(); t; t = t->next) {
    if (t->state == kThreadRunning) t->state = kThreadEndRequested;
  }
  SetExitCode(kExitYield);
}

bool Exit(BuiltinCall& call) {
  if (call.argc == 0) {
    EndAllThreads();
  } else {
    // The sign and the zero test act separately: 0 ends the threads without calling the audio
    // hook, a positive mode does both, and a negative mode calls just the hook and lets the
    // threads run on.
    int32_t mode = ArgInt(call, 1);
    if (mode != 0 && Hooks().audioResetSkip) Hooks().audioResetSkip();
    if (mode >= 0) EndAllThreads();
  }
  PushInt(call, 0);
  return true;
}

bool ResetExec(BuiltinCall& call) {
  char name[128];
  ObjectNameOf(ArgString(call, 1), name);
  SetResetExecName(name);
  EndAllThreads();
  PushInt(call, 0);
  return true;
}

bool SystemEnd(BuiltinCall& call) {
  // The hook runs first, while the script engine is still up; the engine is shut down before the
  // process exits.
  if (Hooks().systemEnd) Hooks().systemEnd();
  ShutdownScript();
  plat::exit_process(0);
  PushInt(call, 0);
  return true;
}

// --- Waits --------------------------------------------------------------------

bool Wait(BuiltinCall& call) {
  // The frame keeps this time between passes. Returning false leaves the arguments in place and
  // has the call run again, and a nonzero value then tells a later pass from the first.
  uint32_t& until = WaitUntil(call);
  uint32_t now = EngineClock();
  if (until == 0) {
    int32_t ms = ArgInt(call, 1);
    // Even a wait of 0 returns false once, so the thread gives way for at least one pass.
    if (ms >= 0) {
      until = Deadline(now + static_cast<uint32_t>(ms));
      if (ms == 0 && EnvFind("NOUPDATEONWAIT0")) StartNoUpdateWait();
    } else if (ms == -2) {
      // The deadline is already 2 ms in the past, so the next pass ends the wait, still after one
      // turn for the others.
      until = Deadline(now - 2);
      StartNoUpdateWait();
    } else {
      // Any other negative time waits without a deadline.
      until = kNoDeadline;
    }
    return false;
  }
  bool done;
  // Skipping cuts waits short on the main thread only, endless ones included; other threads keep
  // their timing.
  if (call.thread->id == 0 && IsSkipping()) {
    done = true;
  } else if (until == kNoDeadline) {
    done = call.thread->state != kThreadRunning;
  } else {
    done = !BeforeDeadline(until);
  }
  if (!done) return false;
  // Called on each way out, whether or not this wait started a no-update wait.
  EndNoUpdateWait();
  return Finish(call, 0);
}

bool TimerSync(BuiltinCall& call) {
  uint32_t& until = WaitUntil(call);
  uint32_t now = EngineClock();
  if (until == 0) {
    uint32_t base = static_cast<uint32_t>(ArgInt(call, 1));
    uint32_t interval = static_cast<uint32_t>(ArgInt(call, 2));
    // Distance between clock and base in either direction, since a base may lie in the future.
    uint32_t distance = now - base;
    if (static_cast<int32_t>(distance) < 0) distance = 0u - distance;
    // A base ten or more intervals away is dropped in favour of the present. With base 1000 and
    // interval 16, clock 1010 gives the deadline 1016, but clock 1200 is 200 away, not under 160,
    // and gives 1216. The product is taken in 64 bits because a large interval times ten would
    // overflow 32.
    if (uint64_t{distance} >= uint64_t{interval} * 10) base = now;
    until = Deadline(base + interval);
    return false;
  }
  bool skipping = call.thread->id == 0 && IsSkipping();
  if (!skipping && BeforeDeadline(until)) return false;
  // The result is the deadline, but at most 10 ms behind the clock. For deadline 1016, finishing
  // at 1017 returns 1016, while finishing at 1040 returns 1030. A script that passes the result as
  // its next base thus keeps the beat after a small delay and drops a large one.
  uint32_t late = now - 10;
  uint32_t result = static_cast<int32_t>(until - late) > 0 ? until : late;
  return Finish(call, static_cast<int32_t>(result));
}

bool DrawWait(BuiltinCall& call) {
  uint32_t& until = WaitUntil(call);
  int32_t& frame = WaitFrame(call);
  uint32_t now = EngineClock();
  if (until == 0) {
    int32_t flag = call.argc >= 2 ? ArgInt(call, 2) : 0;
    until = Deadline(now);
    // The count of presented frames is noted before a frame is requested, so that very frame can
    // be recognised as new. A nonzero argument 2 waits for a frame without requesting one.
    frame = static_cast<int32_t>(PresentedFrames());
    if (flag == 0) RequestFrame();
    return false;
  }
  // With a modal level open the wait ends at once, without a new frame.
  if (ModalDepth() > 0) return Finish(call, 0);
  // The clock must have moved past the mark, so the frame count is compared at most once per
  // millisecond.
  if (static_cast<int32_t>(until - now) >= 0) return false;
  // No new frame yet: the mark moves up to the present and the wait goes on, with no time limit.
  if (static_cast<uint32_t>(frame) == PresentedFrames()) {
    until = Deadline(now);
    return false;
  }
  return Finish(call, 0);
}

// Adds one bit per source, so confirm together with event 34 gives 1 + 16 = 17. Reading consumes
// nothing; WaitInput() clears the sources itself.
int InputSum(ScriptThread* t) {
  const RunLoopHooks& h = Hooks();
  int sum = (t->confirm ? 1 : 0) | (t->cancel ? 2 : 0) | (t->key136 ? 4 : 0);
  if (h.eventThisPass) {
    if (h.eventThisPass(33)) sum |= 8;
    if (h.eventThisPass(34)) sum |= 16;
    if (h.eventThisPass(147)) sum |= 32;
  }
  return sum;
}

void DiscardWheelEvents() {
  if (!Hooks().discardEvent) return;
  Hooks().discardEvent(33);
  Hooks().discardEvent(34);
  Hooks().discardEvent(147);
}

bool WaitInput(BuiltinCall& call) {
  uint32_t& until = WaitUntil(call);
  // Events from before the wait are dropped on the first pass only. The thread's confirm, cancel
  // and key136 flags are kept, so one that is already set ends the wait immediately.
  if (until == 0) {
    DiscardWheelEvents();
  } else if (BeforeDeadline(until)) {
    return false;
  }
  ScriptThread* t = call.thread;
  int sum = InputSum(t);
  if (sum == 0) {
    // Nothing yet: look again in 1 ms. The nonzero time also keeps the next pass from discarding
    // fresh events.
    until = Deadline(EngineClock() + 1);
    CurrentFrame(t).wait_for_input = true;
    return false;
  }
  // The input is used up here, so the same press does not end the next wait as well.
  t->confirm = t->cancel = t->key136 = false;
  DiscardWheelEvents();
  return Finish(call, sum);
}

bool GetInput(BuiltinCall& call) {
  // Leaves flags and events in place, so a following wait_input can still see the flags.
  PushInt(call, InputSum(call.thread));
  return true;
}

bool WaitInputRelease(BuiltinCall& call) {
  const RunLoopHooks& h = Hooks();
  // Without a buttonHeld hook nothing counts as held and the call ends on its first pass.
  bool held = h.buttonHeld &&
              (h.buttonHeld(130) || h.buttonHeld(131) || h.buttonHeld(136) || h.buttonHeld(147));
  if (held) {
    WaitUntil(call) = Deadline(EngineClock() + 1);
    CurrentFrame(call.thread).wait_for_input = true;
    return false;
  }
  ScriptThread* t = call.thread;
  // The press that was just let go has set these flags; clearing them keeps a following wait_input
  // from ending on it.
  t->confirm = t->cancel = t->key136 = false;
  return Finish(call, 0);
}

// --- Events -------------------------------------------------------------------

// Takes the event's values aside, leaves the call's result and fires.
void FireFromCall(BuiltinCall& call, uint32_t key, uint32_t nValues, bool single,
                  uint32_t onThread) {
  // Expects the event's values at the bottom of the arguments, with the name, and for
  // do_event_single the thread id, above them. With a name, 7 and 8 the stack from call.first is
  // 8, 7, name, and nValues is 2. The callers hash the name first, because it is released here.
  ScriptThread* t = call.thread;
  Value* values = static_cast<Value*>(CheckedAlloc((nValues + 1) * sizeof(Value)));
  std::memcpy(values, &t->stack[call.first], nValues * sizeof(Value));  // references move
  Frame& f = CurrentFrame(t);
  // Releases what lies above the moved values, here the name and any thread id. The moved values
  // themselves are now owned by the array.
  for (uint32_t i = f.top; i > call.first + nValues; --i) ReleaseValue(t->stack[i - 1]);
  f.top = call.first;
  if (!call.discard) PushOnThread(t, MakeInt(0));
  // The result is already on the stack at this point, so the calling frame is settled before the
  // hooks are fired. The array keeps its references until FireHooks() returns.
  FireHooks(key, values, nValues, single, onThread);
  for (uint32_t i = 0; i < nValues; ++i) ReleaseValue(values[i]);
  CheckedFree(values);
}

bool DoEvent(BuiltinCall& call) {
  if (!NeedArguments(call, 1)) return true;
  uint32_t key = NameHash(ArgString(call, 1));
  FireFromCall(call, key, call.argc - 1u, false, 0);
  return true;
}

bool DoEventSingle(BuiltinCall& call) {
  if (!NeedArguments(call, 2)) return true;
  int32_t id = ArgInt(call, 1);
  // Id -1 stands for the calling thread.
  uint32_t thread = id == -1 ? call.thread->id : static_cast<uint32_t>(id);
  uint32_t key = NameHash(ArgString(call, 2));
  FireFromCall(call, key, call.argc - 2u, true, thread);
  return true;
}

bool HookEvent(BuiltinCall& call, bool first) {
  uint32_t key = NameHash(ArgString(call, 1));
  CodeAddr target = FindFunction(static_cast<uint32_t>(ArgInt(call, 2)));
  // A function that was not found has block 0 and gets no hook. The hook is recorded under the
  // calling thread's id.
  if (target.block) AddHook(call.thread->id, key, target, first);
  PushInt(call, 0);
  return true;
}

bool EventHook(BuiltinCall& call) {
  return HookEvent(call, false);
}
bool EventHookFirst(BuiltinCall& call) {
  return HookEvent(call, true);
}

bool EventRelease(BuiltinCall& call) {
  uint32_t key = NameHash(ArgString(call, 1));
  CodeAddr target;
  // Looks the function up from the block being run. If it is not found, there is nothing to
  // release and the call still returns 0. Only the calling thread's id is passed on, so a thread
  // releases its own hooks.
  if (LookupFunction(static_cast<uint32_t>(ArgInt(call, 2)), CurrentFrame(call.thread).ip.block,
                     &target)) {
    ReleaseHook(call.thread->id, key, target);
  }
  PushInt(call, 0);
  return true;
}

// --- Skip and auto --------------------------------------------------------------

bool IsSkip(BuiltinCall& call) {
  return Finish(call, IsSkipping() ? 1 : 0);
}
bool IsAutoMode(BuiltinCall& call) {
  PushInt(call, Skip().autoMode ? 1 : 0);
  return true;
}

bool ModeSetter(BuiltinCall& call, int mode) {
  SetSkipMode(mode);
  PushInt(call, 0);
  return true;
}
bool SetNormalMode(BuiltinCall& c) {
  return ModeSetter(c, 0);
}
bool SetFastMode(BuiltinCall& c) {
  return ModeSetter(c, 1);
}
bool SetReadSkipMode(BuiltinCall& c) {
  return ModeSetter(c, 2);
}
bool SetAutoMode(BuiltinCall& c) {
  return ModeSetter(c, 3);
}
bool SetSkipModeBuiltin(BuiltinCall& c) {
  return ModeSetter(c, 4);
}

bool SetAutoSkip(BuiltinCall& call) {
  Skip().autoSkips = ArgInt(call, 1) != 0;
  PushInt(call, 0);
  return true;
}

bool SkipLock(BuiltinCall& call) {
  // Locks are counted, but one skip_unlock sets the count back to 0, however many locks came
  // before it.
  Skip().lockCount++;
  if (Hooks().capsLatchOff) Hooks().capsLatchOff();
  PushInt(call, 0);
  return true;
}

bool SkipUnlock(BuiltinCall& call) {
  Skip().lockCount = 0;
  PushInt(call, 0);
  return true;
}

bool SetFastModeRead(BuiltinCall& call) {
  Skip().fastReadsOnly = ArgInt(call, 1) != 0;
  // The new value applies at once; the hook, where present, also hands it on for storing.
  if (Hooks().storeSetting) Hooks().storeSetting("FastModeFlg_AR", Skip().fastReadsOnly ? 1 : 0);
  PushInt(call, 0);
  return true;
}

bool GetSkipFlags(BuiltinCall& call) {
  // Uses the bit values of SetSkipFlags(), but leaves out bit 1 (skipAll): after setting 7 this
  // returns 6.
  PushInt(call, (Skip().autoMode ? 4 : 0) + (Skip().readSkip ? 2 : 0));
  return true;
}

bool SetSkipFlags(BuiltinCall& call) {
  int32_t bits = ArgInt(call, 1);
  Skip().skipAll = bits & 1;
  Skip().readSkip = bits & 2;
  Skip().autoMode = bits & 4;
  PushInt(call, 0);
  return true;
}

// Each row ties a key to its handler. call and load_library share one handler, so loading a
// library also enters its object.
const BuiltinBinding kBindings[] = {
    {0xCD00D280, Call},                // call
    {0x9627DDC3, CallSub},             // call_sub
    {0xEDEFB0B0, CallSubStr},          // call_sub_str
    {0x10DB0A43, Call},                // load_library
    {0x718EF651, Exec},                // exec
    {0x1E24E1B6, ExecFunc},            // exec_func
    {0x6E83677A, GetVariable},         // get_variable
    {0xF9A3B675, PeekVariable},        // peek_variable
    {0xCD290AEF, SetVariable},         // set_variable
    {0xF3679C34, DebugOut},            // debugout
    {0x6E6C641A, IsErrorReport},       // is_error_report
    {0x067B44A4, GetReportNoVoice},    // get_report_no_voice
    {0x619DE833, GetReportNoPic},      // get_report_no_pic
    {0xF2F9DAA8, ThreadBegin},         // thread_begin
    {0xAE497F1A, ThreadBeginChild},    // thread_begin_child
    {0x4EF903F3, ThreadEnd},           // thread_end
    {0x9FB53FBE, ThreadIsExist},       // thread_is_exist
    {0x461EA516, ThreadSetRestart},    // thread_set_restart
    {0xCF35F0E3, Wait},                // wait
    {0xFF75CD29, TimerSync},           // timer_sync
    {0x4662E95D, DrawWait},            // draw_wait
    {0x008ACBC0, WaitInput},           // wait_input
    {0x892E9B20, GetInput},            // get_input
    {0x1204D7E8, WaitInputRelease},    // wait_input_release
    {0x3704C919, Exit},                // exit
    {0x32530606, ResetExec},           // reset_exec
    {0x8D8FB32E, SystemEnd},           // system_end
    {0x76EE6C90, DoEvent},             // do_event
    {0x29F1AC40, DoEventSingle},       // do_event_single
    {0x078A756E, EventHook},           // event_hook
    {0x1295BBDA, EventHookFirst},      // event_hook_first
    {0xA93C9856, EventRelease},        // event_release
    {0xC21F8B49, IsAutoMode},          // is_auto_mode
    {0xA62AA5EB, IsSkip},              // is_skip
    {0xFAC4F361, SetAutoMode},         // set_auto_mode
    {0x9EF1DDC3, SetFastMode},         // set_fast_mode
    {0x4B306C5C, SetSkipModeBuiltin},  // set_skip_mode
    {0x86F0F608, SetReadSkipMode},     // set_read_skip_mode
    {0x818A4B92, SetNormalMode},       // set_normal_mode
    {0x0EBC053B, SetAutoSkip},         // set_auto_skip
    {0x81CE0485, SkipLock},            // skip_lock
    {0x8C7F4C1E, SkipUnlock},          // skip_unlock
    {0x3EABF498, SetFastModeRead},     // set_fast_mode_read
    {0x3C84073C, GetSkipFlags},        // get_skip_flags
    {0xBC42CA9A, SetSkipFlags},        // set_skip_flags
};

}  // namespace

void RegisterScriptBuiltins() {
  // The row count comes from the table's size, so a new row needs no other change here.
  RegisterBuiltins(kBindings, sizeof kBindings / sizeof kBindings[0]);
}

}  // namespace vk
