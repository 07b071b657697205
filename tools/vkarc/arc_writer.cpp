/*
 * Packs files into a single archive and reads such archives back. Packing runs in a fixed order:
 * collect the inputs, plan the index by name hash, measure sizes, then write header, index, name
 * table and data in one forward pass to a temporary file that is renamed at the end. The sizes
 * measured before writing fix the offsets in the index, so the later copy has to deliver exactly
 * those byte counts. Reading checks header, index and names in turn, and extraction starts from
 * the member list this yields.
 */
#include "tools/vkarc/arc_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/archive_format.h"
#include "common/bytes.h"
#include "common/cp932.h"
#include "common/name_hash.h"
#include "common/resource_names.h"
#include "platform/platform.h"

namespace vkarc {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

// Closes the file when the scope ends, which covers the early error returns. A null file is
// accepted, so callers wrap the result of file_open first and test it afterwards. Do not copy one,
// as each copy would close the same file.
struct FileCloser {
  plat::File* file;
  ~FileCloser() {
    if (file) plat::file_close(file);
  }
};

// Lowers a copy in place, so the length stays that of the original name. MeasureFiles relies on
// this when it counts name table bytes from `lower`.
std::string Lowered(const std::string& name) {
  std::string lower = name;
  vk::LowerCp932(lower.data());
  return lower;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

struct ListContext {
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder to scan
};

bool CollectOne(const plat::DirEntry& entry, void* ctx) {
  auto* list = static_cast<ListContext*>(ctx);
  // Links to folders are dropped here, so the recursion in CollectInto cannot run round a loop of
  // links. A link to a file is kept unless its name is one to skip.
  if (entry.is_dir && (entry.is_link || vk::IsSkippedFolderName(entry.name))) return true;
  if (!entry.is_dir && vk::IsSkippedFileName(entry.name)) return true;
  list->entries.emplace_back(entry.name, entry.is_dir);
  return true;
}

// Lists one folder completely before descending, so listings are not nested. An error in a
// subfolder ends the whole walk, and files gathered up to then stay in `files`.
bool CollectInto(const std::string& dir, std::vector<PackInput>* files, std::string* error) {
  ListContext list;
  if (!plat::dir_list(dir.c_str(), CollectOne, &list)) {
    *error = "cannot list folder " + dir;
    return false;
  }
  // Sorting makes the collected order independent of the order in which the system lists a folder.
  std::sort(list.entries.begin(), list.entries.end(), [](const auto& a, const auto& b) {
    return vk::CompareNoCase(a.first.c_str(), b.first.c_str()) < 0;
  });
  for (const auto& [name, isDir] : list.entries) {
    std::string path = dir + "\\" + name;
    if (isDir) {
      if (!CollectInto(path, files, error)) return false;
    } else {
      files->push_back({name, path});
    }
  }
  return true;
}

struct Planned {
  // Points into the caller's vector, which must outlive the plan and must not grow meanwhile.
  const PackInput* input;
  std::string lower;
  uint32_t hash;
  // Stays 0 until MeasureFiles fills it in.
  uint64_t size;
};

// Sorts by hash and refuses duplicate names and hash collisions.
bool Plan(const std::vector<PackInput>& files, std::vector<Planned>* plan, std::string* error) {
  for (const PackInput& f : files) {
    // The archive stores no folders, so a member name must not contain a separator.
    if (f.name.empty() || vk::HasPathSeparator(f.name.c_str())) {
      *error = "not a bare file name: " + f.name;
      return false;
    }
    plan->push_back({&f, Lowered(f.name), vk::LowerNameHash(f.name.c_str()), 0});
  }
  // Index, name table and data area are all written in this order, which is what ties the i-th
  // name to the i-th record. The lowered name breaks ties, so equal names end up next to each
  // other.
  std::stable_sort(plan->begin(), plan->end(), [](const Planned& a, const Planned& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.lower < b.lower;
  });
  // After the sort, equal hashes are neighbours, so comparing each entry with the one before it
  // finds every clash. A record holds just the hash and an offset, so two names with one hash
  // could not be told apart.
  for (size_t i = 1; i < plan->size(); ++i) {
    const Planned& a = (*plan)[i - 1];
    const Planned& b = (*plan)[i];
    if (a.hash != b.hash) continue;
    if (a.lower == b.lower)
      *error = "duplicate name " + b.input->name + ": " + a.input->path + " and " + b.input->path;
    else
      *error = "hash collision: " + a.input->name + " and " + b.input->name + " both hash to " +
               Hex(a.hash) + "; rename one of them";
    return false;
  }
  return true;
}

bool Write(plat::File* out, const void* data, size_t size) {
  return plat::file_write(out, data, size) == size;
}

bool CopyFileInto(plat::File* out, const Planned& p, std::vector<uint8_t>* buffer,
                  std::string* error) {
  FileCloser in{plat::file_open(p.input->path.c_str(), "rb")};
  if (!in.file) {
    *error = "cannot open " + p.input->path;
    return false;
  }
  // Copies the measured size and no more, since the index written earlier already depends on it.
  // With 150000 bytes and the 64 KiB buffer the reads are 65536, 65536 and 18928. An empty file
  // writes nothing, but it must still open.
  uint64_t left = p.size;
  while (left > 0) {
    size_t want = left < buffer->size() ? static_cast<size_t>(left) : buffer->size();
    size_t got = plat::file_read(in.file, buffer->data(), want);
    if (got != want) {
      *error = "file changed while packing: " + p.input->path;
      return false;
    }
    if (!Write(out, buffer->data(), got)) {
      *error = "write failed";
      return false;
    }
    left -= got;
  }
  return true;
}

// Expects `total` to hold the size of header and index already, and adds data and terminated
// names. The sum is then the exact length of the finished archive.
bool MeasureFiles(std::vector<Planned>* plan, uint64_t* total, std::string* error) {
  for (Planned& p : *plan) {
    FileCloser in{plat::file_open(p.input->path.c_str(), "rb")};
    int64_t size = in.file ? plat::file_size(in.file) : -1;
    if (size < 0) {
      *error = "cannot open " + p.input->path;
      return false;
    }
    p.size = static_cast<uint64_t>(size);
    *total += p.size + p.lower.size() + 1;
  }
  // Offsets are stored in 32 bits. This check is what lets WriteAll narrow its 64-bit sums without
  // losing bits.
  if (*total > 0xFFFFFFFFull) {
    *error = "archive would exceed 4 GiB";
    return false;
  }
  return true;
}

bool WriteAll(plat::File* out, const std::vector<Planned>& plan, std::string* error) {
  const uint32_t count = static_cast<uint32_t>(plan.size());
  const uint64_t indexEnd = vk::kArchiveHeaderSize + (uint64_t{count} + 1) * vk::kArchiveRecordSize;
  uint64_t namesSize = 0;
  for (const Planned& p : plan) namesSize += p.input->name.size() + 1;
  const uint64_t dataStart = indexEnd + namesSize;

  // The header and index are built in memory as one block. Bytes not set below stay 0.
  std::vector<uint8_t> head(static_cast<size_t>(indexEnd), 0);
  std::memcpy(head.data(), vk::kArchiveMagic, sizeof vk::kArchiveMagic);
  vk::WriteU32(&head[16], count);
  vk::WriteU32(&head[20], static_cast<uint32_t>(indexEnd));
  vk::WriteU32(&head[24], static_cast<uint32_t>(dataStart));
  uint64_t offset = dataStart;
  // Runs one step past the last member to write a closing record with hash 0 and the end of the
  // data. Sizes are not stored: with data starting at 1000 and sizes 10, 0 and 5, the offsets are
  // 1000, 1010, 1010 and 1015, and a reader takes the differences.
  for (uint32_t i = 0; i <= count; ++i) {
    uint8_t* record = &head[vk::kArchiveHeaderSize + i * vk::kArchiveRecordSize];
    vk::WriteU32(record, i < count ? plan[i].hash : 0);
    vk::WriteU32(record + 4, static_cast<uint32_t>(offset));
    if (i < count) offset += plan[i].size;
  }
  if (!Write(out, head.data(), head.size())) {
    *error = "write failed";
    return false;
  }
  // Names keep their original case here; the lowered form serves sorting and comparison.
  for (const Planned& p : plan)
    if (!Write(out, p.input->name.c_str(), p.input->name.size() + 1)) {
      *error = "write failed";
      return false;
    }
  std::vector<uint8_t> buffer(kCopyChunk);
  for (const Planned& p : plan)
    if (!CopyFileInto(out, p, &buffer, error)) return false;
  return true;
}

bool ReadExactly(plat::File* f, uint64_t offset, void* buffer, size_t size) {
  return plat::file_seek(f, static_cast<int64_t>(offset), plat::Seek::Set) &&
         plat::file_read(f, buffer, size) == size;
}

bool CheckNames(plat::File* f, const vk::ArchiveHeader& header,
                const std::vector<vk::ArchiveRecord>& records, uint64_t fileSize,
                std::vector<MemberInfo>* members, std::string* error) {
  const uint64_t indexEnd =
      vk::kArchiveHeaderSize + (uint64_t{header.entryCount} + 1) * vk::kArchiveRecordSize;
  // records[0] exists even in an archive without members, because the closing record is counted
  // in. There it must give the same offset as the header.
  if (header.dataOffset != records[0].dataOffset) {
    *error = "data-area offset differs from the first member's offset";
    return false;
  }
  // These bounds also keep the subtraction below from wrapping when it sizes the buffer.
  if (header.nameTableOffset < indexEnd || header.nameTableOffset > header.dataOffset) {
    *error = "name table lies outside the space between index and data";
    return false;
  }
  std::vector<char> names(header.dataOffset - header.nameTableOffset);
  if (!names.empty() && !ReadExactly(f, header.nameTableOffset, names.data(), names.size())) {
    *error = "name table cannot be read";
    return false;
  }
  size_t at = 0;
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    // Looks for the terminator before the name is used as a C string, so a name cannot run past
    // the table. With two entries and a table of just "a" and its zero, `at` is 2 after the first
    // name, equals the table size, and the second entry fails.
    const void* end = at < names.size() ? std::memchr(&names[at], 0, names.size() - at) : nullptr;
    if (!end) {
      *error = "name table holds fewer than " + std::to_string(header.entryCount) + " names";
      return false;
    }
    std::string name(&names[at]);
    at += name.size() + 1;
    if (vk::LowerNameHash(name.c_str()) != records[i].nameHash) {
      *error = "name " + name + " does not match its index hash " + Hex(records[i].nameHash);
      return false;
    }
    // The size is the distance to the next record; for the last member that is the closing record.
    members->push_back({records[i].nameHash, records[i].dataOffset,
                        records[i + 1].dataOffset - records[i].dataOffset, name});
  }
  (void)fileSize;
  return true;
}

}  // namespace

bool CollectTree(const std::string& dir, std::vector<PackInput>* files, std::string* error) {
  // Trailing separators go, because CollectInto adds its own. A path of one character is kept, so
  // a root "/" does not become empty.
  std::string root = dir;
  while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  return CollectInto(root, files, error);
}

bool WriteArchive(const std::vector<PackInput>& files, const std::string& outPath,
                  std::string* error) {
  std::vector<Planned> plan;
  if (!Plan(files, &plan, error)) return false;
  // Starts with header and index, including the closing record; MeasureFiles adds the rest.
  uint64_t total = vk::kArchiveHeaderSize + (plan.size() + 1) * vk::kArchiveRecordSize;
  if (!MeasureFiles(&plan, &total, error)) return false;
  std::string temporary = outPath + ".tmp";
  plat::File* out = plat::file_open(temporary.c_str(), "wb");
  if (!out) {
    *error = "cannot create " + temporary;
    return false;
  }
  bool ok = WriteAll(out, plan, error) && plat::file_flush(out);
  // Closed before the rename or removal, since Windows refuses either on a file opened without
  // delete sharing.
  plat::file_close(out);
  if (ok && !plat::path_rename(temporary.c_str(), outPath.c_str())) {
    *error = "cannot rename " + temporary + " to " + outPath;
    ok = false;
  }
  if (!ok) plat::path_remove(temporary.c_str());
  return ok;
}

bool PackFolder(const std::string& dir, const std::string& outPath, std::string* error) {
  std::vector<PackInput> files;
  if (!CollectTree(dir, &files, error)) return false;
  char outAbsolute[1024], candidate[1024];
  // An earlier archive may lie inside the folder being packed. Absolute paths are compared without
  // regard to case, so differently written paths to the same output still match.
  if (plat::path_absolute(outPath.c_str(), outAbsolute, sizeof outAbsolute)) {
    std::erase_if(files, [&](const PackInput& f) {
      return plat::path_absolute(f.path.c_str(), candidate, sizeof candidate) &&
             vk::CompareNoCase(candidate, outAbsolute) == 0;
    });
  }
  return WriteArchive(files, outPath, error);
}

bool ReadArchive(const std::string& path, std::vector<MemberInfo>* members, std::string* error) {
  members->clear();
  FileCloser f{plat::file_open(path.c_str(), "rb")};
  if (!f.file) {
    *error = "cannot open " + path;
    return false;
  }
  int64_t size = plat::file_size(f.file);
  uint8_t head[vk::kArchiveHeaderSize];
  size_t got = plat::file_read(f.file, head, sizeof head);
  vk::ArchiveHeader header;
  // Offsets have 32 bits, so a larger file is rejected before its header is parsed.
  vk::ArchiveCheck check =
      size < 0 || size > 0xFFFFFFFFll
          ? vk::ArchiveCheck::SizeMismatch
          : vk::ParseArchiveHeader(head, got, static_cast<uint64_t>(size), &header);
  std::vector<vk::ArchiveRecord> records;
  if (check == vk::ArchiveCheck::Ok) {
    std::vector<uint8_t> raw((size_t{header.entryCount} + 1) * vk::kArchiveRecordSize);
    // Continues directly after the header, where the previous read stopped; a seek in between
    // would break this.
    got = plat::file_read(f.file, raw.data(), raw.size());
    records.resize(header.entryCount + size_t{1});
    check =
        vk::ParseArchiveIndex(raw.data(), got, header, static_cast<uint64_t>(size), records.data());
  }
  if (check != vk::ArchiveCheck::Ok) {
    *error = std::string(vk::ArchiveCheckText(check));
    return false;
  }
  return CheckNames(f.file, header, records, static_cast<uint64_t>(size), members, error);
}

bool ExtractArchive(const std::string& path, const std::string& dir, std::string* error) {
  std::vector<MemberInfo> members;
  if (!ReadArchive(path, &members, error)) return false;
  FileCloser in{plat::file_open(path.c_str(), "rb")};
  if (!in.file) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> buffer(kCopyChunk);
  // Members are written one by one, so those before a refused or failed member remain in `dir`.
  for (const MemberInfo& m : members) {
    if (!vk::IsContainedRelativePath(m.name.c_str()) || vk::HasPathSeparator(m.name.c_str())) {
      *error = "refusing member name with a path: " + m.name;
      return false;
    }
    std::string target = dir + "\\" + m.name;
    // Created before any data is copied, so a member of size 0 still yields an empty file. An
    // existing file of that name is replaced.
    FileCloser out{plat::file_open(target.c_str(), "wb")};
    if (!out.file || !plat::file_seek(in.file, m.offset, plat::Seek::Set)) {
      *error = "cannot write " + target;
      return false;
    }
    for (uint32_t left = m.size; left > 0;) {
      size_t want = left < buffer.size() ? left : buffer.size();
      if (plat::file_read(in.file, buffer.data(), want) != want ||
          !Write(out.file, buffer.data(), want)) {
        *error = "cannot copy member " + m.name;
        return false;
      }
      left -= static_cast<uint32_t>(want);
    }
  }
  return true;
}

}  // namespace vkarc
