// The "VaskorArcV1.000" archive layout and its checks, shared by the lookup
// and the archive tools. All integers are little-endian:
//   0  16  magic (15 characters and a zero byte)
//   16  4  entry count N
//   20  4  offset of the name table
//   24  4  offset of the data area
//   28     N + 1 index records {u32 name hash, u32 data offset}; record N
//          holds hash 0 and the archive's total size
// Member i runs from offset[i] to offset[i + 1]; records are sorted by hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

inline constexpr char kArchiveMagic[16] = "VaskorArcV1.000";
inline constexpr size_t kArchiveHeaderSize = 28;
inline constexpr size_t kArchiveRecordSize = 8;

struct ArchiveHeader {
  uint32_t entryCount;
  uint32_t nameTableOffset;
  uint32_t dataOffset;
};

struct ArchiveRecord {
  uint32_t nameHash;
  uint32_t dataOffset;
};

enum class ArchiveCheck {
  Ok,
  ShortHeader,      // fewer than 28 bytes
  BadMagic,         // the first 16 bytes are not the magic
  TooManyEntries,   // N does not fit the file
  ShortIndex,       // fewer index bytes than N + 1 records
  OffsetInHeader,   // the first member starts inside the header or index
  OffsetsDecrease,  // a member would have a negative size
  Unsorted,         // hashes not ascending
  SizeMismatch,     // the end offset is not the file size
};

// Short English description of a check result (for tools and reports).
const char* ArchiveCheckText(ArchiveCheck check);

// Checks the 28 header bytes against the file size; fills *header.
ArchiveCheck ParseArchiveHeader(const uint8_t* bytes, size_t size, uint64_t fileSize,
                                ArchiveHeader* header);

// Checks the N + 1 index records (raw bytes, `size` of them) against the
// header and the file size and decodes them into `records` (room for N + 1).
// Equal hashes are accepted: an old archive with a collision still loads.
ArchiveCheck ParseArchiveIndex(const uint8_t* bytes, size_t size, const ArchiveHeader& header,
                               uint64_t fileSize, ArchiveRecord* records);

// Binary search over the first `count` records; returns the position of the
// first record with `hash`, or -1.
int64_t FindArchiveRecord(const ArchiveRecord* records, uint32_t count, uint32_t hash);

// A sorted index with a table of where each range of high hash bits begins,
// so that the binary search runs over a handful of records instead of
// touching memory all over a large index.
struct ArchiveIndex {
  const ArchiveRecord* records;  // count + 1 records, sorted
  uint32_t count;
  uint32_t* starts;  // (1 << bits) + 1 entries; nullptr for small indexes
  uint32_t bits;
};

// Fills index->starts (from CheckedAlloc) for the records given; a no-op
// for small indexes. Release with FreeArchiveIndexStarts.
void BuildArchiveIndexStarts(ArchiveIndex* index);
void FreeArchiveIndexStarts(ArchiveIndex* index);
int64_t FindInArchiveIndex(const ArchiveIndex& index, uint32_t hash);

}  // namespace vk
