// Read-mark records, their bits and the read-mark file.
#include "engine/script/read_marks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/bytes.h"

namespace {

// Checks the records that remember which lines of a script object have been read, in memory and
// through a file. ReadMarksFor finds or makes a record and returns its id, and MarkLine sets a bit
// and tells whether it was already set. The list of records is global, so each test starts from an
// empty one and has a temporary folder for its file. Record builds the raw bytes of one file
// entry: a 128-byte name, size, count, three spare words, then the bits from byte 148 on.
class ReadMarks : public testing::Test {
 protected:
  void SetUp() override {
    vk::ResetReadMarksForTest();
    char pattern[] = "/tmp/vk_read_marks_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The folder can be removed only when empty, so the file goes first.
  void TearDown() override {
    vk::ResetReadMarksForTest();
    std::remove(Path().c_str());
    rmdir(dir_.c_str());
  }
  std::string Path() const { return dir_ + "/marks.mss"; }

  // The size and count fields are given apart from the real number of bit bytes, so an entry can
  // contradict itself. The spare words stay zero.
  static std::string Record(const char* name, uint32_t size, uint32_t count, size_t bits,
                            uint8_t fill = 0, bool terminateName = true) {
    std::string r(148 + bits, '\0');
    // Filling all 128 bytes with a letter leaves a name field without any ending zero.
    std::memset(r.data(), 'N', 128);
    if (terminateName) {
      std::memset(r.data(), 0, 128);
      std::memcpy(r.data(), name, std::strlen(name));
    }
    vk::WriteU32(r.data() + 128, size);
    vk::WriteU32(r.data() + 132, count);
    std::memset(r.data() + 148, fill, bits);
    return r;
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete for
  // the next reader.
  void WriteFile(const std::string& bytes) { std::ofstream(Path(), std::ios::binary) << bytes; }
  std::string ReadFile() {
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};

TEST_F(ReadMarks, ALineIsNewOnceThenRead) {
  int32_t id = vk::ReadMarksFor("SCENE.VKO", 20);
  ASSERT_GT(id, 0);
  EXPECT_FALSE(vk::MarkLine(id, 10));
  EXPECT_TRUE(vk::MarkLine(id, 10));
  EXPECT_FALSE(vk::MarkLine(id, 11));
  EXPECT_FALSE(vk::MarkLine(id, 20)) << "beyond the count";
  EXPECT_FALSE(vk::MarkLine(id, 20));
  EXPECT_FALSE(vk::MarkLine(id, 0xFFFFFFFFu));
  EXPECT_FALSE(vk::MarkLine(0, 1));
  EXPECT_FALSE(vk::MarkLine(999, 1));
  const vk::ReadMarkRecord* r = vk::ReadMarkRecordOf(id);
  ASSERT_NE(r, nullptr);
  // (20 + 7) / 8 = 3 bytes for the bits and 16 more, 19 in all.
  EXPECT_EQ(r->size, (20u + 7) / 8 + 16);
  EXPECT_EQ(r->bits[1], 0x0C);  // lines 10 and 11, least significant bit first
}

TEST_F(ReadMarks, RecompiledObjectsKeepTheirRecordInPlace) {
  int32_t id = vk::ReadMarksFor("SCENE.VKO", 20);
  vk::MarkLine(id, 3);
  EXPECT_EQ(vk::ReadMarksFor("scene.vko", 20), id) << "same count, found without case";
  EXPECT_TRUE(vk::MarkLine(id, 3)) << "the marks are kept";

  // The bits grow from 19 to 641 bytes while the id stays the same; marks made under the old count
  // are dropped.
  EXPECT_EQ(vk::ReadMarksFor("SCENE.VKO", 5000), id) << "another count: the same record";
  EXPECT_EQ(vk::ReadMarkRecordOf(id)->count, 5000u);
  EXPECT_FALSE(vk::MarkLine(id, 3)) << "cleared";
  EXPECT_FALSE(vk::MarkLine(id, 4999));
  EXPECT_TRUE(vk::MarkLine(id, 4999)) << "the new bits are usable";

  // A count of 0 returns no id but keeps the record's place, so a later count gets the old id
  // back.
  EXPECT_EQ(vk::ReadMarksFor("SCENE.VKO", 0), 0) << "no marks asked: none";
  EXPECT_FALSE(vk::MarkLine(id, 1)) << "a frame that cached the id is harmless";
  EXPECT_FALSE(vk::IsRead("SCENE"));
  EXPECT_EQ(vk::ReadMarksFor("SCENE.VKO", 8), id);
  // The folder, the extension and the case are ignored in the match. No line has been marked since
  // the record was renewed, so this asks for a record with marks, not for a read line.
  EXPECT_TRUE(vk::IsRead("data\\Scene.vks"));
  EXPECT_FALSE(vk::IsRead("other"));
}

TEST_F(ReadMarks, FileRoundTripWritesZerosInTheSpareWords) {
  int32_t a = vk::ReadMarksFor("A.VKO", 9);
  int32_t b = vk::ReadMarksFor("B.VKO", 3);
  vk::ReadMarksFor("EMPTY.VKO", 4);
  vk::ReadMarksFor("EMPTY.VKO", 0);  // not written
  vk::MarkLine(a, 8);
  vk::MarkLine(b, 0);
  ASSERT_TRUE(vk::SaveReadMarksTo(Path().c_str()));
  std::string file = ReadFile();
  // Two headers, then 18 bytes for A with 9 lines and 17 for B with 3: 331 bytes.
  ASSERT_EQ(file.size(), 2 * 148u + (2 + 16) + (1 + 16));
  // Newest first: B, then A.
  EXPECT_STREQ(file.c_str(), "B.VKO");
  EXPECT_EQ(vk::ReadU32(file.data() + 128), 17u);
  EXPECT_EQ(vk::ReadU32(file.data() + 132), 3u);
  for (int w = 0; w < 3; ++w) EXPECT_EQ(vk::ReadU32(file.data() + 136 + 4 * w), 0u);
  // B.VKO takes 5 bytes, so bytes 5 to 127 of the name field must be zero.
  EXPECT_EQ(std::string(file.data() + 128 - 123, 123), std::string(123, '\0'))
      << "the name field is zero-padded";

  // Empties the list so that the marks found below can only come from the file.
  vk::ResetReadMarksForTest();
  vk::LoadReadMarksFrom(Path().c_str());
  int32_t a2 = vk::ReadMarksFor("A.VKO", 9);
  int32_t b2 = vk::ReadMarksFor("B.VKO", 3);
  EXPECT_TRUE(vk::MarkLine(a2, 8));
  EXPECT_FALSE(vk::MarkLine(a2, 7));
  EXPECT_TRUE(vk::MarkLine(b2, 0));
}

TEST_F(ReadMarks, MalformedRecordsEndTheListAndKeepWhatCameBefore) {
  // A count of 8 needs 1 + 16 = 17 bytes; the 0xFF fill marks all eight lines as read.
  const std::string good = Record("GOOD.VKO", 17, 8, 17, 0xFF);
  struct Case {
    const char* what;
    std::string bad;
    // Bytes appended after a cut record would fill up its missing part, so nothing may follow it.
    bool last;  // a cut record can only be the last one
  } cases[] = {
      {"a name without its zero", Record("X", 17, 8, 17, 0, false), false},
      {"fewer bytes than the count needs", Record("X.VKO", 1, 100, 1), false},
      {"a size beyond the file", Record("X.VKO", 100000, 8, 17), false},
      {"a count near 2^32 with small bits", Record("X.VKO", 20, 0xFFFFFFF8u, 20), false},
      {"a short header", Record("X.VKO", 17, 8, 0).substr(0, 100), true},
      {"short bits", Record("X.VKO", 17, 8, 17).substr(0, 148 + 5), true},
  };
  for (const Case& c : cases) {
    vk::ResetReadMarksForTest();
    // The bad record stands between two good ones, which shows both that the first is kept and
    // that the third is not reached.
    WriteFile(good + c.bad + (c.last ? "" : Record("LATER.VKO", 17, 8, 17, 0xFF)));
    vk::LoadReadMarksFrom(Path().c_str());
    int32_t id = vk::ReadMarksFor("GOOD.VKO", 8);
    EXPECT_TRUE(vk::MarkLine(id, 7)) << c.what << ": the record before is kept";
    EXPECT_FALSE(vk::IsRead("X")) << c.what;
    EXPECT_FALSE(vk::IsRead("LATER")) << c.what << ": reading stopped";
  }
}

TEST_F(ReadMarks, AFailedWriteKeepsTheLastFile) {
  WriteFile(Record("OLD.VKO", 17, 8, 17, 0xFF));
  std::string before = ReadFile();
  vk::MarkLine(vk::ReadMarksFor("NEW.VKO", 8), 1);
  // Saving goes through a second file with .new added to the name; a folder of that name blocks it
  // before the old file is touched.
  ASSERT_EQ(mkdir((Path() + ".new").c_str(), 0700), 0);  // the new file cannot be made
  EXPECT_FALSE(vk::SaveReadMarksTo(Path().c_str()));
  EXPECT_EQ(ReadFile(), before);
  rmdir((Path() + ".new").c_str());
  EXPECT_TRUE(vk::SaveReadMarksTo(Path().c_str()));
  // OLD.VKO was never loaded into the list, so the saved file begins with the new record.
  EXPECT_STREQ(ReadFile().c_str(), "NEW.VKO");
}

TEST_F(ReadMarks, AMissingFileLoadsNothing) {
  vk::LoadReadMarksFrom((dir_ + "/none.mss").c_str());
  EXPECT_EQ(vk::ReadMarkList(), nullptr);
}

}  // namespace
