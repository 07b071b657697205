// The general built-ins: message boxes, numbers and random values, array
// creation, text functions, data files, registry values and small window and
// system services.
//
// Services that belong to other subsystems (the front buffer, the screen
// mode, the input layer) are reached through GeneralHooks; a built-in whose
// hook is not installed reports itself as not yet available and returns its
// neutral result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace vk {

// --- The random generator of the classic C library: state * 214013 +
// 2531011 (mod 2^32), yielding bits 16 to 30 of the new state.
void SeedRandom(uint32_t seed);
int32_t RandomDraw();  // 0 ... 32767
uint32_t RandomState();
// Seconds since 1970-01-01 of a calendar time (the classic seed value).
uint32_t CalendarSeconds(const plat::CalendarTime& t);

// --- The game's registry key ("REG_GLOBAL", "REG_LOCAL" of the env file,
// read once).
const char* GameRegGlobal();
const char* GameRegLocal();

// --- Services of other subsystems.
struct GeneralHooks {
  void (*present)();  // presents the screen before a message box
  // Front buffer: the page the window shows.
  int32_t (*getFrontbuffer)();
  // Makes `page` the shown page; false (and nothing changes) when the page
  // does not exist. *previous receives the page shown before.
  bool (*setFrontbuffer)(int32_t page, int32_t* previous);
  bool (*isFullScreen)();
  void (*setScreenMode)(bool full);
  void (*leaveFullScreen)();  // before an address is opened and before error dialogs
  // Input layer.
  void (*setClickFilter)(int32_t mask);
  void (*blockInput)(bool blocked);
  void (*refreshMenu)();
  void (*warpCursor)(int32_t x, int32_t y);
  void (*setMousePos)(int32_t x, int32_t y);
  void (*dragAcceptFiles)(bool on);  // the window accepts dropped files
};
void SetGeneralHooks(const GeneralHooks& hooks);

// The path of the last file dropped on the window (the window's drop
// handler sets it; turning drag_accept_files on clears it).
void SetDroppedFile(const char* path);
const char* DroppedFile();

// Binds every general built-in to its key.
void RegisterGeneralBuiltins();

// Closes every data file a script left open (shutdown, tests).
void CloseAllDataFiles();

// --- Text helpers of the built-ins, exposed for tests. Positions and
// lengths count characters; a double-byte character counts as one.
size_t CharCount(const char* text);
// Multibyte comparison of `a` with `b` by character codes (a double-byte
// character is lead * 256 + trail): -1, 0 or 1.
int CompareChars(const char* a, const char* b, bool ignoreCase);

}  // namespace vk
