/*
 * Turns scenario text and control records into drawn lines, log entries and script events, all on
 * one global console state. Text gathers in a pending buffer; each show step logs it, prepares it
 * once, then cuts one line from its front and draws it at the caret. Control instructions are
 * first rebuilt as textual records with hexadecimal parameters, so live execution and replay share
 * the same path. Events are raised during a step and flushed at its end, and a result of false
 * asks the caller to come back after the scripts' handlers have run.
 */
#include "engine/text/console.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/cp932.h"
#include "common/env_file.h"
#include "engine/graphics/page.h"
#include "engine/script/script_error.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/text/console_events.h"
#include "engine/text/message_log.h"
#include "engine/text/text_messages.h"
#include "engine/text/text_render.h"

namespace vk {
namespace {

Console g_console{};
ConsoleHooks g_hooks{};

// Configuration read once per reset.
struct ConsoleConfig {
  // False after ResetConsole, so the next Config() call reads the environment values again.
  bool loaded;
  bool space_indent;
  int32_t indent_offset;
  bool name_popup;
  int32_t kinsoku_type;
  char no_line_start[256];
  char no_line_end[256];
};
ConsoleConfig g_config{};

const ConsoleConfig& Config() {
  if (!g_config.loaded) {
    g_config.loaded = true;
    g_config.space_indent = EnvInt("SPACEINDENT", 1) != 0;
    g_config.indent_offset = EnvInt("INDENTOFFSET", 1);
    g_config.name_popup = EnvInt("NAMEPOPUP", 1) != 0;
    g_config.kinsoku_type = EnvInt("KINSOKU_TYPE", 0);
    EnvString("GYOUTOUKINSOKU", g_config.no_line_start, sizeof g_config.no_line_start,
              kDefaultNoLineStart);
    EnvString("GYOUMATUKINSOKU", g_config.no_line_end, sizeof g_config.no_line_end,
              kDefaultNoLineEnd);
  }
  return g_config;
}

// A double-byte character is in a list when the list holds it as a
// character; single-byte characters never are.
bool InList(const char* list, const char* ch, size_t bytes) {
  if (bytes != 2) return false;
  const char pair[3] = {ch[0], ch[1], 0};
  return FindCharwise(list, std::strlen(list), pair) >= 0;
}
bool NoLineStart(const char* ch, size_t bytes) {
  return InList(Config().no_line_start, ch, bytes);
}
bool NoLineEnd(const char* ch, size_t bytes) {
  return InList(Config().no_line_end, ch, bytes);
}

// A lead byte that is the last byte of the string counts as one byte, so walking by characters
// never runs past the end.
size_t CharBytes(const std::string& s, size_t i) {
  return IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}

bool Contains(const std::string& s, const char* needle) {
  return FindCharwise(s.data(), s.size(), needle) >= 0;
}

// Replaces the first occurrence of `from` (character-wise) with `to`.
bool ReplaceFirst(std::string* s, const char* from, const char* to) {
  const int64_t at = FindCharwise(s->data(), s->size(), from);
  if (at < 0) return false;
  s->replace(static_cast<size_t>(at), std::strlen(from), to);
  return true;
}

// The indent is a distance from the left edge of the area, so an indented line starts at area_x +
// indent.
bool AtLineStart(const Console& c) {
  return c.rec.x == WrapAdd(c.rec.area_x, c.rec.indent);
}
bool AtTopLeft(const Console& c) {
  return c.rec.x == c.rec.area_x && c.rec.y == c.rec.area_y;
}

void CaretToTopLeft(Console& c) {
  c.rec.x = c.rec.area_x;
  c.rec.y = c.rec.area_y;
}

// Also ends the collecting of `message`, which therefore holds what was drawn between a window
// clear and the first line break after it.
void NewLine(Console& c) {
  c.rec.x = WrapAdd(c.rec.area_x, c.rec.indent);
  c.rec.y = WrapAdd(c.rec.y, c.rec.pitch);
  c.accumulate = false;
}

void RecordPosition() {
  if (g_hooks.recordPosition) g_hooks.recordPosition();
}

// Step 4 and 5 of the show step, once per text: "|", the quote state, the
// speaker name and the bracket and voice marks. True when a name was raised.
bool PrepareText(Console& c) {
  // Steps by whole characters, because the byte of '|' can also be the second byte of a
  // double-byte character in code page 932.
  for (size_t i = 0; i < c.pending.size(); i += CharBytes(c.pending, i))
    if (c.pending[i] == '|') c.pending[i] = ' ';
  // A text with both quotes leaves the state false, since the closing test comes last.
  // ConsoleControl reads the state to choose between 'n' and 'N'.
  if (Contains(c.pending, kOpenQuote)) c.in_quote = true;
  if (Contains(c.pending, kCloseQuote)) c.in_quote = false;
  c.bracket = false;
  if (!Config().name_popup) return false;
  bool named = false;
  const int64_t quote = FindCharwise(c.pending.data(), c.pending.size(), kOpenQuote);
  // Everything before the first opening quote is the speaker name. At 0 the text starts with the
  // quote and has no name; a negative result means there is no quote.
  if (quote > 0) {
    const std::string name = c.pending.substr(0, static_cast<size_t>(quote));
    // The name goes to the handlers and is cut from the text, so it is not drawn with the line.
    c.pending.erase(0, static_cast<size_t>(quote));
    RaiseConsoleEventText(kEventSpeakerName, name.c_str());
    named = true;
  }
  // A quote directly next to a bracket is dropped and the bracket stays. `bracket` then lets
  // FitLine treat the parentheses as quotes for the indent.
  const std::string open_paren = std::string(kOpenQuote) + kOpenParen;
  const std::string open_double = std::string(kOpenQuote) + kOpenDouble;
  const std::string close_paren = std::string(kCloseParen) + kCloseQuote;
  const std::string close_double = std::string(kCloseDouble) + kCloseQuote;
  if (ReplaceFirst(&c.pending, open_paren.c_str(), kOpenParen)) c.bracket = true;
  if (ReplaceFirst(&c.pending, open_double.c_str(), kOpenDouble)) c.bracket = true;
  if (ReplaceFirst(&c.pending, close_paren.c_str(), kCloseParen)) c.bracket = true;
  if (ReplaceFirst(&c.pending, close_double.c_str(), kCloseDouble)) c.bracket = true;
  // A doubled quote marks voiced text and is removed, or becomes a dash when `replaying` is 1. The
  // flags carry the mark to DrawLine, which can no longer find it in the text.
  const std::string voice_open = std::string(kOpenQuote) + kOpenQuote;
  const std::string voice_close = std::string(kCloseQuote) + kCloseQuote;
  if (ReplaceFirst(&c.pending, voice_open.c_str(), c.replaying == 1 ? kDash : ""))
    c.voice_start = true;
  if (ReplaceFirst(&c.pending, voice_close.c_str(), "")) c.voice_end = true;
  return named;
}

// Logs the voice span around the drawing while rec.y is still the row of this line; NewLine would
// already have moved it.
void DrawLine(Console& c, Page* page, const std::string& line) {
  if (c.accumulate) c.message += line;
  if (Contains(line, kOpenQuote) || c.voice_start) {
    VoiceLogLineStart(c.rec.y);
    c.voice_start = false;
  }
  const DrawnText drawn = DrawString(c.rec, page, line.data(), line.size());
  // With the closing mark removed, the voice ends on the line that empties the pending text.
  if (Contains(line, kCloseQuote) || (c.voice_end && c.pending.empty())) {
    VoiceLogLineEnd(WrapAdd(c.rec.y, c.rec.pitch));
    c.voice_end = false;
  }
  // Text left over means the line was broken, so the caret goes to the next row. Otherwise it
  // stays behind the drawn text and the next text continues on the same row.
  if (!c.pending.empty()) {
    NewLine(c);
  } else {
    c.rec.x = WrapAdd(c.rec.x, drawn.advance);
  }
  RaiseConsoleEvent(kEventLineDrawn, {static_cast<int32_t>(page->handle), drawn.rect.x,
                                      drawn.rect.y, drawn.rect.w, drawn.rect.h, c.skip ? 1 : 0});
}

// Resets the layout state and raises the event; no pixels are changed here. The indent must be 0
// for the top left corner to count as a line start.
void ClearWindow(Console& c) {
  VoiceLogClear();
  c.skip = false;
  c.speed = -1;
  c.rec.indent = 0;
  CaretToTopLeft(c);
  c.message.clear();
  c.accumulate = true;
  RaiseConsoleEvent(kEventConsoleCls, {});
}

// Byte 1 is the channel digit and the name starts at byte 2: "v3abc" plays "abc" on channel 3. A
// non-digit gives channel 0 but still takes up its byte. Long names are cut to the buffer, and the
// one-shot flags are used up even without a playVoice hook.
void PlayVoice(Console& c, const char* record, size_t size) {
  const int channel = size > 1 && record[1] >= '0' && record[1] <= '9' ? record[1] - '0' : 0;
  char name[kVoiceNameSize];
  const size_t name_bytes = size > 2 ? size - 2 : 0;
  const size_t n = name_bytes < sizeof name - 1 ? name_bytes : sizeof name - 1;
  std::memcpy(name, record + (size > 2 ? 2 : size), n);
  name[n] = 0;
  const bool skip = c.voice_skip_next || (g_hooks.voiceSkipDefault && g_hooks.voiceSkipDefault());
  if (g_hooks.playVoice) g_hooks.playVoice(channel, name, skip, c.voice_male_next);
  c.voice_skip_next = false;
  c.voice_male_next = false;
}

// The face follows four parameters of ten bytes, hence byte 41 (1 + 4 * 10). The record need not
// end in a zero, so the face is copied into a zeroed buffer with one spare byte first.
void SetFontFromRecord(Console& c, const char* record, size_t size) {
  char face[kFaceSize] = {};
  if (size > 41) {
    char bounded[kFaceSize + 1] = {};
    const size_t n = size - 41 < kFaceSize ? size - 41 : kFaceSize;
    std::memcpy(bounded, record + 41, n);
    CopyBounded(face, sizeof face, bounded);
  }
  SetTextFont(&c.rec, face, RecordParam(record, size, 0), RecordParam(record, size, 1),
              RecordParam(record, size, 2), RecordParam(record, size, 3));
}

// The event carries four to six values. A -99 in either of the last two is left out, so if only
// the fifth is -99 the sixth moves into its place.
void InlineGraphic(const char* record, size_t size) {
  std::vector<int32_t> values;
  for (int k = 0; k < 4; ++k) values.push_back(RecordParam(record, size, k));
  for (int k = 4; k < 6; ++k) {
    const int32_t v = RecordParam(record, size, k);
    if (v != -99) values.push_back(v);
  }
  RaiseConsoleEvent(kEventInlineGraphic, values);
}

void TakeEffect(Console& c, const char* record, size_t size) {
  auto p = [&](int k) { return RecordParam(record, size, k); };
  switch (record[0]) {
    case 'c':
      c.rec.colour = static_cast<uint32_t>(p(0));
      c.rec.shadow = p(1);
      break;
    case 'f':
      SetFontFromRecord(c, record, size);
      break;
    case 'l':
      c.rec.x = p(0);
      c.rec.y = p(1);
      break;
    // One position is remembered: a second 'o' before an 'r' overwrites the first.
    case 'o':
      c.restore_x = c.rec.x;
      c.restore_y = c.rec.y;
      c.rec.x = WrapAdd(c.rec.x, p(0));
      c.rec.y = WrapAdd(c.rec.y, p(1));
      break;
    case 'r':
      c.rec.x = c.restore_x;
      c.rec.y = c.restore_y;
      break;
    case 'g':
      InlineGraphic(record, size);
      break;
    case 's':
      c.speed = p(0);
      break;
    case 't':
      if (!c.skip && g_hooks.sleepUntil)
        g_hooks.sleepUntil(CurrentThread(), EngineClock() + static_cast<uint32_t>(p(0)));
      break;
    case 'n':
    case 'N':
      NewLine(c);
      RaiseConsoleEvent(kEventNewline, {});
      break;
    case 'p':
      c.skip = false;
      c.speed = -1;
      RecordPosition();
      RaiseConsoleEvent(kEventPageEnd, {});
      break;
    case 'v':
      PlayVoice(c, record, size);
      break;
    case 'w':
      ClearWindow(c);
      break;
    // Skipping lasts until a page end ('p') or a window clear ('w') turns it off.
    case 'z':
      c.skip = true;
      break;
    default:
      break;
  }
}

// Each digit stands twice in the table, so half the index is its value: 'a' at 20 and 'A' at 21
// both give 10. The zero byte is excluded because strchr would find the terminator.
int HexDigit(char ch) {
  static const char kDigits[] = "00112233445566778899aAbBcCdDeEfF";
  const char* at = ch ? std::strchr(kDigits, ch) : nullptr;
  return at ? static_cast<int>(at - kDigits) / 2 : 0;
}

// Writes exactly ten characters, the width RecordParam steps by; -1 becomes "0xffffffff".
void AppendHex(std::string* record, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(value));
  *record += text;
}

// A missing thread or a failed pop gives the integer 0, so the callers need no error path.
Value PopValue(ScriptThread* t) {
  Value v{};
  if (!t || !PopFromThread(t, &v)) return MakeInt(0);
  return v;
}

int32_t PopInt(ScriptThread* t) {
  Value v = PopValue(t);
  const int32_t n = HoldsObject(v) ? 0 : ValueAsInt(v);
  ReleaseValue(v);
  return n;
}

// The string is copied before its value is released. Floats get six decimals (1.5 becomes
// "1.500000"), and objects other than strings give an empty text.
std::string PopText(ScriptThread* t) {
  Value v = PopValue(t);
  std::string text;
  if (v.type == kTypeString) {
    text = StringText(v.payload);
  } else if (v.type == kTypeFloat) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(FloatBits(v.payload)));
    text = buffer;
  } else if (!HoldsObject(v)) {
    text = std::to_string(ValueAsInt(v));
  }
  ReleaseValue(v);
  return text;
}

// The counts must match the parameters TakeEffect reads for the same letter. With 0,
// ConsoleControl pops no values from the stack.
int ValueCount(char letter) {
  switch (letter) {
    case 'c':
    case 'l':
    case 'o':
      return 2;
    case 'g':
      return 6;
    case 's':
    case 't':
      return 1;
    case 'f':
      return 4;  // and the face
    default:
      return 0;
  }
}

}  // namespace

Console& TheConsole() {
  return g_console;
}

// The speed is set to -1 because 0 would count as an override. The hooks stay installed.
void ResetConsole() {
  g_console = Console{};
  g_console.speed = -1;
  g_config = ConsoleConfig{};
  VoiceLogClear();
}

void SetConsoleHooks(const ConsoleHooks& hooks) {
  g_hooks = hooks;
}

// Parameter 1 starts at byte 11 with its digits in bytes 13 to 20, so the record needs at least 21
// bytes. The "0x" itself is not checked.
int32_t RecordParam(const char* record, size_t size, int k) {
  const size_t start = 1 + 10 * static_cast<size_t>(k);
  if (k < 0 || start + 10 > size) return 0;
  uint32_t value = 0;
  for (size_t i = start + 2; i < start + 10; ++i)
    value = (value << 4) | static_cast<uint32_t>(HexDigit(record[i]));
  return static_cast<int32_t>(value);
}

// Text arriving while nothing is pending starts a new unit. Pieces added before the next show step
// join it and share one log entry and one preparation.
void ConsoleAppendText(const char* bytes, size_t size) {
  Console& c = g_console;
  if (c.pending.empty()) {
    c.pending_logged = false;
    c.pending_fresh = true;
  }
  c.pending.append(bytes, size);
}

void FitLine(Console& c, std::string* line) {
  line->clear();
  const ConsoleConfig& config = Config();
  TextSettings& r = c.rec;
  // Computed in 64 bits from the current caret, so a line continuing behind earlier text gets just
  // the rest of the row.
  const int64_t room = static_cast<int64_t>(r.area_x) + r.area_w - r.x;
  const bool line_start = AtLineStart(c);
  if (config.space_indent && r.indent != 0 && line_start) {
    const size_t space = std::strlen(kFullSpace);
    while (c.pending.compare(0, space, kFullSpace) == 0) c.pending.erase(0, space);
  }
  struct Taken {
    size_t bytes;
    int32_t indent_before;
  };
  std::vector<Taken> taken;
  int64_t running = 0;
  size_t i = 0;
  while (i < c.pending.size()) {
    const size_t n = CharBytes(c.pending, i);
    const int32_t advance = MeasureChar(r, c.pending.data() + i, n);
    // A line that starts at its start takes at least one character, so
    // fitting always moves on.
    if (running + advance > room && !(line_start && taken.empty())) break;
    // Keeps the indent from before this character, so that giving the character back can also undo
    // an indent its quote set.
    taken.push_back({n, r.indent});
    running += advance;
    const char* ch = c.pending.data() + i;
    const bool opens = std::memcmp(ch, kOpenQuote, n) == 0 ||
                       (c.bracket && n == 2 && std::memcmp(ch, kOpenParen, 2) == 0);
    const bool closes = std::memcmp(ch, kCloseQuote, n) == 0 ||
                        (c.bracket && n == 2 && std::memcmp(ch, kCloseParen, 2) == 0);
    // The next lines align behind the quote: at the left edge, a quote 24 wide with an offset of 1
    // gives an indent of 25. The check for two bytes matters because a lone lead byte could match
    // the first byte of a quote.
    if (n == 2 && opens)
      r.indent = config.space_indent
                     ? static_cast<int32_t>(static_cast<uint32_t>(config.indent_offset) +
                                            static_cast<uint32_t>(WrapSub(r.x, r.area_x)) +
                                            static_cast<uint32_t>(running))
                     : 0;
    if (n == 2 && closes) r.indent = 0;
    i += n;
  }
  // Line-break rules; the only character of a line is never given back.
  size_t give_back = 0;
  if (!taken.empty() && i < c.pending.size()) {
    const size_t count = taken.size();
    const size_t l_at = i - taken[count - 1].bytes;
    const char* L = c.pending.data() + l_at;
    const size_t l_bytes = taken[count - 1].bytes;
    const char* N = c.pending.data() + i;
    const size_t n_bytes = CharBytes(c.pending, i);
    const bool has_p = count >= 2;
    const char* P = has_p ? L - taken[count - 2].bytes : nullptr;
    const size_t p_bytes = has_p ? taken[count - 2].bytes : 0;
    // L is the last character taken, P the one before it and N the first left over. Here L moves
    // down when it may not end a line or N may not start one, unless that would leave P, itself
    // barred from ending a line, at the end.
    if (config.kinsoku_type == 0) {
      if (NoLineEnd(L, l_bytes) || NoLineStart(N, n_bytes)) {
        if (!(has_p && NoLineEnd(P, p_bytes))) give_back = 1;
      }
    } else if (room < running + 2 * static_cast<int64_t>(r.width)) {
      // Keeps the last cell for characters that may not start a line. With room 100 and width 24
      // four characters fit: an ordinary fourth is given back, while a closing mark from the list
      // stays if N is ordinary. P goes along when it may not end a line.
      if (!NoLineStart(L, l_bytes) || NoLineStart(N, n_bytes)) {
        give_back = has_p && NoLineEnd(P, p_bytes) ? 2 : 1;
      }
    }
    if (give_back >= count) give_back = count - 1;
  }
  for (size_t k = 0; k < give_back; ++k) {
    const Taken& t = taken.back();
    i -= t.bytes;
    r.indent = t.indent_before;
    taken.pop_back();
  }
  line->assign(c.pending, 0, i);
  c.pending.erase(0, i);
  if (!c.pending.empty() && r.style != 0) SetPendingAdvance(static_cast<int32_t>(room));
}

// Each early return of false lets handlers run before drawing, so the order of the checks decides
// which event scripts see first.
bool ConsoleShowStep() {
  Console& c = g_console;
  if (c.pending.empty()) {
    c.handlers_due = false;
    return true;
  }
  // The handlers of a record before this text (a window clear's, say) run
  // first: they run on this thread only once the show instruction yields.
  if (c.handlers_due) {
    c.handlers_due = false;
    return false;
  }
  // Logged before PrepareText changes it, so the log receives the text with its name and quote
  // marks.
  if (!c.pending_logged) {
    LogAppend(c.pending.data(), c.pending.size(), false, c.replaying != 0);
    c.pending_logged = true;
  }
  if (!c.on && c.replaying == 0) {
    ConsoleOn(0, 0);
    return false;
  }
  Page* page = FindPage(c.rec.page);
  if (!page) {
    // Nowhere to draw: the text is dropped rather than asked for again.
    ReportScriptError("%s", kMsgConsoleNoPage);
    c.pending.clear();
    return true;
  }
  // Cleared before preparing, so the step after a name event goes on to draw instead of raising
  // the name again.
  if (c.pending_fresh) {
    c.pending_fresh = false;
    if (PrepareText(c)) {
      return false;
    }
  }
  // With area_y 0, height 100 and size 24, row 76 still fits and 77 is full. The top left corner
  // is exempt, otherwise an area lower than one line would be cleared forever.
  const bool full = static_cast<int64_t>(c.rec.area_y) + c.rec.area_h - c.rec.size < c.rec.y;
  if (full && !AtTopLeft(c)) {
    // Unlike ClearWindow, this keeps skip, speed, `message` and the voice log, because the same
    // text goes on in the emptied area.
    CaretToTopLeft(c);
    c.rec.indent = 0;
    RecordPosition();
    RaiseConsoleEvent(kEventConsoleCls, {});
    return false;
  }
  std::string line;
  FitLine(c, &line);
  // An empty line means nothing fitted behind the caret. After NewLine the caret is at a line
  // start, where FitLine takes at least one character.
  if (!line.empty()) {
    DrawLine(c, page, line);
  } else {
    NewLine(c);
  }
  return false;
}

bool ConsoleShow() {
  const bool done = ConsoleShowStep();
  FlushConsoleEvents();
  return done;
}

void ExecuteRecord(const char* record, size_t size, bool from_replay) {
  Console& c = g_console;
  if (size == 0) return;
  // While a replay runs, records from the scripts are ignored and not logged.
  if (c.replaying != 0 && !from_replay) return;
  const bool newline = record[0] == 'n' || record[0] == 'N';
  const bool skip_newline = newline && c.skip_top_newline && AtTopLeft(c);
  // The flag lasts for one record, whichever it is. A newline skipped through it is not logged
  // either.
  c.skip_top_newline = false;
  if (skip_newline) return;
  if (!from_replay) {
    std::string entry = "\\";
    entry.append(record, size);
    LogAppend(entry.data(), entry.size(), true, false);
  }
  TakeEffect(c, record, size);
}

void ConsoleControl(ScriptThread* t, const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  Console& c = g_console;
  const char letter = static_cast<char>(bytes[0]);
  // The popped value becomes ordinary pending text and is logged with it rather than as a record.
  if (letter == 'd') {
    const std::string text = PopText(t);
    ConsoleAppendText(text.data(), text.size());
    return;
  }
  std::string record;
  const int count = ValueCount(letter);
  if (count > 0) {
    record += letter;
    // The first value popped becomes parameter 0: for 'c', popping 255 and then 1 gives
    // "c0x000000ff0x00000001". Popping happens even when ExecuteRecord will ignore the record, so
    // the stack stays balanced.
    for (int k = 0; k < count; ++k) AppendHex(&record, PopInt(t));
    if (letter == 'f') {
      std::string face = PopText(t);
      char bounded[kFaceSize];
      CopyBounded(bounded, sizeof bounded, face.c_str());
      record += bounded;
    }
  } else if (letter == 'n') {
    record.assign(1, c.in_quote ? 'N' : 'n');
  } else {
    record.assign(reinterpret_cast<const char*>(bytes), size);
  }
  ExecuteRecord(record.data(), record.size(), false);
  // Makes the next show step with pending text yield once before it draws.
  if (FlushConsoleEvents()) c.handlers_due = true;
}

// The event marks a change from off to on, so repeated calls raise nothing. During a replay the
// state changes silently.
void ConsoleOn(int32_t a, int32_t b) {
  Console& c = g_console;
  if (!c.on && c.replaying == 0) RaiseConsoleEvent(kEventConsoleOn, {a, b});
  c.on = 1;
}

void ConsoleOff(int32_t a, int32_t b) {
  Console& c = g_console;
  if (c.on && c.replaying == 0) RaiseConsoleEvent(kEventConsoleOff, {a, b});
  c.on = 0;
}

int32_t ConsoleTextSpeed() {
  return g_console.speed;
}

// Clears `on` directly, without the off event, and drops queued events so that none from before
// the load reaches the handlers. The caret, indent and `message` are left as they are.
void TextResetAfterLoad() {
  Console& c = g_console;
  ReleaseTextRaster();
  c.pending.clear();
  c.on = 0;
  c.skip_top_newline = false;
  c.handlers_due = false;
  LogHold() = 0;
  c.voice_skip_next = false;
  c.voice_male_next = false;
  DropConsoleEvents();
}

}  // namespace vk
