// The message console raises four events under fixed keys that are not the
// name hash of any readable name. Scripts hook events by name (the engine
// hashes the name at run time), so the compiler spells these four with
// stand-in strings whose name hash is the console's key.
#pragma once

#include <cstdint>
#include <string_view>

namespace vkc {

struct ConsoleEvent {
  const char* name;      // as scripts write it: PAGE_END ...
  uint32_t key;          // the key the console raises
  const char* spelling;  // printable ASCII whose name hash is `key`
};

inline constexpr ConsoleEvent kConsoleEvents[] = {
    {"PAGE_END", 0x20CE505D, "PAGE_END#149L1$5"},
    {"INLINE_GRAPHIC", 0xD3CA70E5, "INLINE_GRAPHIC#26DeT5"},
    {"LINE_DRAWN", 0x47BB540C, "LINE_DRAWN#7me_Z"},
    {"SPEAKER_NAME", 0x44A4FF72, "SPEAKER_NAME#93S<D2"},
};

// The stand-in string for a console event written by name, or nullptr when
// `name` is not one of the four.
const char* ConsoleEventSpelling(std::string_view name);

// True for the event built-ins; *event_arg is the index of their event name.
bool IsEventBuiltin(std::string_view builtin, size_t* event_arg);

}  // namespace vkc
