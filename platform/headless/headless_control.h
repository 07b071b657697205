// Test hooks of the headless backend. Only tests and tools built against the
// headless backend include this header; the core never does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::headless {

// Transcript lines (UTF-8, without newline) written since init, also when no
// transcript file was asked for. Bounded to the most recent 10000.
std::vector<std::string> TranscriptLines();
void TranscriptClear();

// Feeds input-script lines ("MS click X Y", ...; several lines separated by
// '\n') as if they stood in the --input file. `source` names them in error
// messages. Returns the number of lines that were refused.
int InjectInput(const char* lines, const char* source = "injected input");
// Drops every queued message and every pending input event.
void MessagesClear();

// Replaces the --answer list for the following message boxes.
void SetAnswers(const char* answers);

// A settings-file text read into a store and written out again, as the
// store does on every write (lines it cannot read are reported on stderr).
std::string SettingsTextRoundTrip(const std::string& text);

// The last text given to clipboard_set_text (code page 932).
std::string ClipboardText();

}  // namespace plat::headless
