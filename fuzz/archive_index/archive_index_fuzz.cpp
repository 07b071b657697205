// Feeds arbitrary bytes as a whole archive file to the header and index
// checks, then searches every accepted record, plainly and through the
// range table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/archive_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vk::ArchiveHeader header;
  if (vk::ParseArchiveHeader(data, size, size, &header) != vk::ArchiveCheck::Ok) return 0;
  std::vector<vk::ArchiveRecord> records(size_t{header.entryCount} + 1);
  const uint8_t* raw = data + vk::kArchiveHeaderSize;
  size_t rawSize = size - vk::kArchiveHeaderSize;
  if (vk::ParseArchiveIndex(raw, rawSize, header, size, records.data()) != vk::ArchiveCheck::Ok)
    return 0;
  vk::ArchiveIndex index{records.data(), header.entryCount, nullptr, 0};
  vk::BuildArchiveIndexStarts(&index);
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    int64_t found = vk::FindArchiveRecord(records.data(), header.entryCount, records[i].nameHash);
    if (found < 0 || records[found].nameHash != records[i].nameHash) __builtin_trap();
    // The range table must find the same (first) record.
    if (vk::FindInArchiveIndex(index, records[i].nameHash) != found) __builtin_trap();
    if (vk::FindInArchiveIndex(index, records[i].nameHash + 1) >= 0 &&
        records[vk::FindInArchiveIndex(index, records[i].nameHash + 1)].nameHash !=
            records[i].nameHash + 1)
      __builtin_trap();
    // An accepted member lies inside the file.
    if (records[i + 1].dataOffset > size || records[i].dataOffset > records[i + 1].dataOffset)
      __builtin_trap();
  }
  vk::FreeArchiveIndexStarts(&index);
  return 0;
}
