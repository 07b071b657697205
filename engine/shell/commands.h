// The main command handler of the game window: menu commands, function
// keys, the quit question, the private messages of the engine and its
// tools, and the shaping of the menu bar at start-up.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vk {

// Private messages: 0x9002 restart every script thread after a dropped
// script was compiled, 0x9003 forget the dropped file, 0xA00B save and quit.
inline constexpr uint32_t kMsgRestartThreads = 0x9002;
inline constexpr uint32_t kMsgForgetDropped = 0x9003;
inline constexpr uint32_t kMsgDebuggerQuit = 0xA00B;
inline constexpr uint32_t kServiceTimerId = 0x10002;

// Services of other parts of the engine; each may be null.
struct CommandHooks {
  void (*about)(bool development);
  void (*speedDialog)();
  void (*soundDialog)();
  void (*voiceDialog)();
  void (*fontDialog)();
  void (*screenOptions)();
  void (*saveScreen)();
  void (*editorJump)();
  void (*destroyMovie)();
  void (*compileDropped)(const char* path);  // the outside script compiler
  bool (*savingAllowed)();                   // null: allowed
  bool (*debuggerAttached)();                // null: never
};
void SetCommandHooks(const CommandHooks& hooks);

bool MainCommandHandler(const plat::Msg& msg, intptr_t* result);

// Posts one of the private messages as the engine itself; only such posts
// (and those of an attached debugger) are acted on.
bool PostPrivateMessage(uint32_t id, uintptr_t wparam, intptr_t lparam);

// Deletes and greys menu items by the env keys (after the window exists).
void ShapeMenu(bool development);
// The checks and greys the menu shows when it opens.
void RefreshMenu();

// The run loop's menu-request hook: runs the commands held while a modal
// box was open and answers 5 once a return to the title was confirmed.
int CommandMenuRequests();

// Tests: forgets held commands and self posts.
void ResetCommandsForTests();

}  // namespace vk
