// The message console: lays scenario text out line by line in a text area
// with the kinsoku rules, indentation after opening quotes, speaker names
// and voiced-line markers; executes control records; raises console events
// for the scripts' handlers; drives the replay of a logged page.
//
// The show step draws at most one line per call and answers "again" (false)
// until nothing is pending, so that the scripts' handlers run between lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/text/text_settings.h"

namespace vk {

struct ScriptThread;

// Event keys scripts register their handlers with.
inline constexpr uint32_t kEventConsoleOn = 0xF7A4C8D8;
inline constexpr uint32_t kEventConsoleOff = 0x0D9B7F0E;
inline constexpr uint32_t kEventConsoleCls = 0x93B38A0B;
inline constexpr uint32_t kEventNewline = 0x04AE36BD;
inline constexpr uint32_t kEventPageEnd = 0x20CE505D;
inline constexpr uint32_t kEventInlineGraphic = 0xD3CA70E5;
inline constexpr uint32_t kEventLineDrawn = 0x47BB540C;
inline constexpr uint32_t kEventSpeakerName = 0x44A4FF72;

struct Console {
  TextSettings rec;  // the console's own record (not on a text stack)
  int32_t on;
  int32_t replaying;  // 0, 1, or -1 while replaying the last page
  bool in_quote;
  bool skip;  // timed waits in text are ignored
  bool accumulate;
  std::string message;  // text drawn since the last window clear
  std::string pending;  // text not yet drawn (grows as needed)
  bool pending_logged;
  bool pending_fresh;  // not yet prepared (name, replacements)
  bool bracket;        // （ and ） act as quotes for the indent
  bool voice_start, voice_end;
  bool skip_top_newline;
  int32_t speed;  // text-speed override, -1 none
  int32_t restore_x, restore_y;
  bool voice_skip_next;  // next voice record in skip mode
  bool voice_male_next;
  // A control instruction raised events: their handlers get a turn before
  // the next text is drawn, as they would after a built-in.
  bool handlers_due;
};
Console& TheConsole();
// All zero, as at process start (tests).
void ResetConsole();

// Services of other subsystems the console calls; each may be null.
struct ConsoleHooks {
  // Plays a voice on a channel (skip: the voice skip mode; male: the
  // one-shot flag of set_voice_male).
  void (*playVoice)(int channel, const char* name, bool skip, bool male);
  // The script position is recorded (page full, page end).
  void (*recordPosition)();
  // The script thread sleeps until the engine clock reaches `until`.
  void (*sleepUntil)(ScriptThread* t, uint32_t until);
  // The configured voice skip mode (VOICESKIPDEF).
  bool (*voiceSkipDefault)();
};
void SetConsoleHooks(const ConsoleHooks& hooks);

// --- The text instructions
void ConsoleAppendText(const char* bytes, size_t size);
bool ConsoleShow();  // true when nothing is pending
// The show step without firing the events it raised (FlushConsoleEvents).
bool ConsoleShowStep();
void ConsoleControl(ScriptThread* t, const uint8_t* bytes, size_t size);

// Executes a control record (`size` bytes, no leading "\"). `from_replay`
// executes it without logging.
void ExecuteRecord(const char* record, size_t size, bool from_replay);
// Reads parameter k of a record ("0x" and eight hexadecimal digits at byte
// 1 + 10 k): 0 when the record is too short, non-digits count 0.
int32_t RecordParam(const char* record, size_t size, int k);

// console_on / console_off with their event parameters.
void ConsoleOn(int32_t a, int32_t b);
void ConsoleOff(int32_t a, int32_t b);
// The text-speed override (-1 none), for the built-in reporting the speed.
int32_t ConsoleTextSpeed();

// --- Line fitting, exposed for tests: moves the characters of one line
// from the pending text into `line`.
void FitLine(Console& c, std::string* line);

// --- Replay of a logged page; answers true when finished.
bool ReplayStep(int32_t pos, bool voice_skip);
void SetReplayVoiceSkip(bool on);
void SetLastNavigationFine(bool fine);
bool LastNavigationFine();

// The text reset after a saved game was loaded.
void TextResetAfterLoad();

}  // namespace vk
