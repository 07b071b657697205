// Names the assembler hashed and labels it placed, kept beside an object so
// that the disassembler can print the names again (an object holds only
// hashes and offsets). Also the script events whose keys are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vkasm {

struct Symbols {
  std::vector<std::string> names;                        // functions and variables (code page 932)
  std::vector<std::string> events;                       // names written as `event NAME`
  std::vector<std::string> hashes;                       // names written as `hash NAME`
  std::vector<std::pair<std::string, uint32_t>> labels;  // label, code offset
};

// Symbol file text (UTF-8), one entry a line: `name "..."`, `event "..."`,
// `hash "..."`, `label NAME OFFSET`.
std::string FormatSymbols(const Symbols& symbols);
bool ParseSymbols(std::string_view text, Symbols* symbols, std::string* error);

// Script events the engine fires by a fixed key. For some the key is the
// name hash of the name; for the others (GAMESTART, MENUREQUEST and the
// console's page end, inline graphic, line drawn and speaker name) it is not,
// so a script must use the key itself.
struct FixedEvent {
  const char* name;
  uint32_t key;
};
const FixedEvent* FindFixedEvent(std::string_view name);
const FixedEvent* FindFixedEventByKey(uint32_t key);

}  // namespace vkasm
