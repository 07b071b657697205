// The table of every built-in key the engine knows.
//
// Compiled scripts call built-ins by a fixed 32-bit key. The keys are format
// constants: the compiler wrote them into existing objects, so they are listed
// here as they are and never computed from the names. The table holds 390
// keys; two of them (audio_exists and audio_exists_alt) share one handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/script/builtin.h"

namespace vk {

// The subsystem that implements a built-in; used to name a key whose handler
// is not built yet. The values are stable and may be stored.
enum BuiltinGroup : uint8_t {
  kGroupObjectCalls = 12,  // call, exec, load_library ...
  kGroupVariables = 13,    // variables by name
  kGroupErrors = 15,       // error reporting and debug output
  kGroupThreads = 16,      // threads, waits, events, skip and auto modes
  kGroupReadMarks = 17,
  kGroupGeneral = 19,  // dialogs, maths, strings, files, registry, desktop
  kGroupPages = 31,    // pages and picture files
  kGroupGraphicOps = 34,
  kGroupSprites = 35,
  kGroupPresentation = 36,
  kGroupTimelines = 37,  // sprite timelines
  kGroupGeometric = 38,  // stretched, rotated and mosaic copies
  kGroupFonts = 41,      // fonts and text output
  kGroupConsole = 42,    // message console and its log
  kGroupAudio = 52,
  kGroupMovies = 53,
  kGroupSaves = 61,
  kGroupSeenNames = 62,
  kGroupSaveScreens = 63,
  kGroupSettings = 74,
  kGroupMouse = 78,  // mouse, click regions and cursor
  kGroupMahjong = 81,
};

struct BuiltinKeyInfo {
  const char* name;  // as scripts write it, type mark included ("strmid$")
  uint32_t key;
  BuiltinKind kind;
  BuiltinGroup group;
};

inline constexpr size_t kBuiltinKeyCount = 390;

// All entries, sorted by key (ascending). The position of an entry is stable
// for a build and may index per-key tables such as the dispatcher's handlers.
extern const std::array<BuiltinKeyInfo, kBuiltinKeyCount> kBuiltinKeys;

// Position of `key` in kBuiltinKeys, or -1 (binary search).
int BuiltinIndexOfKey(uint32_t key);
// The entry of `key`, or nullptr.
const BuiltinKeyInfo* FindBuiltinByKey(uint32_t key);
// The entry whose name equals `name` exactly (case matters), or nullptr.
const BuiltinKeyInfo* FindBuiltinByName(const char* name);
// Short English name of a group for messages ("sprites"); "?" when unknown.
const char* BuiltinGroupName(BuiltinGroup group);

// The second key of a handler that serves two keys, and the key it shares
// the handler with.
inline constexpr uint32_t kAudioExistsKey = 0x649CFC79;
inline constexpr uint32_t kAudioExistsAltKey = 0x45AD5F4D;

}  // namespace vk
