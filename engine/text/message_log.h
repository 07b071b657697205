// The message log: a 40000-byte buffer of everything the console showed,
// the page walks over it, and the voice log of the current window.
//
// Entries end exactly at byte 40000; older bytes fall off the front. An
// entry is its content (console text, or "\" and a control record), a zero
// and a little-endian uint16 size (content + 3). Positions are entry starts;
// 40000 stands for the end. A size below 3, larger than its position, or not
// preceded by a zero marks the beginning of the used part: positions, sizes
// and contents from a save file are never trusted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

inline constexpr int32_t kLogSize = 40000;
inline constexpr int32_t kLogMaxContent = kLogSize - 3;
inline constexpr int kVoiceLogEntries = 20;
inline constexpr size_t kVoiceNameSize = 260;

// The buffer itself (saved and loaded by the save files).
uint8_t* MessageLog();
void ClearMessageLog();

// Appends an entry unless the hold is above 0 or `blocked` (replaying).
// Text longer than the buffer is cut at a character boundary; records that
// long are not logged.
void LogAppend(const char* content, size_t length, bool is_record, bool blocked);
int32_t& LogHold();

// Page walks; `fine` also counts "\n" after "\p" as a page start. A
// position outside -1..40000 is answered unchanged.
int32_t LogPagePrev(int32_t pos, bool fine);
int32_t LogPageNext(int32_t pos, bool fine);
// Pages from the end (coarse throughout, or coarse then fine).
int32_t LogPageCount(bool fine);
// The start of the n-th page from the end (1 = the last page).
int32_t LogPageBack(int32_t n, bool fine);

// The entry at a position: content and its length; false when there is no
// valid entry there.
bool LogEntryAt(int32_t pos, const char** content, int32_t* length);
// The start of the entry after `pos` (kLogSize when none).
int32_t LogNextEntry(int32_t pos);

// Removes the newest entries down to the last "\p" (after a load).
void LogTrim();

// --- Voice log
struct VoiceLogEntry {
  char name[kVoiceNameSize];
  int32_t top;
  int32_t height;
};
void VoiceLogClear();
int32_t VoiceLogCount();
const VoiceLogEntry* VoiceLogAt(int32_t index);  // nullptr outside 0..count-1
// Notes a voice name for the next entry (replay).
void VoiceLogNoteName(const char* name);
int32_t VoiceLogNamed();  // entries with a name so far
void VoiceLogLineStart(int32_t caret_y);
void VoiceLogLineEnd(int32_t bottom);
// The last counted entry gets a height if it has none.
void VoiceLogFinish(int32_t bottom);

}  // namespace vk
