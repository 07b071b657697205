// Script error reports, the debug log and the developer switches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/script/builtin.h"

namespace vk {

enum class RunMode { Undecided, Development, Release };
void SetRunMode(RunMode mode);
RunMode GetRunMode();

// Reports a script-level failure: the message (the format expanded with its
// arguments) prefixed with the call trail, written to the debug log and shown
// in the Retry/Cancel box (Cancel ends the program). Silent in release mode.
// Texts from scripts or files are passed as arguments of "%s", never as the
// format.
void ReportScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The trail text for the running instruction (without the message); for tests.
void BuildErrorTrail(const char* message, char* out, size_t size);

// Appends one time-stamped entry to "debugout.log" (not in release mode).
void DebugLog(const char* text);
// Renders the top `count` values (argument 1 first) as the debug output does.
// The result is owned by the caller's buffer; it grows as needed.
struct TextBuffer {
  char* data;
  size_t size;
  size_t capacity;
};
void FormatValues(BuiltinCall& call, int count, TextBuffer* out);
void FreeTextBuffer(TextBuffer* buffer);

// Where the debug log goes (the shell sets it from the work folder); the
// default is "debugout.log" in the current folder.
void SetDebugLogPath(const char* path);

// Developer switches (registry values "ReprotNoVoice", "ReprotNoPic",
// "AutoOpenErrorLine", "FastVoicePlay").
struct DeveloperSwitches {
  bool reportNoVoice = true;
  bool reportNoPic = true;
  bool autoOpenErrorLine = true;
  bool fastVoicePlay = false;
};
DeveloperSwitches& Switches();
// Reads the switches from the settings store under "Software\<global>\<local>"
// (start-up); the setters store each change at once. FastVoicePlay reads as 0
// in release mode and its setter does nothing there.
void LoadDeveloperSwitches(const char* global, const char* local);
void SetReportNoVoice(bool on);
void SetReportNoPic(bool on);
void SetAutoOpenErrorLine(bool on);
void SetFastVoicePlay(bool on);
// Called with the full text of every report that is not silenced (tests,
// developer displays), before the box is shown.
void SetReportObserver(void (*observer)(const char* text));
// Opens the editor at an object and line (set by the developer tools).
void SetEditorHook(void (*open)(const char* objectName, int line));

}  // namespace vk
