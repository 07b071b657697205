// Feeds arbitrary bytes as a whole archive file to the header and index
// checks, then searches every accepted record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/archive_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vk::ArchiveHeader header;
  if (vk::ParseArchiveHeader(data, size, size, &header) != vk::ArchiveCheck::Ok) return 0;
  std::vector<vk::ArchiveRecord> records(size_t{header.entryCount} + 1);
  const uint8_t* index = data + vk::kArchiveHeaderSize;
  size_t indexSize = size - vk::kArchiveHeaderSize;
  if (vk::ParseArchiveIndex(index, indexSize, header, size, records.data()) != vk::ArchiveCheck::Ok)
    return 0;
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    int64_t found = vk::FindArchiveRecord(records.data(), header.entryCount, records[i].nameHash);
    if (found < 0 || records[found].nameHash != records[i].nameHash) __builtin_trap();
    // An accepted member lies inside the file.
    if (records[i + 1].dataOffset > size || records[i].dataOffset > records[i + 1].dataOffset)
      __builtin_trap();
  }
  return 0;
}
