// Pieces of the interpreter shared by its own source files.
#pragma once

#include <cstdint>

#include "engine/script/interpreter.h"

namespace vk {

bool IsBinaryOpcode(uint16_t opcode);
bool IsAssignOpcode(uint16_t opcode);
bool IsElementStoreOpcode(uint16_t opcode);

// Calls a built-in from instruction 0x834/0x835 at `callAt`; the frame's ip
// already points past the instruction.
void DispatchBuiltin(ScriptThread* t, uint32_t key, uint16_t argc, bool discard, uint32_t callAt);
// Pushes the callee frame of a script call whose argc arguments are on top.
bool EnterCall(ScriptThread* t, uint32_t argc, bool discard, CodeAddr target);
// A return from the current frame without a return instruction.
void ReturnFromFrame(ScriptThread* t);
ScriptThread* RunningThread();
void SetRunningThread(ScriptThread* t);
int ExitCode();
void FreeThread(ScriptThread* t);
void ClearCallSiteCache();
// Thread state processing of the run loop (ending, end handlers, restarts).
// Returns true when the main thread ended or was freed.
bool ProcessThreadStates();

// The wait at the end of a pass: `pass` ms as the threads' deadlines ask
// (at most kPassSleepMs), or, when every thread only waits for input or a
// later deadline and the screen is at rest, up to `idle` ms ending at the
// next window message (plat::idle_wait_ms). idle == pass: a plain sleep.
inline constexpr uint32_t kPassSleepMs = 2;
inline constexpr uint32_t kIdleWaitMs = 16;
struct PassWait {
  uint32_t pass;
  uint32_t idle;
};
PassWait ChoosePassWait();

// Run-loop services used by the skip state and the built-ins.
void PumpMessagesOnce();
bool MenuSkipIsFast();  // env key "NEKOMENU"
void CountPresentedFrame();
bool TakeFrameRequest();
bool NoUpdateWaitActive();
void StartNoUpdateWait();
void EndNoUpdateWait();
void SetResetExecName(const char* name);

// Event hooks.
void AddHook(uint32_t owner, uint32_t key, CodeAddr target, bool first);
void ReleaseHook(uint32_t owner, uint32_t key, CodeAddr target);
// Fires for every hook of `key`: on each hook's own thread, or (single) on
// thread `onThread` walking the list from its tail.
void FireHooks(uint32_t key, const Value* values, uint32_t n, bool single, uint32_t onThread);
bool BuiltinIsBound(uint32_t key);

}  // namespace vk
