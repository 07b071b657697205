/*
 * Writes symbol tables as text, reads them back, and looks up the events with fixed keys.
 * FormatSymbols quotes names with QuoteCp932 and ParseSymbols splits lines with Tokenize, taking
 * each name from the token's converted bytes, so names go in and come out in code page 932 while
 * the file itself is UTF-8.
 */
#include "tools/vkasm/asm_symbols.h"

#include "tools/vkasm/asm_text.h"

namespace vkasm {
namespace {

constexpr FixedEvent kFixedEvents[] = {
    {"CONSOLE_ON", 0xF7A4C8D8},  {"CONSOLE_OFF", 0x0D9B7F0E},  {"CONSOLE_CLS", 0x93B38A0B},
    {"CRLF", 0x04AE36BD},        {"PAGE_END", 0x20CE505D},     {"INLINE_GRAPHIC", 0xD3CA70E5},
    {"LINE_DRAWN", 0x47BB540C},  {"SPEAKER_NAME", 0x44A4FF72}, {"LOADMENU", 0xAAF02220},
    {"SAVEMENU", 0x7CE76169},    {"CONFIGMENU", 0x24B05F59},   {"POPUP_F12", 0xCA908215},
    {"MENUREQUEST", 0x42629F01}, {"GAMESTART", 0x38579896},
};

// Names are quoted even when plain, so one holding a space or ';' still reads back as a single
// token.
void AppendEntry(std::string* out, const char* kind, const std::string& name) {
  *out += kind;
  *out += ' ';
  *out += QuoteCp932(name);
  *out += '\n';
}

}  // namespace

std::string FormatSymbols(const Symbols& symbols) {
  // The leading ';' makes this line a comment, which yields no tokens when parsed.
  std::string out = "; vkasm symbols\n";
  for (const std::string& n : symbols.names) AppendEntry(&out, "name", n);
  for (const std::string& n : symbols.events) AppendEntry(&out, "event", n);
  for (const std::string& n : symbols.hashes) AppendEntry(&out, "hash", n);
  for (const auto& [label, offset] : symbols.labels)
    out += "label " + label + " " + std::to_string(offset) + "\n";
  return out;
}

// Stops at the first bad line; entries read before it stay in `symbols`.
bool ParseSymbols(std::string_view text, Symbols* symbols, std::string* error) {
  *symbols = Symbols{};
  int line_no = 0;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    // Without a newline eol is npos and substr takes the rest, so the last line may end
    // unterminated.
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++line_no;
    std::vector<Token> tokens;
    std::string why;
    if (!Tokenize(line, &tokens, &why)) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    }
    if (tokens.empty()) continue;
    const std::string& kind = tokens[0].text;
    int64_t offset = 0;
    // The offset is range-checked as 64 bits before narrowing: 4294967295 is accepted, 4294967296
    // is refused. Labels must be bare, as FormatSymbols writes them.
    if (kind == "label" && tokens.size() == 3 && IsLabelName(tokens[1].text) && !tokens[1].quoted &&
        ParseInt64(tokens[2].text, &offset) && offset >= 0 && offset <= 0xFFFFFFFF) {
      symbols->labels.emplace_back(tokens[1].text, static_cast<uint32_t>(offset));
    } else if (tokens.size() == 2 && kind == "name") {
      symbols->names.push_back(tokens[1].bytes);
    } else if (tokens.size() == 2 && kind == "event") {
      symbols->events.push_back(tokens[1].bytes);
    } else if (tokens.size() == 2 && kind == "hash") {
      symbols->hashes.push_back(tokens[1].bytes);
    } else {
      *error = "line " + std::to_string(line_no) + ": not a symbol entry";
      return false;
    }
  }
  return true;
}

// Matches the exact spelling, case included; nullptr when the name is not in the table.
const FixedEvent* FindFixedEvent(std::string_view name) {
  for (const FixedEvent& e : kFixedEvents)
    if (name == e.name) return &e;
  return nullptr;
}

const FixedEvent* FindFixedEventByKey(uint32_t key) {
  for (const FixedEvent& e : kFixedEvents)
    if (key == e.key) return &e;
  return nullptr;
}

}  // namespace vkasm
