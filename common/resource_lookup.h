// Resource lookup: data files found by bare file name through the cache
// folder, the registered search folders (archives and folder trees) and, for
// the setup programs, plain names.
//
// A stream handed out for an archive member ends at the member's end: every
// reader sees end of file there, never the next member's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct ResStream;  // an open resource, bounded to its own bytes

// Registration of search folders. Returns 1 (archive), 0 (folder with at
// least one file) or -1 (nothing usable).
int RegisterSearchFolder(const char* name, bool isStreamFolder);
void DropSearchFolder(const char* name);
void SetCachePrefix(const char* folder);
void SetOpenPlainNames(bool on);

// Opening. FfopenTry returns nullptr when the name is not found; Ffopen
// retries with the Retry/Cancel box until it opens or the user cancels (the
// program then ends with exit code -1).
ResStream* FfopenTry(const char* name, const char* mode);
ResStream* Ffopen(const char* name, const char* mode);

size_t ResRead(ResStream* s, void* buffer, size_t size);
// Offsets are relative to the resource's first byte.
bool ResSeek(ResStream* s, int64_t offset);
int64_t ResTell(ResStream* s);
int64_t ResLength(ResStream* s);      // the resource's size in bytes
int64_t ResBaseOffset(ResStream* s);  // offset of byte 0 in the physical file
void ResClose(ResStream* s);

// Reads a whole resource into a new buffer from CheckedAlloc (free with
// CheckedFree). Returns false when not found. Sizes are bounded by the
// resource's own length.
bool ResourceReadAll(const char* name, uint8_t** data, size_t* size);

int64_t ResourceSize(const char* name);
const char* ResourcePath(const char* name, char* out, size_t outSize);
bool ResourceExists(const char* name);
uint32_t ResourceFileTime(const char* name);

// Called after every file of a folder scan so that the window stays live
// (the engine installs its message pump; nullptr for none). The lookup's
// lock is recursive, so a handler run by the pump may use the lookup.
void SetScanPumpHook(void (*pump)());

// The cache prefix in use ("" when none), with its trailing backslash.
const char* CachePrefix();

// Forgets every search folder, the cache prefix and the plain-name switch
// (tests and tools that register folders more than once).
void ResourceLookupReset();

}  // namespace vk
