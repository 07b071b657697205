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

}  // namespace vk
