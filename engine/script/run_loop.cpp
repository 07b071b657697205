// The run loop: one turn per thread per pass, thread states, frames, input
// targets and the pass's sleep.
#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/env_file.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "engine/shell/pump.h"
#include "platform/platform.h"

namespace vk {
namespace {

// Drives the scripts: RunLoop starts an object's entry function and repeats RunPass until it
// yields a non-zero exit code. A pass updates the clock, gives the threads present at its start
// one turn each, handles thread states, presents and pumps messages, applies input and then sleeps
// as long as the frames' waits allow. Input therefore reaches the threads on the following pass.
// Screen, input and menu work goes through gHooks, and the hooks called here are skipped when
// null. RunToEnd is a smaller loop that runs the main thread alone.
RunLoopHooks gHooks{};
bool gNoUpdate = false;
bool gLimitOn = false;
uint32_t gLimit = 0;
char gResetExec[128] = "";
bool gResetExecPending = false;
int gFrameThinning = -1;  // "AGGSKIP" read once: n, or 0 for none

constexpr uint32_t kTwelveHours = 43200000;

int FrameThinning() {
  if (gFrameThinning < 0) {
    int32_t v = EnvInt("AGGSKIP", 0);
    // A setting of 1 gives 2, 3 gives 4, and larger ones stay at 4. The result is never 1, and 0
    // turns thinning off.
    gFrameThinning = v <= 0 ? 0 : (v >= 4 ? 4 : v + 1);
  }
  return gFrameThinning;
}

void UpdateClock() {
  uint32_t now = plat::time_ms();
  if (!gNoUpdate) {
    SetEngineClock(now);
    return;
  }
  // The engine clock stands still during a no-update wait, so it doubles as the start time. Frozen
  // at 1000, it is released once the time passes 1500. The absolute difference also ends the wait
  // if the time steps backwards.
  uint32_t d = now - EngineClock();
  if (static_cast<int32_t>(d) < 0) d = 0u - d;
  if (d > 500) {
    gNoUpdate = false;
    SetEngineClock(now);
  }
}

void PresentAndPump(int* exitCode) {
  if (gNoUpdate) {
    Pump();
    return;
  }
  bool forced = TakeFrameRequest();
  if (gHooks.frameDue && gHooks.frameDue(forced)) {
    CountPresentedFrame();
    int n = FrameThinning();
    // With n at 0 the left side is true and the modulo is never evaluated. While skipping with n
    // at 4, frames 4, 8 and 12 are shown; the others are counted but not drawn.
    bool show = !(n > 0 && IsSkipping()) || PresentedFrames() % static_cast<uint32_t>(n) == 0;
    if (show && gHooks.present) gHooks.present();
  }
  Pump();
  // Menu requests are left alone while a modal box is open.
  if (ModalDepth() == 0 && gHooks.menuRequests) {
    int r = gHooks.menuRequests();
    if (r == kExitLoadGame || r == kExitRestart) *exitCode = r;
  }
}

// Moves a frame to one of its input targets.
void TakeTarget(ScriptThread* t, int index, uint32_t target) {
  Frame& f = t->frames[index];
  // Targets are stored as offset + 1 so that 0 can mean "none": a target of 41 continues at offset
  // 40.
  f.ip.offset = target - 1;
  f.click_target = f.cancel_target = f.key_target = 0;
  ClearFrameWait(f);
  // Moving an outer frame leaves the flags set, so the code running in the current frame still
  // sees the input.
  if (index == t->frameIndex) t->confirm = t->cancel = t->key136 = false;
}

void ApplyInput() {
  InputPass in{};
  if (gHooks.takeInput) gHooks.takeInput(&in);
  bool skipping = IsSkipping();
  // The flags are overwritten on every pass, with false as well, so a press does not carry over to
  // the next one.
  for (ScriptThread* t = ThreadList(); t; t = t->next) {
    t->confirm = in.confirm;
    t->cancel = in.cancel;
    t->key136 = in.key136;
  }
  if (!(in.confirm || in.cancel || in.key136 || skipping)) return;
  for (ScriptThread* t = ThreadList(); t; t = t->next) {
    // Outer frames are checked too. One that is moved continues at its target when the frames
    // above it return.
    for (int i = 0; i <= t->frameIndex; ++i) {
      Frame& f = t->frames[i];
      // Targets only lead forward: a frame already at or past its target is not pulled back. When
      // several inputs arrive together, the click target is tried first, then cancel, then key.
      if ((in.confirm || skipping) && f.click_target && f.ip.offset < f.click_target - 1) {
        TakeTarget(t, i, f.click_target);
      } else if (in.cancel && f.cancel_target && f.ip.offset < f.cancel_target - 1) {
        TakeTarget(t, i, f.cancel_target);
      } else if (in.key136 && f.key_target && f.ip.offset < f.key_target - 1) {
        TakeTarget(t, i, f.key_target);
      }
    }
  }
}

}  // namespace

PassWait ChoosePassWait() {
  PassWait w{kPassSleepMs, kIdleWaitMs};
  uint32_t now = EngineClock();
  for (ScriptThread* t = ThreadList(); t; t = t->next) {
    const Frame& f = CurrentFrame(t);
    uint32_t d = f.wait_until;
    // A frame without a deadline is ready to run, so the pass must not sleep at all.
    if (d == 0) return PassWait{0, 0};
    // All ones means no deadline, so this thread shortens neither wait.
    if (d == 0xFFFFFFFF) continue;
    uint32_t left = d - now;
    // The signed test survives clock wraparound: deadline 1000 at time 1010 leaves -10 and counts
    // as due. A deadline more than twelve hours ahead is treated as due as well.
    if (static_cast<int32_t>(left) <= 0 || left > kTwelveHours) left = 0;
    if (left < w.pass) w.pass = left;
    // An input wait's deadline is only its polling step.
    if (!f.wait_for_input && left < w.idle) w.idle = left;
  }
  if (gLimitOn) {
    uint32_t left = gLimit - now;
    if (static_cast<int32_t>(left) <= 0) left = 0;
    if (left < w.idle) w.idle = left;
  }
  bool atRest = !gNoUpdate && gHooks.screenAtRest && gHooks.screenAtRest();
  // Equal values tell SleepForPass to use the plain sleep; the longer idle wait is for a screen at
  // rest.
  if (!atRest || w.idle < w.pass) w.idle = w.pass;
  return w;
}

namespace {

void SleepForPass() {
  PassWait w = ChoosePassWait();
  if (w.idle > w.pass) {
    plat::idle_wait_ms(w.pass, w.idle);
  } else {
    plat::sleep_ms(w.pass);
  }
}

// One pass; returns 0 to go on, else the loop's exit code.
int RunPass() {
  UpdateClock();
  if (gLimitOn && static_cast<int32_t>(EngineClock() - gLimit) >= 0) return kExitUntil;
  uint32_t ids[64];
  // Ids are kept instead of pointers because a turn can end other threads. FindThread then skips
  // those, and threads started during the pass wait for the next one.
  uint32_t* snapshot = ids;
  size_t count = ThreadCount();
  if (count == 0) return kExitRestart;
  if (count > 64) snapshot = static_cast<uint32_t*>(CheckedAlloc(count * 4));
  size_t n = 0;
  for (ScriptThread* t = ThreadList(); t; t = t->next) snapshot[n++] = t->id;
  int result = 0;
  for (size_t i = 0; i < n && !result; ++i) {
    ScriptThread* t = FindThread(snapshot[i]);
    if (!t) continue;
    int code = RunThread(t);
    // Other codes from RunThread only end that thread's turn, not the loop.
    if (code == kExitLoadGame || code == kExitRestart) result = code;
  }
  if (snapshot != ids) CheckedFree(snapshot);
  if (result) return result;
  bool anyState = false;
  for (ScriptThread* t = ThreadList(); t; t = t->next) anyState |= t->state != 0;
  if (anyState) ProcessThreadStates();
  if (ThreadCount() == 0) return kExitRestart;
  PresentAndPump(&result);
  if (result) return result;
  ApplyInput();
  if (gHooks.statusUpdate) gHooks.statusUpdate();
  SleepForPass();
  return 0;
}

}  // namespace

void SetRunLoopHooks(const RunLoopHooks& hooks) {
  gHooks = hooks;
}
const RunLoopHooks& Hooks() {
  return gHooks;
}
void SetRunLimit(bool enabled, uint32_t clockLimit) {
  gLimitOn = enabled;
  gLimit = clockLimit;
}
bool NoUpdateWaitActive() {
  return gNoUpdate;
}
void StartNoUpdateWait() {
  gNoUpdate = true;
}
void EndNoUpdateWait() {
  gNoUpdate = false;
}
bool MenuSkipIsFast() {
  return EnvFind("NEKOMENU") != nullptr;
}
void PumpMessagesOnce() {
  Pump();
}

void SetResetExecName(const char* name) {
  CopyBounded(gResetExec, sizeof gResetExec, name);
  // A flag separate from the text lets an empty name count as a request too.
  gResetExecPending = true;
}

bool TakeResetExecName(char out[128]) {
  if (!gResetExecPending) return false;
  CopyBounded(out, 128, gResetExec);
  gResetExecPending = false;
  return true;
}

int RunLoop(const char* startObject) {
  if (startObject) {
    ScriptObject* o = LoadObject(startObject);
    CodeAddr entry = ObjectEntry(o);
    if (entry.block == 0) ReportScriptError(kMsgNoEntry, o->name);
    ScriptThread* main = MainThread();
    if (!main) {
      ResetThreads();
      main = MainThread();
    }
    // Hook frames pushed before the loop (the game-start event) run first
    // and return into the base frame, which then starts the object.
    if (main->frameIndex > 0 && main->frames[0].ip.block == 0) {
      main->frames[0].ip = entry;
    } else {
      StartThreadAt(main, entry);
    }
  }
  UpdateClock();
  for (;;) {
    int code = RunPass();
    if (code) return code;
  }
}

// Answers false when maxPasses runs out first. Unlike RunPass it ignores the run limit and neither
// presents frames nor applies input.
bool RunToEnd(CodeAddr code, uint32_t maxPasses) {
  ScriptThread* main = MainThread();
  if (!main) return false;
  StartThreadAt(main, code);
  bool finished = false;
  for (uint32_t pass = 0; pass < maxPasses; ++pass) {
    UpdateClock();
    RunThread(main);
    // The turn may have removed the main thread, so the old pointer is not used again.
    main = MainThread();
    if (!main || main->state != kThreadRunning ||
        (main->frameIndex == 0 && CurrentFrame(main).ip.block == 0)) {
      finished = true;
      break;
    }
    Pump();
    plat::sleep_ms(1);
  }
  if (!main) {
    ResetThreads();
    main = MainThread();
  }
  // Done on both outcomes, so code cut off by the pass limit does not continue later.
  StartThreadAt(main, kNoCode);
  return finished;
}

void ResetRunState() {
  ResetGlobals();
  ResetThreads();
  ResetSkipState();
  SetTextAlreadyRead(false);
}

void ShutdownScript() {
  ReleaseTable(EternalTable(), true);
  ReleaseTable(GlobalTable(), true);
  FreeAllThreads();
  ReleaseAllEvents();
  // Comes after the threads and events, which can hold addresses into the code blocks released
  // here.
  FreeAllObjects();
  ClearCallSiteCache();
  gNoUpdate = false;
  Skip().lockCount = 0;
}

}  // namespace vk
