// Building, reading and checking "VaskorArcV1.000" archives (the vkarc tool
// and the tests use this library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkarc {

// One file to pack: its bare name (code page 932) and where it lies.
struct PackInput {
  std::string name;
  std::string path;  // code page 932 path for the platform layer
};

// Collects the files of a folder tree the way the resource lookup scans it
// (skipped extensions and folders left out, folder links not followed).
bool CollectTree(const std::string& dir, std::vector<PackInput>* files, std::string* error);

// Writes an archive of `files` to `outPath` (through a temporary name, so a
// failed run leaves no partial archive). Refuses two files with the same
// bare name (ASCII case ignored) and two names with the same hash.
bool WriteArchive(const std::vector<PackInput>& files, const std::string& outPath,
                  std::string* error);

// CollectTree + WriteArchive; the output file itself is never packed.
bool PackFolder(const std::string& dir, const std::string& outPath, std::string* error);

// A member as listed from an archive.
struct MemberInfo {
  uint32_t nameHash;
  uint32_t offset;
  uint32_t size;
  std::string name;  // from the name table (code page 932)
};

// Reads and checks an archive: the header and index checks of the engine,
// then the name table (N terminated names between the index and the data,
// each hashing to its record). On failure `error` says what is wrong.
bool ReadArchive(const std::string& path, std::vector<MemberInfo>* members, std::string* error);

// Writes every member into `dir` (which must exist). Names with path parts
// are refused.
bool ExtractArchive(const std::string& path, const std::string& dir, std::string* error);

}  // namespace vkarc
