// The archive format: the index checks on byte buffers, corrupt archives
// ending the program with the corrupt-file message, and the archive tool's
// refusals and checks.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/archive_format.h"
#include "common/bytes.h"
#include "common/name_hash.h"
#include "common/resource_lookup.h"
#include "platform/platform.h"
#include "tests/resources/res_fixture.h"
#include "tools/vkarc/arc_writer.h"

namespace {

using restest::ResFixture;

// Builds archive bytes from (hash, size) pairs without names.
std::string RawArchive(const std::vector<std::pair<uint32_t, uint32_t>>& members) {
  const uint32_t n = static_cast<uint32_t>(members.size());
  const uint32_t indexEnd = 28 + 8 * (n + 1);
  std::string bytes(indexEnd, '\0');
  std::memcpy(&bytes[0], vk::kArchiveMagic, 16);
  vk::WriteU32(&bytes[16], n);
  vk::WriteU32(&bytes[20], indexEnd);
  vk::WriteU32(&bytes[24], indexEnd);
  uint32_t offset = indexEnd;
  for (uint32_t i = 0; i <= n; ++i) {
    vk::WriteU32(&bytes[28 + 8 * i], i < n ? members[i].first : 0);
    vk::WriteU32(&bytes[32 + 8 * i], offset);
    if (i < n) offset += members[i].second;
  }
  bytes.resize(offset, 'x');
  return bytes;
}

vk::ArchiveCheck Check(const std::string& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  vk::ArchiveHeader header;
  vk::ArchiveCheck c = vk::ParseArchiveHeader(b, bytes.size(), bytes.size(), &header);
  if (c != vk::ArchiveCheck::Ok) return c;
  std::vector<vk::ArchiveRecord> records(header.entryCount + size_t{1});
  return vk::ParseArchiveIndex(b + 28, bytes.size() - 28, header, bytes.size(), records.data());
}

using Mutation = std::function<void(std::string&)>;
struct CorruptCase {
  const char* what;
  Mutation mutate;
  vk::ArchiveCheck expected;
};

const std::vector<CorruptCase>& CorruptCases() {
  static const std::vector<CorruptCase> cases = {
      {"one byte longer", [](std::string& b) { b += 'x'; }, vk::ArchiveCheck::SizeMismatch},
      {"one byte shorter", [](std::string& b) { b.pop_back(); }, vk::ArchiveCheck::SizeMismatch},
      {"unsorted", [](std::string& b) { std::swap_ranges(&b[28], &b[32], &b[36]); },
       vk::ArchiveCheck::Unsorted},
      {"decreasing offsets", [](std::string& b) { vk::WriteU32(&b[40], vk::ReadU32(&b[32]) - 1); },
       vk::ArchiveCheck::OffsetsDecrease},
      {"offset inside the index", [](std::string& b) { vk::WriteU32(&b[32], 30); },
       vk::ArchiveCheck::OffsetInHeader},
      {"wrong magic", [](std::string& b) { b[6] = 'a'; }, vk::ArchiveCheck::BadMagic},
      {"huge entry count", [](std::string& b) { vk::WriteU32(&b[16], 0xFFFFFFFFu); },
       vk::ArchiveCheck::TooManyEntries},
      {"entry count one too many", [](std::string& b) { vk::WriteU32(&b[16], 4); },
       vk::ArchiveCheck::OffsetInHeader},
      {"header cut short", [](std::string& b) { b.resize(20); }, vk::ArchiveCheck::ShortHeader},
  };
  return cases;
}

// Three members in hash order.
std::string ValidArchive() {
  return RawArchive({{0x100, 5}, {0x200, 0}, {0x300, 7}});
}

TEST(ArchiveFormat, ValidIndexesPassAndEqualHashesAreKept) {
  EXPECT_EQ(Check(ValidArchive()), vk::ArchiveCheck::Ok);
  EXPECT_EQ(Check(RawArchive({})), vk::ArchiveCheck::Ok);
  // An old archive with a hash collision must still load.
  EXPECT_EQ(Check(RawArchive({{0x100, 1}, {0x100, 2}})), vk::ArchiveCheck::Ok);
}

TEST(ArchiveFormat, EveryCorruptionIsNamed) {
  for (const CorruptCase& c : CorruptCases()) {
    std::string bytes = ValidArchive();
    c.mutate(bytes);
    EXPECT_EQ(Check(bytes), c.expected) << c.what;
  }
}

TEST(ArchiveFormat, BinarySearchFindsFirstOfEqualHashesAndMissesOthers) {
  const vk::ArchiveRecord records[] = {{1, 0}, {5, 0}, {5, 0}, {9, 0}, {0, 0}};
  EXPECT_EQ(vk::FindArchiveRecord(records, 4, 1), 0);
  EXPECT_EQ(vk::FindArchiveRecord(records, 4, 5), 1);
  EXPECT_EQ(vk::FindArchiveRecord(records, 4, 9), 3);
  EXPECT_EQ(vk::FindArchiveRecord(records, 4, 0), -1);  // the end record is never compared
  EXPECT_EQ(vk::FindArchiveRecord(records, 4, 6), -1);
  EXPECT_EQ(vk::FindArchiveRecord(records, 0, 1), -1);
}

TEST(ArchiveFormat, RangeTableFindsWhatThePlainSearchFinds) {
  // Random sorted hashes with runs of equal ones and both extremes.
  std::vector<vk::ArchiveRecord> records;
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    records.push_back({x, 0});
    if (i % 97 == 0) records.push_back({x, 0});
  }
  records.push_back({0, 0});
  records.push_back({0xFFFFFFFFu, 0});
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.nameHash < b.nameHash; });
  const auto count = static_cast<uint32_t>(records.size());
  records.push_back({0, 0});  // the end record
  vk::ArchiveIndex index{records.data(), count, nullptr, 0};
  vk::BuildArchiveIndexStarts(&index);
  ASSERT_NE(index.starts, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t probe : {records[i].nameHash, records[i].nameHash + 1, records[i].nameHash - 1})
      ASSERT_EQ(vk::FindInArchiveIndex(index, probe),
                vk::FindArchiveRecord(records.data(), count, probe))
          << probe;
  }
  vk::FreeArchiveIndexStarts(&index);
}

class CorruptArchiveTest : public ResFixture, public testing::WithParamInterface<size_t> {};

TEST_P(CorruptArchiveTest, EndsTheProgramWithTheCorruptFileMessage) {
  const CorruptCase& c = CorruptCases()[GetParam()];
  Write("src\\a.png", "aaaaa");
  Write("src\\b.png", "");
  Write("src\\c.png", "ccccccc");
  Pack("src", "good.arc");
  std::string bytes = Read("good.arc");
  c.mutate(bytes);
  Write("data.arc", bytes);
  EXPECT_EXIT(
      {
        Init("ok");
        vk::RegisterSearchFolder("data", false);
      },
      restest::ExitedWithMinusOne, "")
      << c.what;
  EXPECT_NE(Transcript().find("ファイル[data]が破損しています。再インストールしてください"),
            std::string::npos)
      << c.what << "\n"
      << Transcript();
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptArchiveTest, testing::Range<size_t>(0, 9));

class ArchiveToolTest : public ResFixture {};

TEST_F(ArchiveToolTest, PackedArchiveListsSortedWithNamesAndSizes) {
  Write("src\\b.png", "bb");
  Write("src\\deep\\A.PNG", "a");
  Write("src\\skip.txt", "never packed");
  Write("src\\mdb\\hidden.png", "never packed");
  Pack("src", "out.arc");
  std::vector<vkarc::MemberInfo> members;
  std::string error;
  ASSERT_TRUE(vkarc::ReadArchive(Path("out.arc"), &members, &error)) << error;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_LT(members[0].nameHash, members[1].nameHash);
  for (const auto& m : members) {
    EXPECT_EQ(m.nameHash, vk::LowerNameHash(m.name.c_str()));
    EXPECT_EQ(m.size, m.name == "A.PNG" ? 1u : 2u) << m.name;
  }
  MakeDir("out");
  ASSERT_TRUE(vkarc::ExtractArchive(Path("out.arc"), Path("out"), &error)) << error;
  EXPECT_EQ(Read("out\\A.PNG"), "a");
  EXPECT_EQ(Read("out\\b.png"), "bb");
}

TEST_F(ArchiveToolTest, RefusesDuplicateBareNamesAndHashCollisions) {
  Write("dup\\one\\Same.png", "1");
  Write("dup\\two\\same.PNG", "2");
  std::string error;
  EXPECT_FALSE(vkarc::PackFolder(Path("dup"), Path("dup.arc"), &error));
  EXPECT_NE(error.find("duplicate name"), std::string::npos) << error;
  EXPECT_FALSE(plat::path_exists(Path("dup.arc").c_str()));

  // These two names share one CRC-32.
  ASSERT_EQ(vk::LowerNameHash("uablaijhsa.bin"), vk::LowerNameHash("pfcxpytzcn.bin"));
  Write("coll\\uablaijhsa.bin", "1");
  Write("coll\\pfcxpytzcn.bin", "2");
  EXPECT_FALSE(vkarc::PackFolder(Path("coll"), Path("coll.arc"), &error));
  EXPECT_NE(error.find("hash collision"), std::string::npos) << error;
}

TEST_F(ArchiveToolTest, VerifyFindsBadNameTablesAndExtractRefusesPaths) {
  // A name whose hash matches but that climbs out of the target folder.
  const char* evil = "..\\evil.bin";
  std::string bytes = RawArchive({{vk::LowerNameHash(evil), 3}});
  std::string named = bytes.substr(0, 44) + evil + std::string(1, '\0') + bytes.substr(44);
  vk::WriteU32(&named[24], 44 + 12);
  vk::WriteU32(&named[32], 44 + 12);
  vk::WriteU32(&named[40], static_cast<uint32_t>(named.size()));
  Write("evil.arc", named);
  std::vector<vkarc::MemberInfo> members;
  std::string error;
  ASSERT_TRUE(vkarc::ReadArchive(Path("evil.arc"), &members, &error)) << error;
  MakeDir("x");
  EXPECT_FALSE(vkarc::ExtractArchive(Path("evil.arc"), Path("x"), &error));
  EXPECT_FALSE(plat::path_exists(Path("evil.bin").c_str()));

  // Names that do not match their hashes, and a name table without names.
  std::string wrong = named;
  wrong[44 + 3] = 'x';
  Write("wrong.arc", wrong);
  EXPECT_FALSE(vkarc::ReadArchive(Path("wrong.arc"), &members, &error));
  EXPECT_NE(error.find("does not match"), std::string::npos) << error;
  Write("nameless.arc", bytes);
  EXPECT_FALSE(vkarc::ReadArchive(Path("nameless.arc"), &members, &error));
  Write("corrupt.arc", bytes + "x");
  EXPECT_FALSE(vkarc::ReadArchive(Path("corrupt.arc"), &members, &error));
  EXPECT_NE(error.find("end offset"), std::string::npos) << error;
}

}  // namespace
