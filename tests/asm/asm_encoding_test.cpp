// The bytes each source form assembles to, written out by hand from the
// instruction layout (not from the assembler's own tables).
#include <cstring>

#include "common/name_hash.h"
#include "common/scramble_key.h"
#include "tests/asm/asm_test_util.h"

namespace vkasm::test {
namespace {

struct EncodingCase {
  const char* source;
  const char* code;  // hex of the whole code block
};

const EncodingCase kEncodings[] = {
    {"push.i -2", "00 08 FE FF FF FF"},
    {"push.i 4294967295", "00 08 FF FF FF FF"},
    {"push.i 0x7FFFFFFF ; a comment \"with a quote\"", "00 08 FF FF FF 7F"},
    {"push.f 1.5", "03 08 00 00 C0 3F"},
    {"push.f bits 0x7FC00001", "03 08 01 00 C0 7F"},
    {"push.s \"あ\"", "01 08 03 00 82 A0 00"},
    {"push.s \"\"", "01 08 01 00 00"},
    {"pushraw.s \"ab\"", "01 08 02 00 61 62"},
    {"push.s \"\\x82\\t\\0\"", "01 08 04 00 82 09 00 00"},
    {"push.s \"ｶ\"", "01 08 02 00 B6 00"},
    {"text \"あ\"", "40 08 02 00 82 A0"},
    {"ctl c", "42 08 01 00 63"},
    {"ctl \"v1a\"", "42 08 03 00 76 31 61"},
    {"show", "41 08"},
    {"load.i @x@GLOBAL", "02 08 20 00 53 05 1A AA 00 00"},
    {"load.i \"@x@GLOBAL\" slot 4", "02 08 20 00 53 05 1A AA 04 00"},
    {"load.i #e@GLOBAL",
     "02 08 00 00 " /* key */ "__ __ __ __ 00 00"},
    {"load.f local 3 preinc neg", "02 08 69 01 00 00 00 00 03 00"},
    {"load.s %t@GLOBAL postdec compl", "02 08 5C 02 __ __ __ __ 00 00"},
    {"load.i arg 1", "02 08 60 00 00 00 00 00 FE FF"},
    {"load.i argc", "02 08 60 00 00 00 00 00 FF FF"},
    {"load.sa local 0 key 0x01020304", "02 08 60 05 04 03 02 01 00 00"},
    {"load.i key 0x01020304 scope thread", "02 08 40 00 04 03 02 01 00 00"},
    {"set.i @x@GLOBAL", "B0 01 20 00 53 05 1A AA 00 00"},
    {"set.s.drop local 1", "12 02 60 02 00 00 00 00 01 00"},
    {"addset.s local 0", "D2 01 60 02 00 00 00 00 00 00"},
    {"orset.i.drop local 0", "60 02 60 00 00 00 00 00 00 00"},
    {"eload.i @x@GLOBAL subs 3", "37 08 20 18 53 05 1A AA 00 00"},
    {"eload.s local 0", "37 08 60 0A 00 00 00 00 00 00"},
    {"estore.f.drop local 0", "D1 02 60 09 00 00 00 00 00 00"},
    {"eor.i local 0", "C0 02 60 08 00 00 00 00 00 00"},
    {"call key 0x11223344 2", "0F 08 44 33 22 11 00 00 00 00 02 00"},
    {"call \"$f@GLOBAL\" 0", "0F 08 E2 F6 A4 C2 00 00 00 00 00 00"},
    {"call.drop key 0x11223344 -1 cache 5", "10 08 44 33 22 11 05 00 00 00 FF FF"},
    {"bcall strmid$ 3", "34 08 67 91 EF 8A 03 00"},
    {"bcall.drop audio_exists_alt 0", "35 08 4D 5F AD 45 00 00"},
    {"bcall key 0xDEADBEEF 65535", "34 08 EF BE AD DE FF FF"},
    {"l: jmp l", "2C 08 FA FF FF FF"},
    {"jtrue next\nnext:", "2D 08 00 00 00 00"},
    {"jmp @100", "2C 08 5E 00 00 00"},
    {"jtab a b\na:\nb:", "50 08 02 00 04 00 00 00 00 00 00 00"},
    {"jtab", "50 08 00 00"},
    {"x: select x", "30 08 FA FF FF FF"},
    {"locals i sa 9", "29 08 03 00 00 05 09"},
    {"params f", "36 08 01 00 01"},
    {".line 513", "3A 08 01 02"},
    {".bytes 1 0x2 255", "01 02 FF"},
    {"push.i event GAMESTART", "00 08 96 98 57 38"},
    {"push.i event CONSOLE_CLS", "00 08 0B 8A B3 93"},
    {"push.i event \"GAMESTART\"", "00 08 96 98 57 38"},
    {"push.i hash GAMESTART", "00 08 57 57 8B 6D"},
    {"top: push.i 1", "00 08 01 00 00 00"},
    {"mul.i\nftoi\nnop.1a9\nret", "00 01 3E 08 A9 01 2B 08"},
    {"\xEF\xBB\xBFpush.s \"a b\"\r\nret\r\n", "01 08 04 00 61 20 62 00 2B 08"},  // BOM, CRLF
    {"load.i local 0 name \"key\"", "02 08 60 00 __ __ __ __ 00 00"},
};

// "__" in the expected text stands for the bytes of the name hash of the
// variable written in the case.
std::string FillKey(const EncodingCase& c) {
  std::string expected = c.code;
  size_t hole = expected.find("__");
  if (hole == std::string::npos) return expected;
  std::string source = c.source;
  size_t start = source.find_first_of("#@%\"");
  size_t end = source[start] == '"' ? source.find('"', ++start) : source.find(' ', start);
  std::string name = source.substr(start, end - start);
  uint32_t key = vk::NameHash(name.c_str());
  char hex[16];
  snprintf(hex, sizeof hex, "%02X %02X %02X %02X", key & 0xFF, (key >> 8) & 0xFF,
           (key >> 16) & 0xFF, key >> 24);
  return expected.replace(hole, 11, hex);
}

TEST(Encoding, EachFormGivesItsBytes) {
  for (const EncodingCase& c : kEncodings) {
    AsmOutput out = AssembleOrFail(c.source);
    EXPECT_EQ(Hex(out.object.code), FillKey(c)) << c.source;
  }
}

TEST(Encoding, HeaderFieldsAndFileLayout) {
  AsmOutput out = AssembleOrFail(
      ".func key 0x0A0B0C0D e\n.entry e\n.func \"$main@GLOBAL\" @1\npush.i 0\ne: ret\n.line 9\n");
  std::vector<uint8_t> file = WriteObject(out.object);
  EXPECT_EQ(Hex(file), Hex(std::vector<uint8_t>(kPlainSignature, kPlainSignature + 16)) +
                           " 06 00 00 00"  // entry offset
                           " 0A 00 00 00"  // read marks: last line 9 + 1
                           " 02 00 00 00"  // two functions, in file order
                           " 0D 0C 0B 0A 06 00 00 00 30 8F 12 1D 01 00 00 00"  //
                           " 0C 00 00 00"                                      // code size
                           " 00 08 00 00 00 00 2B 08 3A 08 09 00");
}

TEST(Encoding, EntryAndReadMarkDefaults) {
  struct Case {
    const char* source;
    int32_t entry;
    uint32_t read_marks;
  };
  const Case cases[] = {
      {"ret", -1, 0},
      {".entry none\nret", -1, 0},
      {".entry @-7\nret", -7, 0},
      {".readmarks 3\n.line 100", -1, 3},
      {".readmarks auto\n.line 0\n.line 4\n.line 2", -1, 5},
  };
  for (const Case& c : cases) {
    AsmOutput out = AssembleOrFail(c.source);
    EXPECT_EQ(out.object.entry, c.entry) << c.source;
    EXPECT_EQ(out.object.read_marks, c.read_marks) << c.source;
  }
}

TEST(Encoding, ScrambledObjectsXorOnlyTheCode) {
  std::string source = ".scrambled\n.func key 0x01020304 @0\n";
  for (int i = 0; i < 300; ++i) source += "push.i " + std::to_string(i * 7919) + "\n";
  AsmOutput out = AssembleOrFail(source);
  std::vector<uint8_t> file = WriteObject(out.object);
  ASSERT_EQ(file.size(), 40u + 1800u);
  EXPECT_EQ(memcmp(file.data(), "VaskorObjX1.000\0", 16), 0);
  EXPECT_EQ(Hex(std::vector<uint8_t>(file.begin() + 28, file.begin() + 36)),
            "04 03 02 01 00 00 00 00");  // the function table stays plain
  for (size_t i = 0; i < 1800; ++i)
    ASSERT_EQ(file[40 + i], out.object.code[i] ^ vk::ScrambleKeyByte(i % 1024)) << i;
  Object back;
  std::string error;
  ASSERT_TRUE(ReadObject(file.data(), file.size(), &back, &error)) << error;
  EXPECT_TRUE(back.scrambled);
  EXPECT_EQ(back.code, out.object.code);
}

}  // namespace
}  // namespace vkasm::test
