#include "common/archive_format.h"

#include <cstring>

#include "common/bytes.h"

namespace vk {

const char* ArchiveCheckText(ArchiveCheck check) {
  switch (check) {
    case ArchiveCheck::Ok:
      return "ok";
    case ArchiveCheck::ShortHeader:
      return "header shorter than 28 bytes";
    case ArchiveCheck::BadMagic:
      return "wrong magic";
    case ArchiveCheck::TooManyEntries:
      return "entry count does not fit the file";
    case ArchiveCheck::ShortIndex:
      return "index shorter than its entry count";
    case ArchiveCheck::OffsetInHeader:
      return "first data offset lies inside header or index";
    case ArchiveCheck::OffsetsDecrease:
      return "data offsets decrease";
    case ArchiveCheck::Unsorted:
      return "index not sorted by name hash";
    case ArchiveCheck::SizeMismatch:
      return "end offset differs from the file size";
  }
  return "unknown";
}

ArchiveCheck ParseArchiveHeader(const uint8_t* bytes, size_t size, uint64_t fileSize,
                                ArchiveHeader* header) {
  if (size < kArchiveHeaderSize || fileSize < kArchiveHeaderSize) return ArchiveCheck::ShortHeader;
  if (std::memcmp(bytes, kArchiveMagic, sizeof kArchiveMagic) != 0) return ArchiveCheck::BadMagic;
  header->entryCount = ReadU32(bytes + 16);
  header->nameTableOffset = ReadU32(bytes + 20);
  header->dataOffset = ReadU32(bytes + 24);
  // N + 1 records must fit between the header and the end of the file.
  uint64_t records = (fileSize - kArchiveHeaderSize) / kArchiveRecordSize;
  if (records == 0 || header->entryCount > records - 1) return ArchiveCheck::TooManyEntries;
  return ArchiveCheck::Ok;
}

ArchiveCheck ParseArchiveIndex(const uint8_t* bytes, size_t size, const ArchiveHeader& header,
                               uint64_t fileSize, ArchiveRecord* records) {
  const uint64_t count = uint64_t{header.entryCount} + 1;
  if (size / kArchiveRecordSize < count) return ArchiveCheck::ShortIndex;
  for (uint64_t i = 0; i < count; ++i) {
    records[i].nameHash = ReadU32(bytes + i * kArchiveRecordSize);
    records[i].dataOffset = ReadU32(bytes + i * kArchiveRecordSize + 4);
  }
  const uint64_t indexEnd = kArchiveHeaderSize + count * kArchiveRecordSize;
  if (records[0].dataOffset < indexEnd) return ArchiveCheck::OffsetInHeader;
  for (uint64_t i = 1; i < count; ++i)
    if (records[i].dataOffset < records[i - 1].dataOffset) return ArchiveCheck::OffsetsDecrease;
  for (uint64_t i = 1; i < header.entryCount; ++i)
    if (records[i].nameHash < records[i - 1].nameHash) return ArchiveCheck::Unsorted;
  if (records[count - 1].dataOffset != fileSize) return ArchiveCheck::SizeMismatch;
  return ArchiveCheck::Ok;
}

int64_t FindArchiveRecord(const ArchiveRecord* records, uint32_t count, uint32_t hash) {
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (records[mid].nameHash < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  return (lo < count && records[lo].nameHash == hash) ? int64_t{lo} : -1;
}

}  // namespace vk
