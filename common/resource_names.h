// Which names the resource lookup and the archive builder consider: files
// with the extensions below and the folders "debuginfo", "mdb" and any whose
// name ends in "." are never scanned; ".ogg" and ".wav" are audio names,
// which prefer the search folders over the cache folder.
#pragma once

namespace vk {

bool IsSkippedFileName(const char* name);
bool IsSkippedFolderName(const char* name);
bool IsAudioName(const char* name);
// True when the name holds a path separator ('\\' or '/', trail bytes aside).
bool HasPathSeparator(const char* name);
// True for a relative path that stays inside the folder it is joined to:
// no leading separator, no drive, no ".." component.
bool IsContainedRelativePath(const char* path);

}  // namespace vk
