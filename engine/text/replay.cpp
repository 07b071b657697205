// Replay of a logged page into the console, one log entry per turn.
#include <cstring>
#include <string>

#include "engine/text/console.h"
#include "engine/text/console_events.h"
#include "engine/text/message_log.h"

namespace vk {
namespace {

struct Replay {
  bool active;
  bool first;
  bool fine;
  bool voice_skip;
  bool page_end_seen;
  int32_t pos;
};
Replay g_replay{};
bool g_last_fine = true;
bool g_redraw_voice_skip = false;

bool Finish() {
  Console& c = TheConsole();
  // The last voice line is closed at the lower edge of the caret's row before the state is reset.
  VoiceLogFinish(WrapAdd(c.rec.y, c.rec.pitch));
  c.replaying = 0;
  g_replay = Replay{};
  return true;
}

void Clear() {
  ExecuteRecord("w", 1, true);
}

// One record entry (without its "\"); false when the replay ends here.
bool ReplayRecord(const std::string& record) {
  Replay& r = g_replay;
  // A fine page may begin with "\n", which then clears the window instead of running as a newline.
  // After a "\p", the next "\n" belongs to the following page and ends the replay.
  if (r.fine && record == "n") {
    if (r.first) {
      Clear();
      return true;
    }
    if (r.page_end_seen) return false;
  }
  if (record == "p") {
    r.page_end_seen = true;
    return true;
  }
  if (!record.empty() && record[0] == 'c') return true;
  if (!record.empty() && record[0] == 'v') {
    // The name starts after the "v" and one more character. It is noted even when the record
    // itself is skipped.
    VoiceLogNoteName(record.size() > 2 ? record.c_str() + 2 : "");
    if (r.voice_skip) return true;
  }
  ExecuteRecord(record.data(), record.size(), true);
  if (r.first && record != "w") Clear();
  return true;
}

}  // namespace

void SetReplayVoiceSkip(bool on) {
  g_redraw_voice_skip = on;
}

void SetLastNavigationFine(bool fine) {
  g_last_fine = fine;
}

bool LastNavigationFine() {
  return g_last_fine;
}

// The arguments count only on the turn that starts a replay; later turns go on from the stored
// state until Finish resets it.
bool ReplayStep(int32_t pos, bool voice_skip) {
  Console& c = TheConsole();
  Replay& r = g_replay;
  if (!r.active) {
    r = Replay{};
    r.active = true;
    r.first = true;
    r.voice_skip = voice_skip || g_redraw_voice_skip;
    if (pos == -1) {
      c.replaying = -1;
      r.fine = false;
      r.pos = LogPagePrev(kLogSize, false);
    } else {
      c.replaying = 1;
      r.fine = g_last_fine;
      r.pos = pos;
    }
  }
  // Pending text is shown to its end before the next log entry is read, which keeps the logged
  // order.
  if (!c.pending.empty()) {
    ConsoleShowStep();
    return false;
  }
  const char* content = nullptr;
  int32_t length = 0;
  if (!LogEntryAt(r.pos, &content, &length)) return Finish();
  const std::string entry(content, static_cast<size_t>(length));
  // As the first entry "\w" opens this page; any later one opens the next page.
  if (entry == "\\w" && !r.first) return Finish();
  if (!entry.empty() && entry[0] == '\\') {
    if (!ReplayRecord(entry.substr(1))) return Finish();
  } else {
    if (r.first) Clear();
    ConsoleAppendText(entry.data(), entry.size());
    c.pending_logged = true;
  }
  r.first = false;
  r.pos = LogNextEntry(r.pos);
  return false;
}

}  // namespace vk
