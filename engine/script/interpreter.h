// The interpreter, the run loop and the hooks through which the shell, the
// console and the input layer take part in each pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/script/objects.h"
#include "engine/script/threads.h"

namespace vk {

// Exit codes of one thread's run and of the run loop.
enum InterpreterExit : int {
  kExitContinue = 0,
  kExitNextThread = 1,  // waits or moved to new code
  kExitLoadGame = 2,
  kExitUntil = 3,  // the engine-time limit of --until passed
  kExitYield = 4,
  kExitRestart = 5,  // main thread ended / no thread / back to the title
};

// Input of one pass, as the input layer saw it (events counted only when
// they arrived within the last 60 ms).
struct InputPass {
  bool confirm;  // 130
  bool cancel;   // 131
  bool key136;
};

// What the rest of the engine does in each pass. Every hook may be null.
struct RunLoopHooks {
  bool (*frameDue)(bool forced);  // the compositor has a frame to show
  void (*present)();
  // Nothing on the screen moves, animates or waits to be drawn, so a pass
  // that only waits for input may wait for the next window message.
  bool (*screenAtRest)();
  // Pending menu requests (skipped while a modal box is open): 0, 2 or 5.
  int (*menuRequests)();
  void (*takeInput)(InputPass* out);
  // Wheel up (33), wheel down (34) and 147 arrived in this pass (not consumed).
  bool (*eventThisPass)(int code);
  void (*discardEvent)(int code);  // consumes pending events of a code
  bool (*buttonHeld)(int code);    // 130, 131, 136, 147
  bool (*capsLatch)();             // the Caps Lock skip latch
  void (*capsLatchOff)();
  void (*frameGone)(ScriptThread* t, int depth);  // a frame depth returned
  void (*threadReset)(ScriptThread* t);           // release text settings and click regions
  void (*statusUpdate)();
  void (*audioResetSkip)();  // `exit` with a non-zero mode
  void (*debuggerLine)(int line);
  void (*systemEnd)();  // shutdown sequence of `system_end` (ends the process)
  // Stores a player setting ("FastModeFlg_AR") in the settings store.
  void (*storeSetting)(const char* name, int32_t value);
};
void SetRunLoopHooks(const RunLoopHooks& hooks);
const RunLoopHooks& Hooks();

// The message console's side of the text instructions. `show` answers true
// when the console took the text, false to be asked again next turn.
struct TextHooks {
  void (*append)(const char* bytes, size_t size);
  bool (*show)();
  // Control code: bytes[0] selects the operation; the console pops its values
  // with PopFromThread (first parameter on top).
  void (*control)(ScriptThread* t, const uint8_t* bytes, size_t size);
};
void SetTextHooks(const TextHooks& hooks);

// Runs passes until a load is requested (2), the --until limit passed (3) or
// the scenario ended / a return to the title was confirmed (5). When
// `startObject` is not null, the main thread first starts at its entry.
int RunLoop(const char* startObject);
// Runs `code` on the main thread to the end of its base frame (start-up's
// "$init@GLOBAL"); other threads do not run meanwhile. Returns false when the
// function waited for too long (more than `maxPasses` turns).
bool RunToEnd(CodeAddr code, uint32_t maxPasses = 1000000);
// Runs one thread's turn; returns its exit code.
int RunThread(ScriptThread* t);
// Ends the run loop with code 3 once the engine clock passed this value.
void SetRunLimit(bool enabled, uint32_t clockLimit);
// The object `reset_exec` named (empty when none); cleared by reading.
bool TakeResetExecName(char out[128]);
// Game reset: releases the globals and every thread, creates the main
// thread, clears skip and auto modes.
void ResetRunState();
// Sets the running thread's exit code (used by built-ins).
void SetExitCode(int code);
// Shutdown order of the script state (after the shell's own steps).
void ShutdownScript();

// Tests and fuzzers: the fatal script errors (nesting past 255 frames, an
// unknown function) report and end the running thread instead of the
// program.
void SetFatalErrorsEndThread(bool on);
bool FatalErrorsEndThread();
// Ends the running thread after a fault in its code (bad jump, operand past
// the end of the block).
void EndThreadOnFault(ScriptThread* t);
void SetReadMarkSetHook(ReadMarkSetHook set);
// Number of instructions executed so far (benchmarks).
uint64_t InstructionCount();
// Fuzzers: a thread that executes more than `budget` instructions in one
// turn ends as after a fault (0 = no limit).
void SetInstructionBudget(uint64_t budget);

}  // namespace vk
