// Click regions, the mouse hook and the cursor: the script built-ins that
// scripts build their own menus and mouse games from. Regions belong to a
// script thread and are named in frames by a per-thread serial id, so a
// frame never holds a reference to a freed region. Functions a check calls
// are entered with their results dropped.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vk {

struct ScriptThread;

void RegisterClickRegionBuiltins();
// Frees a thread's regions (its reset and its end).
void ReleaseThreadRegions(ScriptThread* t);
// Number of regions of a thread (tests).
int RegionCount(ScriptThread* t);
// The mouse hook's window handler (watches, never handles).
bool MouseHookHandler(const plat::Msg& msg, intptr_t* result);
// Tests: the hook removed and its state cleared, the cursor shown.
void ResetMouseHookForTests();

}  // namespace vk
