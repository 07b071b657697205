/*
 * Keeps a fixed byte buffer of log entries whose newest entry ends at the last byte, and a small
 * table of voice lines. The trailing size of an entry lets a walk step backwards and its zero lets
 * a walk step forwards; the forward step also checks the size, so both directions agree on what an
 * entry is. The page walks are built on these two steps and look for boundary records. All of it
 * is global state that callers change directly.
 */
#include "engine/text/message_log.h"

#include <cstring>

#include "common/cp932.h"
#include "engine/text/text_settings.h"

namespace vk {
namespace {

uint8_t g_log[kLogSize];
int32_t g_hold = 0;

struct VoiceLog {
  VoiceLogEntry entries[kVoiceLogEntries];
  // count never passes named: a line start is counted only on an entry whose name is already
  // filled in.
  int32_t count;  // entries with a first-line y
  int32_t named;  // entries with a name
};
VoiceLog g_voices;

// The size of the entry that ends at p, or 0 when there is no valid one.
int32_t SizeBefore(int32_t p) {
  // The last three bytes before p are the zero and the two size bytes, low byte first. For "\w"
  // they are 0, 5, 0, so the entry starts at p - 5.
  if (p < 3 || p > kLogSize) return 0;
  const int32_t size = g_log[p - 2] | (g_log[p - 1] << 8);
  if (size < 3 || size > p || g_log[p - 3] != 0) return 0;
  return size;
}

bool IsRecord(int32_t pos, const char* letters) {
  const char* content = nullptr;
  int32_t length = 0;
  if (!LogEntryAt(pos, &content, &length)) return false;
  return static_cast<int32_t>(std::strlen(letters)) == length &&
         std::memcmp(content, letters, static_cast<size_t>(length)) == 0;
}

bool IsAnyRecord(int32_t pos) {
  const char* content = nullptr;
  int32_t length = 0;
  return LogEntryAt(pos, &content, &length) && length > 0 && content[0] == '\\';
}

bool IsBoundary(int32_t pos, bool fine) {
  if (IsRecord(pos, "\\w")) return true;
  if (!fine || !IsRecord(pos, "\\n")) return false;
  // The five bytes are a whole "\p" entry: two of content, the zero and the size 5. A "\n" is a
  // boundary only directly after it.
  return pos >= 5 && std::memcmp(g_log + pos - 5, "\\p\0\x05\0", 5) == 0;
}

}  // namespace

uint8_t* MessageLog() {
  return g_log;
}

void ClearMessageLog() {
  std::memset(g_log, 0, sizeof g_log);
}

int32_t& LogHold() {
  return g_hold;
}

void LogAppend(const char* content, size_t length, bool is_record, bool blocked) {
  if (blocked || g_hold > 0) return;
  if (length > static_cast<size_t>(kLogMaxContent)) {
    if (is_record) return;
    // Cut at a character boundary so that the entry fits.
    size_t cut = 0;
    while (cut < length) {
      const size_t n = IsLeadByte(content[cut]) && cut + 1 < length ? 2 : 1;
      if (cut + n > static_cast<size_t>(kLogMaxContent)) break;
      cut += n;
    }
    length = cut;
  }
  const int32_t size = static_cast<int32_t>(length) + 3;
  // The shift may cut the oldest entry in two. What is left of it ends at a position smaller than
  // its stored size, so SizeBefore rejects it and backward walks stop there.
  std::memmove(g_log, g_log + size, static_cast<size_t>(kLogSize - size));
  uint8_t* entry = g_log + kLogSize - size;
  std::memcpy(entry, content, length);
  entry[length] = 0;
  entry[length + 1] = static_cast<uint8_t>(size & 0xFF);
  entry[length + 2] = static_cast<uint8_t>(size >> 8);
}

bool LogEntryAt(int32_t pos, const char** content, int32_t* length) {
  if (pos < 0 || pos >= kLogSize - 2) return false;
  const void* zero = std::memchr(g_log + pos, 0, static_cast<size_t>(kLogSize - 2 - pos));
  if (!zero) return false;
  const int32_t n = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - (g_log + pos));
  const int32_t end = pos + n + 3;
  // The stored size must agree with the distance to the zero. A position one byte into "\w" finds
  // length 1 and expects size 4, but the entry says 5, so it is refused.
  if (end > kLogSize || SizeBefore(end) != n + 3) return false;
  *content = reinterpret_cast<const char*>(g_log + pos);
  *length = n;
  return true;
}

int32_t LogNextEntry(int32_t pos) {
  const char* content = nullptr;
  int32_t length = 0;
  if (!LogEntryAt(pos, &content, &length)) return kLogSize;
  return pos + length + 3;
}

// Walks back to the nearest boundary that has text or a "\p" after it; boundaries with only other
// records behind them are passed over. With "\w", "Hi" and "\p" at the end of the log, the starts
// are 39985, 39990 and 39995, and the walk from 40000 answers 39985.
int32_t LogPagePrev(int32_t pos, bool fine) {
  if (pos < -1 || pos > kLogSize) return pos;
  int32_t p = pos == -1 ? kLogSize : pos;
  bool seen = false;
  for (;;) {
    const int32_t size = SizeBefore(p);
    if (size == 0) return p;
    p -= size;
    if (p < 3) return pos;
    if (!IsAnyRecord(p) || IsRecord(p, "\\p")) seen = true;
    if (IsBoundary(p, fine) && seen) return p;
  }
}

int32_t LogPageNext(int32_t pos, bool fine) {
  if (pos < -1 || pos > kLogSize) return pos;
  const int32_t start = pos == -1 ? kLogSize : pos;
  int32_t q = LogNextEntry(start);
  if (q >= kLogSize) return pos;
  while (q < kLogSize && !IsBoundary(q, fine)) q = LogNextEntry(q);
  if (q >= kLogSize) return pos;
  // Of several boundaries with no text or "\p" between them the last one is taken, the same one a
  // backward walk would stop at.
  int32_t last = q;
  for (int32_t r = LogNextEntry(q); r < kLogSize; r = LogNextEntry(r)) {
    if (IsBoundary(r, fine)) {
      last = r;
    } else if (!IsAnyRecord(r) || IsRecord(r, "\\p")) {
      break;
    }
  }
  return last;
}

int32_t LogPageCount(bool fine) {
  int32_t pos = kLogSize;
  int32_t count = 0;
  // Each step moves back by at least one entry of 3 bytes.
  for (int32_t guard = 0; guard <= kLogSize / 3; ++guard) {
    // The first step is coarse even when `fine` is set, so the newest page counts as one.
    const int32_t prev = LogPagePrev(pos, fine && count > 0);
    if (prev == pos) break;
    ++count;
    pos = prev;
  }
  return count;
}

int32_t LogPageBack(int32_t n, bool fine) {
  int32_t pos = kLogSize;
  for (int32_t i = 0; i < n && i <= kLogSize / 3; ++i) {
    const int32_t prev = LogPagePrev(pos, fine);
    if (prev == pos) break;
    pos = prev;
  }
  return pos;
}

void LogTrim() {
  for (;;) {
    const int32_t size = SizeBefore(kLogSize);
    if (size == 0) return;
    const int32_t start = kLogSize - size;
    if (IsRecord(start, "\\p")) return;
    // The remaining entries move up so that the newest one ends at kLogSize again, and the zeroed
    // front reads as unused. Without any "\p" the whole log is emptied.
    std::memmove(g_log + size, g_log, static_cast<size_t>(start));
    std::memset(g_log, 0, static_cast<size_t>(size));
  }
}

void VoiceLogClear() {
  std::memset(&g_voices, 0, sizeof g_voices);
}

int32_t VoiceLogCount() {
  return g_voices.count;
}

const VoiceLogEntry* VoiceLogAt(int32_t index) {
  if (index < 0 || index >= g_voices.count) return nullptr;
  return &g_voices.entries[index];
}

void VoiceLogNoteName(const char* name) {
  if (g_voices.named >= kVoiceLogEntries) return;
  VoiceLogEntry& e = g_voices.entries[g_voices.named++];
  CopyBounded(e.name, sizeof e.name, name);
  e.top = 0;
  e.height = 0;
}

int32_t VoiceLogNamed() {
  return g_voices.named;
}

void VoiceLogLineStart(int32_t caret_y) {
  if (g_voices.count >= kVoiceLogEntries) return;
  VoiceLogEntry& e = g_voices.entries[g_voices.count];
  if (!e.name[0]) return;
  e.top = caret_y;
  ++g_voices.count;
}

void VoiceLogLineEnd(int32_t bottom) {
  if (g_voices.count == 0) return;
  VoiceLogEntry& e = g_voices.entries[g_voices.count - 1];
  // A height of 0 marks a line that is still open, so only the first nonzero height is kept.
  if (e.height == 0) e.height = WrapSub(bottom, e.top);
}

void VoiceLogFinish(int32_t bottom) {
  VoiceLogLineEnd(bottom);
}

}  // namespace vk
