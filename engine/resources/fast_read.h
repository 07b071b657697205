// The hard-disk cache and the work folder. "fastread.inf" (or
// "fastread.txt") next to the program names a folder on the hard disk; when
// the game runs from another drive that is not a fixed disk, archives are
// copied there before they are registered and the lookup tries that folder
// first, and save data are written under it.
#pragma once

#include <cstddef>

namespace vk {

inline constexpr size_t kFastReadLineSize = 512;

// At start-up, after the env file: reads the folder, creates its "savedata"
// subfolder and decides whether it is used.
void SetupFastRead();
// Copies `name` + ".arc" into the cache folder when the copy is missing or
// older (silent on failure). Call right before registering `name`.
void CacheArchive(const char* name);
// Development mode: the folder of "fastread.inf" becomes the work folder
// whatever the drive; its third line is kept as the editor command.
void ReadFastReadDev();

// Where a work file goes: the fast folder + "\" + name when one is set,
// else name unchanged. Returns out.
const char* WorkPath(const char* name, char* out, size_t size);

// The folder in use ("" when none) and the editor command from the file's
// third line ("" when none; the developer tools apply it when no editor is
// configured).
const char* FastFolder();
const char* FastReadEditorCommand();

// The discard-cache flag: every cached archive is copied anew.
void SetDiscardCache(bool on);
bool DiscardCache();

// The file's first three counting lines (comments and blanks cut, empty
// lines skipped; "" where a line is missing) from its bytes held in memory.
void FastReadLinesFromBytes(const void* data, size_t size, char lines[3][kFastReadLineSize]);

// Forgets the folder, the editor command and the flag (tests).
void FastReadReset();

}  // namespace vk
