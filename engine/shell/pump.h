// The message pump and the window handler chain of the engine.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vk {

// Drains the message queue: dispatches every message through the handler
// chain; a M_QUIT ends the process at once with its exit code. Safe to call
// before the window exists.
void Pump();

// Depth of open modal boxes and dialogs (the run loop skips menu requests
// while one is open).
int ModalDepth();
void ModalEnter();
void ModalLeave();

// Window handler chain: a handler returns true when it handled the message
// (its result is then in *result).
using WindowHandler = bool (*)(const plat::Msg& msg, intptr_t* result);
bool AddWindowHandler(WindowHandler handler);
void RemoveWindowHandler(WindowHandler handler);

// --- Additions of the shell

// Number of slots of the handler chain; an add beyond them is refused.
inline constexpr int kWindowHandlerSlots = 256;

// Puts a handler in front of all others (start-up puts the main command
// handler first). Refused when the chain is full.
bool AddWindowHandlerFirst(WindowHandler handler);

// Offers one message to the handlers in chain order over a copy of the
// chain taken at the start, so a handler may add or remove handlers (itself
// included) while the message is being handled. Returns true when one
// handled it.
bool DispatchToHandlers(const plat::Msg& msg, intptr_t* result);

// Called once per drained queue (after the messages); the shell's run limits
// (the --until time and the scheduled captures) hang here.
using PumpIdleHook = void (*)();
void SetPumpIdleHook(PumpIdleHook hook);

// Empties the chain (tests).
void ClearWindowHandlers();

}  // namespace vk
