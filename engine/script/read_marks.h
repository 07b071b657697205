// Read marks: which text lines of each scenario object the player has seen,
// kept across runs in "savedata\vaskor_readmark.mss" under the work folder.
//
// One record per object name (case-insensitive), newest first. Records are
// never freed while the process runs: frames cache a record, so a recompiled
// object's record is cleared and resized in place, and an object that no
// longer asks for marks leaves its record in the "no marks" state (count 0,
// not written, not found by IsRead).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

inline constexpr size_t kReadMarkNameSize = 128;
inline constexpr size_t kReadMarkHeaderSize = 148;
// Sixteen bytes beyond what the bits need, as the file format has them.
inline constexpr uint32_t kReadMarkSlack = 16;
// A larger file is not a read-mark file of ours and loads nothing.
inline constexpr uint64_t kMaxReadMarkFile = 0x40000000;

struct ReadMarkRecord {
  char name[kReadMarkNameSize];  // the object's stored name, zero-padded
  uint32_t size;                 // bytes in `bits`
  uint32_t count;                // bits in use; 0 in the "no marks" state
  uint8_t* bits;
  int32_t id;            // stable for the process, 1 and up
  ReadMarkRecord* next;  // list order, newest first
};

// The record id for an object being loaded or reloaded with `count`
// read-mark bits. Count 0: the found record (if any) goes to the "no marks"
// state and the answer is 0 (none). Same count: the record unchanged.
// Another count: the record cleared and resized to the new count. None: a
// new empty record at the head of the list.
int32_t ReadMarksFor(const char* objectName, uint32_t count);

// Sets the bit of `line` and answers whether it was set before. A line at or
// beyond the record's count (or an unknown id) sets nothing and answers false.
bool MarkLine(int32_t record, uint32_t line);

const ReadMarkRecord* ReadMarkRecordOf(int32_t id);  // nullptr when unknown
const ReadMarkRecord* ReadMarkList();                // newest first

// True when an object of that name has a record with marks. `name` is a file
// name as scripts write it: reduced as the object loader does (base name
// without extension, ".VKO", upper case).
bool IsRead(const char* name);

// The read-mark file: loaded once per process by the first run-state reset
// and written at shutdown (not when env "LOADSAVEDISABLE" is 1). Both work
// on WorkPath("savedata\vaskor_readmark.mss").
void LoadReadMarks();
void SaveReadMarks();

// The same on an explicit path (code page 932). Loading stops quietly at the
// end of the file and at the first record that is short or malformed; the
// records read before it are kept. Saving stops at the first write error
// and then leaves the file as it was.
void LoadReadMarksFrom(const char* path);
// The same on the file's bytes held in memory.
void LoadReadMarksFromBytes(const uint8_t* data, size_t size);
bool SaveReadMarksTo(const char* path);

// Connects the object loader and the line instruction to the records and
// binds the built-ins is_read and is_read_marked.
void InstallReadMarks();

// Drops every record (tests only; the engine never frees records).
void ResetReadMarksForTest();

}  // namespace vk
