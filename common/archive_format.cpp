/*
 * Checks raw archive header and index bytes, decodes them and finds records by name hash.
 * ParseArchiveHeader comes first, since ParseArchiveIndex needs its entry count to know how many
 * records to decode. The searches check nothing themselves and rely on the ascending order that
 * ParseArchiveIndex enforces. For larger indexes a table of range starts narrows the search.
 */
#include "common/archive_format.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"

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
  // The fields are written before the count is checked, so *header is meaningful only after Ok.
  header->entryCount = ReadU32(bytes + 16);
  header->nameTableOffset = ReadU32(bytes + 20);
  header->dataOffset = ReadU32(bytes + 24);
  // N + 1 records must fit between the header and the end of the file.
  uint64_t records = (fileSize - kArchiveHeaderSize) / kArchiveRecordSize;
  // A 52-byte file has room for (52 - 28) / 8 = 3 records, so N may be 2 at most. The zero test
  // keeps records - 1 from wrapping.
  if (records == 0 || header->entryCount > records - 1) return ArchiveCheck::TooManyEntries;
  return ArchiveCheck::Ok;
}

ArchiveCheck ParseArchiveIndex(const uint8_t* bytes, size_t size, const ArchiveHeader& header,
                               uint64_t fileSize, ArchiveRecord* records) {
  // Widened first, so that the largest 32-bit entry count plus one does not become 0.
  const uint64_t count = uint64_t{header.entryCount} + 1;
  if (size / kArchiveRecordSize < count) return ArchiveCheck::ShortIndex;
  for (uint64_t i = 0; i < count; ++i) {
    records[i].nameHash = ReadU32(bytes + i * kArchiveRecordSize);
    records[i].dataOffset = ReadU32(bytes + i * kArchiveRecordSize + 4);
  }
  // With N = 2 the index ends at 28 + 3 * 8 = 52, the lowest offset a first member may have.
  const uint64_t indexEnd = kArchiveHeaderSize + count * kArchiveRecordSize;
  if (records[0].dataOffset < indexEnd) return ArchiveCheck::OffsetInHeader;
  for (uint64_t i = 1; i < count; ++i)
    if (records[i].dataOffset < records[i - 1].dataOffset) return ArchiveCheck::OffsetsDecrease;
  // Stops before the end record, whose hash of 0 would break the ascending order.
  for (uint64_t i = 1; i < header.entryCount; ++i)
    if (records[i].nameHash < records[i - 1].nameHash) return ArchiveCheck::Unsorted;
  // Together with the non-decreasing offsets this keeps each member inside the file.
  if (records[count - 1].dataOffset != fileSize) return ArchiveCheck::SizeMismatch;
  return ArchiveCheck::Ok;
}

int64_t FindArchiveRecord(const ArchiveRecord* records, uint32_t count, uint32_t hash) {
  if (count == 0) return -1;
  // Branch-free lower bound: the loop's shape does not depend on the data,
  // so it costs no mispredicted jumps.
  const ArchiveRecord* base = records;
  uint32_t length = count;
  while (length > 1) {
    uint32_t half = length / 2;
    // Hashes 10, 20, 20, 30 searched for 20: half 2 keeps base at 0, then half 1 moves it to 1,
    // the first of the equal pair.
    base = (base[half - 1].nameHash < hash) ? base + half : base;
    length -= half;
  }
  if (base->nameHash < hash) ++base;
  auto at = static_cast<uint32_t>(base - records);
  // base may now be one past the last record, so the position is tested before the hash is read.
  return (at < count && base->nameHash == hash) ? int64_t{at} : -1;
}

void BuildArchiveIndexStarts(ArchiveIndex* index) {
  index->starts = nullptr;
  index->bits = 0;
  if (index->count < 256) return;
  // About four records per range.
  uint32_t bits = 1;
  while (bits < 20 && (uint32_t{1} << (bits + 2)) < index->count) ++bits;
  const uint32_t ranges = uint32_t{1} << bits;
  auto* starts = static_cast<uint32_t*>(CheckedAlloc((size_t{ranges} + 1) * sizeof(uint32_t)));
  // One forward sweep serves all ranges, because the records are sorted. 256 records give 6 bits,
  // thus 64 ranges.
  uint32_t at = 0;
  for (uint32_t r = 0; r < ranges; ++r) {
    while (at < index->count && (index->records[at].nameHash >> (32 - bits)) < r) ++at;
    starts[r] = at;
  }
  starts[ranges] = index->count;
  index->starts = starts;
  index->bits = bits;
}

void FreeArchiveIndexStarts(ArchiveIndex* index) {
  CheckedFree(index->starts);
  index->starts = nullptr;
  index->bits = 0;
}

int64_t FindInArchiveIndex(const ArchiveIndex& index, uint32_t hash) {
  // Without a table bits is 0, and the shift below would be by 32, which is undefined.
  if (!index.starts) return FindArchiveRecord(index.records, index.count, hash);
  const uint32_t range = hash >> (32 - index.bits);
  const uint32_t first = index.starts[range];
  // An empty range has equal neighbouring starts, so the count is 0 and the answer -1. A hit is
  // relative to first.
  int64_t found = FindArchiveRecord(index.records + first, index.starts[range + 1] - first, hash);
  return found < 0 ? -1 : found + first;
}

}  // namespace vk
