/*
 * Connects script built-ins, looked up by 32-bit keys, to the text settings, the console, the
 * message log, the voice log and the glyph cache. A handler reads its arguments from the call,
 * changes or queries that shared state and may push a result. Handlers that can raise console
 * events flush the queue as their last step, and those that manage the stack themselves settle it
 * before the flush. Registration installs the key table and the console hooks; shutdown saves the
 * glyph cache and unloads the fonts loaded here.
 */
#include "engine/text/text_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "engine/graphics/page.h"
#include "engine/script/builtin.h"
#include "engine/script/interpreter.h"
#include "engine/script/opcodes.h"
#include "engine/script/script_error.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/text/console.h"
#include "engine/text/console_events.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/message_log.h"
#include "engine/text/text_messages.h"
#include "engine/text/text_render.h"
#include "engine/text/text_settings.h"
#include "platform/platform.h"

namespace vk {
namespace {

std::vector<std::string> g_loaded_fonts;

int32_t ArgOr(BuiltinCall& call, int k, int32_t fallback) {
  // Arguments are numbered from 1, so argc >= k means that argument k was passed.
  return call.argc >= k ? ArgInt(call, k) : fallback;
}

uint32_t FrontHandle() {
  return FrontBuffer() ? FrontBuffer()->handle : 0;
}

// A stack-managing built-in that is done: its arguments go, its result stays.
void FinishManaged(BuiltinCall& call, int32_t result) {
  ScriptThread* t = call.thread;
  Frame& f = CurrentFrame(t);
  while (f.top > call.first) ReleaseValue(t->stack[--f.top]);
  // The result is pushed only after the arguments are released, and not at all when the call
  // discards it, so the stack ends at call.first or one value above it.
  if (!call.discard) PushOnThread(t, MakeInt(result));
}

// Each value takes exactly ten characters, so the fields need no separator: 'l' with 16 and -1
// gives "l0x000000100xffffffff".
std::string HexRecord(char letter, std::initializer_list<int32_t> values) {
  std::string record(1, letter);
  for (int32_t v : values) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(v));
    record += text;
  }
  return record;
}

void Execute(const std::string& record) {
  ExecuteRecord(record.data(), record.size(), false);
}

// --- fontout -----------------------------------------------------------------

bool FontoutPush(BuiltinCall& call) {
  PushTextSettings(call.thread);
  return true;
}

bool FontoutPop(BuiltinCall& call) {
  PopTextSettings(call.thread);
  return true;
}

bool FontoutLocate(BuiltinCall& call) {
  TextSettings* s = CurrentTextSettings(call.thread);
  uint32_t page = static_cast<uint32_t>(ArgInt(call, 1));
  if (!FindPage(page)) {
    ReportScriptError("%s", kMsgLocateNoPage);
    // An unknown page is reported but does not stop the call: the front buffer takes its place and
    // the position is still set.
    page = FrontHandle();
  }
  s->page = page;
  s->x = ArgInt(call, 2);
  s->y = ArgInt(call, 3);
  return true;
}

bool FontoutColor(BuiltinCall& call) {
  TextSettings* s = CurrentTextSettings(call.thread);
  s->colour = static_cast<uint32_t>(ArgInt(call, 1));
  s->shadow = ArgOr(call, 2, -1);
  return true;
}

bool FontoutFont(BuiltinCall& call) {
  TextSettings* s = CurrentTextSettings(call.thread);
  // Missing arguments are derived from the size: 24 gives 12 for the third and 30 for the fourth.
  // The product with 5 is taken in 64 bits so that a large size cannot overflow it.
  const int32_t size = ArgOr(call, 2, 20);
  SetTextFace(s, ArgString(call, 1));
  SetTextFont(s, nullptr, size, ArgOr(call, 3, size / 2),
              ArgOr(call, 4, static_cast<int32_t>(static_cast<int64_t>(size) * 5 / 4)),
              ArgOr(call, 5, 0));
  return true;
}

bool Fontout(BuiltinCall& call) {
  TextSettings* s = CurrentTextSettings(call.thread);
  Page* page = FindPage(s->page);
  if (!page) {
    ReportScriptError("%s", kMsgFontoutNoPage);
    return true;
  }
  const char* text = ArgString(call, 1);
  const size_t length = std::strlen(text);
  // Alignment works on this copy, so the stored settings keep their position until the text has
  // been drawn.
  TextSettings at = *s;
  if (call.argc >= 3) {
    const int32_t w = ArgInt(call, 2), h = ArgInt(call, 3);
    // With x 100, a box width of 200 and a text 50 wide, -2 aligns right at 250, -1 stays at 100,
    // and other values centre the text at 175.
    const int32_t align = ArgOr(call, 4, 0);
    const int32_t width = MeasureString(*s, text, length);
    if (align == -2) {
      at.x = WrapSub(WrapAdd(s->x, w), width);
    } else if (align != -1) {
      at.x = WrapAdd(s->x, static_cast<int32_t>((static_cast<int64_t>(w) - width) / 2));
    }
    // The text is centred vertically in the box for every alignment value. A box lower than the
    // text size gives a negative shift, which moves the text up.
    at.y = WrapAdd(s->y, static_cast<int32_t>((static_cast<int64_t>(h) - s->size) / 2));
  }
  const DrawnText drawn = DrawString(at, page, text, length);
  // Only x is stored back, so the next call goes on after this text, while the vertical centring
  // is not carried over.
  s->x = WrapAdd(at.x, drawn.advance);
  return true;
}

bool SetAntiUse(BuiltinCall& call) {
  SetAntiAliasMode(ArgInt(call, 1));
  return true;
}

bool SetFontCache(BuiltinCall& call) {
  OpenGlyphCache(ArgString(call, 1), ArgInt(call, 2), ArgInt(call, 3));
  return true;
}

bool LoadFont(BuiltinCall& call) {
  const char* name = ArgString(call, 1);
  char under_font[300];
  std::snprintf(under_font, sizeof under_font, "font\\%s", name);
  const char* path = nullptr;
  // The name is tried as given first and then inside the font folder; an empty name or a directory
  // counts as missing.
  if (name[0] && plat::path_exists(name) && !plat::path_is_dir(name)) {
    path = name;
  } else if (name[0] && plat::path_exists(under_font) && !plat::path_is_dir(under_font)) {
    path = under_font;
  }
  if (!path) {
    ReportScriptError(kMsgLoadFontMissing, name);
    return true;
  }
  // Only paths that did load are remembered, because ShutdownText unloads everything in this list.
  if (plat::load_font_file(path)) g_loaded_fonts.emplace_back(path);
  return true;
}

// --- the console -------------------------------------------------------------

bool ConsoleSet(BuiltinCall& call) {
  Console& c = TheConsole();
  uint32_t page = static_cast<uint32_t>(ArgInt(call, 1));
  if (!FindPage(page)) {
    ReportScriptError("%s", kMsgConsoleSetNoPage);
    page = FrontHandle();
  }
  c.rec.page = page;
  // The caret goes to the top left corner of the new area. The fields are set directly, without a
  // record passing through ExecuteRecord.
  c.rec.area_x = c.rec.x = ArgInt(call, 2);
  c.rec.area_y = c.rec.y = ArgInt(call, 3);
  c.rec.area_w = ArgInt(call, 4);
  c.rec.area_h = ArgInt(call, 5);
  return true;
}

bool ConsoleFont(BuiltinCall& call) {
  const int32_t size = ArgOr(call, 2, 20);
  std::string record =
      HexRecord('f', {size, ArgOr(call, 3, size / 2),
                      ArgOr(call, 4, static_cast<int32_t>(static_cast<int64_t>(size) * 5 / 4)),
                      ArgOr(call, 5, 0)});
  char face[kFaceSize];
  CopyBounded(face, sizeof face, ArgString(call, 1));
  // The face goes last because its length varies, while the four hex fields before it always fill
  // the same 40 characters.
  record += face;
  Execute(record);
  FlushConsoleEvents();
  return true;
}

bool ConsoleColor(BuiltinCall& call) {
  Execute(HexRecord('c', {ArgInt(call, 1), ArgOr(call, 2, -1)}));
  return true;
}

bool ConsoleLocate(BuiltinCall& call) {
  Execute(HexRecord('l', {ArgInt(call, 1), ArgInt(call, 2)}));
  FlushConsoleEvents();
  return true;
}

bool ConsoleCls(BuiltinCall& call) {
  Execute("w");
  // This has to come before the flush: FinishManaged works on the current frame, and a handler
  // frame pushed by an event would take the caller's place there.
  FinishManaged(call, 0);
  FlushConsoleEvents();
  return true;
}

bool ConsoleOnBuiltin(BuiltinCall& call) {
  ConsoleOn(ArgOr(call, 1, 0), ArgOr(call, 2, 0));
  FinishManaged(call, 0);
  FlushConsoleEvents();
  return true;
}

bool ConsoleOffBuiltin(BuiltinCall& call) {
  ConsoleOff(ArgOr(call, 1, 0), ArgOr(call, 2, 0));
  FinishManaged(call, 0);
  FlushConsoleEvents();
  return true;
}

bool ConsoleIsOn(BuiltinCall& call) {
  PushInt(call, TheConsole().on);
  return true;
}

// CaretX and CaretY answer relative to the console area, while CaretSet, CaretGetX and CaretGetY
// use the stored coordinates. With x 120 and area_x 100 this gives 20 and CaretGetX gives 120.
bool CaretX(BuiltinCall& call) {
  PushInt(call, WrapSub(TheConsole().rec.x, TheConsole().rec.area_x));
  return true;
}
bool CaretY(BuiltinCall& call) {
  PushInt(call, WrapSub(TheConsole().rec.y, TheConsole().rec.area_y));
  return true;
}
bool CaretSet(BuiltinCall& call) {
  TheConsole().rec.x = ArgInt(call, 1);
  TheConsole().rec.y = ArgInt(call, 2);
  return true;
}
bool CaretGetX(BuiltinCall& call) {
  PushInt(call, TheConsole().rec.x);
  return true;
}
bool CaretGetY(BuiltinCall& call) {
  PushInt(call, TheConsole().rec.y);
  return true;
}
bool ConsoleFontSize(BuiltinCall& call) {
  PushInt(call, TheConsole().rec.size);
  return true;
}
bool GetConsoleText(BuiltinCall& call) {
  const std::string& text = TheConsole().message;
  PushTextN(call, text.data(), text.size());
  return true;
}
bool ConsoleSkipTopNewline(BuiltinCall&) {
  TheConsole().skip_top_newline = true;
  return true;
}
bool SetVoiceSkip(BuiltinCall&) {
  TheConsole().voice_skip_next = true;
  return true;
}
bool SetVoiceMale(BuiltinCall&) {
  TheConsole().voice_male_next = true;
  return true;
}

// --- the log -----------------------------------------------------------------

bool Navigate(BuiltinCall& call, bool forward, bool fine) {
  // The mode is kept because ReplayStep and ConsoleLogBack use it later: a position found by a
  // fine walk must also be replayed as a fine page.
  SetLastNavigationFine(fine);
  const int32_t pos = ArgInt(call, 1);
  // When a position other than -1 comes back unchanged, there is no further page in that
  // direction.
  PushInt(call, forward ? LogPageNext(pos, fine) : LogPagePrev(pos, fine));
  return true;
}
bool ConsolePrev(BuiltinCall& call) {
  return Navigate(call, false, true);
}
bool ConsolePrevAll(BuiltinCall& call) {
  return Navigate(call, false, false);
}
bool ConsoleNext(BuiltinCall& call) {
  return Navigate(call, true, true);
}
bool ConsoleNextAll(BuiltinCall& call) {
  return Navigate(call, true, false);
}
bool ConsoleLogBack(BuiltinCall& call) {
  // An argument of 1 gives the start of the last page; 0 or less gives kLogSize, the end of the
  // log.
  PushInt(call, LogPageBack(ArgInt(call, 1), LastNavigationFine()));
  return true;
}
bool ConsoleLogCount(BuiltinCall& call) {
  PushInt(call, LogPageCount(true));
  return true;
}
bool ConsoleLogCountAll(BuiltinCall& call) {
  PushInt(call, LogPageCount(false));
  return true;
}

// One turn of a replay; the built-in is called again until it finishes.
bool Replay(BuiltinCall& call, bool voice_skip) {
  ScriptThread* t = call.thread;
  // The frame index is taken before the step, so that the rewind below changes the frame that made
  // this call, whichever frame is current by then.
  const int32_t caller = t->frameIndex;
  // Read again on each repeated call, but ReplayStep uses it only on the turn that starts the
  // replay. Without an argument, -1 selects the last page.
  const int32_t pos = ArgOr(call, 1, -1);
  if (ReplayStep(pos, voice_skip)) {
    FinishManaged(call, 0);
  } else {
    // Asked again on the next turn, with the arguments still in place.
    t->frames[caller].ip.offset -= op::kBuiltinInstructionSize;
    SetExitCode(kExitNextThread);
  }
  // The flush comes after both branches, when the caller is already set either to go on or to
  // repeat the call. A handler frame pushed now therefore sits on a settled stack.
  FlushConsoleEvents();
  return true;
}
bool ConsoleReplay(BuiltinCall& call) {
  return Replay(call, false);
}
// Differs from ConsoleReplay only in that voice records are not executed; their names still go to
// the voice log.
bool ConsoleRedraw(BuiltinCall& call) {
  return Replay(call, true);
}
bool ConsoleRedrawSet(BuiltinCall&) {
  // This stays on until ConsoleRedrawClear and is combined with the call's own flag when a replay
  // starts, so it makes ConsoleReplay skip voices too. A replay already under way keeps the value
  // it started with.
  SetReplayVoiceSkip(true);
  return true;
}
bool ConsoleRedrawClear(BuiltinCall&) {
  SetReplayVoiceSkip(false);
  return true;
}
bool ConsoleLock(BuiltinCall&) {
  // The hold is a counter, so locks nest: after two locks and one unlock it is still 1 and
  // LogAppend keeps dropping entries.
  ++LogHold();
  return true;
}
bool ConsoleUnlock(BuiltinCall&) {
  --LogHold();
  return true;
}

bool VoiceLogCountBuiltin(BuiltinCall& call) {
  PushInt(call, VoiceLogCount());
  return true;
}
bool VoiceLogName(BuiltinCall& call) {
  // VoiceLogAt answers null outside the counted entries, which reaches the script as an empty name
  // here and as 0 in VoiceLogTop and VoiceLogHeight. A 0 can also be a real value, so only the
  // count tells the two apart.
  const VoiceLogEntry* e = VoiceLogAt(ArgInt(call, 1));
  PushText(call, e ? e->name : "");
  return true;
}
bool VoiceLogTop(BuiltinCall& call) {
  const VoiceLogEntry* e = VoiceLogAt(ArgInt(call, 1));
  PushInt(call, e ? e->top : 0);
  return true;
}
bool VoiceLogHeight(BuiltinCall& call) {
  const VoiceLogEntry* e = VoiceLogAt(ArgInt(call, 1));
  PushInt(call, e ? e->height : 0);
  return true;
}

// The handlers are reached from scripts through this table, so a new one needs a row here as well
// as its function.
constexpr BuiltinBinding kBindings[] = {
    {0xB75C3B5F, FontoutPush},
    {0x9A661709, FontoutPop},
    {0x57F6310D, FontoutLocate},
    {0x90816C6E, FontoutColor},
    {0xE186D19A, FontoutFont},
    {0x35A89417, Fontout},
    {0x7D8B2C41, SetAntiUse},
    {0x098399F2, SetFontCache},
    {0x877445CE, LoadFont},
    {0x403960F8, ConsoleSet},
    {0x5FDCCCEE, ConsoleColor},
    {0x06B3C8AC, ConsoleFont},
    {0xBA81EF8D, ConsoleLocate},
    {0xB5A1E3C9, ConsoleCls},
    {0xA2743878, ConsoleOnBuiltin},
    {0x979D1F16, ConsoleOffBuiltin},
    {0x59180BBB, ConsoleReplay},
    {0x307F28BC, ConsoleRedraw},
    {0x30FA2A29, ConsoleRedrawSet},
    {0x5C9ED743, ConsoleRedrawClear},
    {0x5B87A41D, ConsoleIsOn},
    {0x6621F84D, ConsolePrev},
    {0x728876A3, ConsoleNext},
    {0x0C6D0129, ConsolePrevAll},
    {0x6E080825, ConsoleNextAll},
    {0x3F401BBD, ConsoleLogCount},
    {0x88B4B26C, ConsoleLogCountAll},
    {0x2CB1BC41, ConsoleLogBack},
    {0x25D92502, VoiceLogName},
    {0x507F22C6, VoiceLogTop},
    {0x824D124F, VoiceLogHeight},
    {0xB0CE081A, VoiceLogCountBuiltin},
    {0xD4066E31, ConsoleLock},
    {0x4133D7A9, ConsoleUnlock},
    {0x0542E1B7, ConsoleSkipTopNewline},
    {0x05EA6E4D, GetConsoleText},
    {0x82FD765B, ConsoleFontSize},
    {0xF1F8A206, CaretSet},
    {0x5131E234, CaretX},
    {0xCC3E0342, CaretY},
    {0x0E42730D, CaretGetX},
    {0x934D927B, CaretGetY},
    {0xDF9F7749, SetVoiceMale},
    {0xACCF4004, SetVoiceSkip},
};

void HookAppend(const char* bytes, size_t size) {
  ConsoleAppendText(bytes, size);
}

}  // namespace

void RegisterTextBuiltins() {
  RegisterBuiltins(kBindings, sizeof kBindings / sizeof kBindings[0]);
  // TextHooks is filled by position, so append, show and control have to stay in the order of its
  // members.
  SetTextHooks(TextHooks{HookAppend, ConsoleShow, ConsoleControl});
}

void ReleaseThreadText(ScriptThread* t) {
  ReleaseTextStack(t);
}

void ShutdownText() {
  // Closing also saves, so glyphs added since the last save reach the file here.
  CloseGlyphCache();
  for (const std::string& path : g_loaded_fonts) plat::unload_font_file(path.c_str());
  // Emptying the list keeps a second call from unloading the same fonts again.
  g_loaded_fonts.clear();
  ReleaseTextRaster();
}

}  // namespace vk
