// The disassembler on objects it did not make: a hand-built golden object,
// malformed headers, and random code that must come back byte for byte.
#include <random>

#include "common/bytes.h"
#include "common/scramble_key.h"
#include "tests/asm/asm_test_util.h"
#include "tools/vkasm/asm_isa.h"

namespace vkasm::test {
namespace {

// A small object written byte by byte.
std::vector<uint8_t> GoldenObject(bool scrambled) {
  const uint8_t code[] = {
      0x3A, 0x08, 0x02, 0x00,                                      // 0: line 2
      0x00, 0x08, 0x05, 0x00, 0x00, 0x00,                          // 4: push 5
      0x02, 0x08, 0x20, 0x00, 0x72, 0x92, 0x53, 0x88, 0x00, 0x00,  // 10: load @total@GLOBAL
      0x18, 0x01,                                                  // 20: add
      0x34, 0x08, 0x50, 0xF5, 0xC8, 0xB0, 0x01, 0x00,              // 22: strlen, 1 argument
      0x2E, 0x08, 0x0A, 0x00, 0x00, 0x00,                          // 30: jump if false to 46
      0x01, 0x08, 0x04, 0x00, 0x82, 0xA0, 0x41, 0x00,              // 36: push "あA"
      0x2B, 0x08,                                                  // 44: return
      0x42, 0x08, 0x01, 0x00, 0x6E,                                // 46: control "n"
      0x99, 0x99,                                                  // 51: no such opcode
      0x00, 0x08, 0x01, 0x00,                                      // 53: push cut short
  };
  std::vector<uint8_t> file(scrambled ? kScrambledSignature : kPlainSignature,
                            (scrambled ? kScrambledSignature : kPlainSignature) + 16);
  const uint8_t header[] = {0x00,        0x00, 0x00, 0x00,  // entry 0
                            0x03,        0x00, 0x00, 0x00,  // read marks: line 2 + 1
                            0x01,        0x00, 0x00, 0x00,  // one function
                            0x30,        0x8F, 0x12, 0x1D,
                            0x00,        0x00, 0x00, 0x00,  // $main@GLOBAL at 0
                            sizeof code, 0x00, 0x00, 0x00};
  file.insert(file.end(), header, header + sizeof header);
  size_t start = file.size();
  file.insert(file.end(), code, code + sizeof code);
  if (scrambled) vk::ScrambleBlock(file.data() + start, sizeof code);
  return file;
}

const char kGoldenBare[] = R"(.entry L0
.func key 0x1D128F30 L0

L0:
  .line 2
  push.i 5
  load.i key 0x88539272 scope global
  add.i
  bcall strlen 1
  jfalse L46
  push.s "あA"
  ret
L46:
  ctl n
  .bytes 0x99 0x99
  .bytes 0x00 0x08 0x01 0x00
)";

const char kGoldenNamed[] = R"(.entry main
.func "$main@GLOBAL" main

main:
  .line 2
  push.i 5
  load.i @total@GLOBAL
  add.i
  bcall strlen 1
  jfalse skip
  push.s "あA"
  ret
skip:
  ctl n
  .bytes 0x99 0x99
  .bytes 0x00 0x08 0x01 0x00
)";

std::string DisassembleBytes(const std::vector<uint8_t>& file, const Symbols* symbols) {
  std::string text, error;
  EXPECT_TRUE(DisassembleFile(file.data(), file.size(), symbols, &text, &error)) << error;
  return text;
}

TEST(Golden, SmallObject) {
  EXPECT_EQ(DisassembleBytes(GoldenObject(false), nullptr), kGoldenBare);
  Symbols symbols;
  symbols.names = {"$main@GLOBAL", "@total@GLOBAL"};
  symbols.labels = {{"main", 0}, {"skip", 46}, {"inside", 3}};  // 3 is no instruction start
  EXPECT_EQ(DisassembleBytes(GoldenObject(false), &symbols), kGoldenNamed);
  EXPECT_EQ(DisassembleBytes(GoldenObject(true), &symbols),
            std::string(".scrambled\n") + kGoldenNamed);
}

TEST(Golden, TextRebuildsTheObject) {
  AsmOutput out = AssembleOrFail(kGoldenNamed);
  EXPECT_EQ(Hex(WriteObject(out.object)), Hex(GoldenObject(false)));
}

TEST(ReadObject, RefusesMalformedHeaders) {
  std::vector<uint8_t> good = GoldenObject(false);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  auto with = [&](size_t pos, uint32_t value) {
    std::vector<uint8_t> b = good;
    vk::WriteU32(b.data() + pos, value);
    return b;
  };
  std::vector<uint8_t> version = good;
  version[14] = '1';  // "VaskorObjV1.001"
  std::vector<uint8_t> no_zero = good;
  no_zero[15] = ' ';
  const Case cases[] = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 27),
       "file too short for an object header"},
      {"version", version, "not a compiled script object (bad signature)"},
      {"no zero", no_zero, "not a compiled script object (bad signature)"},
      {"huge table", with(24, 0x20000000),
       "function table of 536870912 entries does not fit in the file"},
      {"wrapping table", with(24, 0xFFFFFFFF),
       "function table of 4294967295 entries does not fit in the file"},
      {"no code size", std::vector<uint8_t>(good.begin(), good.begin() + 38),
       "file ends before the code size"},
      {"long code", with(36, 58), "code block of 58 bytes does not fit in the file"},
      {"huge code", with(36, 0xFFFFFFFF),
       "code block of 4294967295 bytes does not fit in the file"},
  };
  for (const Case& c : cases) {
    Object object;
    std::string error;
    EXPECT_FALSE(ReadObject(c.bytes.data(), c.bytes.size(), &object, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(ReadObject, ExtraBytesAfterTheCodeAreNoted) {
  std::vector<uint8_t> file = GoldenObject(false);
  file.insert(file.end(), {1, 2, 3});
  std::string text = DisassembleBytes(file, nullptr);
  EXPECT_EQ(text, std::string(kGoldenBare) + "; 3 bytes after the code block\n");
  std::vector<uint8_t> shorter = GoldenObject(false);
  vk::WriteU32(shorter.data() + 36, 10);  // a shorter code block leaves 47 bytes over
  EXPECT_NE(DisassembleBytes(shorter, nullptr).find("; 47 bytes after the code block"),
            std::string::npos);
}

TEST(Disassembler, TargetsOutsideTheCodeOrInsideAnInstruction) {
  Object object;
  object.entry = 1;  // inside the first instruction
  object.functions = {{0x12345678, 0xFFFFFFFF}, {0x9ABCDEF0, 6}};
  // jmp to -100, jmp into its own operand, jtab to the end and past it.
  object.code = {0x2C, 0x08, 0x96, 0xFF, 0xFF, 0xFF, 0x2C, 0x08, 0xFD, 0xFF, 0xFF, 0xFF,
                 0x50, 0x08, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  std::string text = Disassemble(object, nullptr);
  EXPECT_EQ(text,
            ".entry @1\n"
            ".func key 0x12345678 @4294967295\n"
            ".func key 0x9ABCDEF0 L6\n"
            "\n"
            "  jmp @-100\n"
            "L6:\n"
            "  jmp @9\n"
            "  jtab L24 @25\n"
            "L24:\n");
  AsmOutput out = AssembleOrFail(text);
  EXPECT_EQ(Hex(WriteObject(out.object)), Hex(WriteObject(object)));
}

// Code page 932 has characters with two codes (NEC and IBM rows); their
// text form would read back as the other code, so they stay escapes, as do
// bytes that are no character at all.
TEST(Disassembler, StringsKeepTheirExactBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0x82, 0xA0}, "\"あ\""},
      {{0xED, 0x40}, "\"\\xED@\""},
      {{0x87, 0x90}, "\"\\x87\\x90\""},
      {{0xA0, 0xFD}, "\"\\xA0\\xFD\""},
      {{0x82}, "\"\\x82\""},
      {{0x82, 0x22}, "\"\\x82\\\"\""},
      {{0x01, 0x7F, 0x0A, 0x09, 0x0D, 0x00, 0x5C}, "\"\\x01\\x7F\\n\\t\\r\\0\\\\\""},
      {{0xB6, 0x83, 0x5C}, "\"ｶソ\""},
  };
  for (const Case& c : cases) {
    Object object;
    object.code = {0x40, 0x08, static_cast<uint8_t>(c.bytes.size()), 0x00};
    for (uint8_t b : c.bytes) object.code.push_back(b);
    std::string text = Disassemble(object, nullptr);
    EXPECT_EQ(text, std::string("  text ") + c.text + "\n");
    AsmOutput out = AssembleOrFail(text);
    EXPECT_EQ(Hex(out.object.code), Hex(object.code)) << c.text;
  }
}

// Random code from real opcodes with random operands, cut anywhere: the
// text must always assemble back to the very same object.
TEST(Disassembler, RandomCodeRoundTrips) {
  std::mt19937 engine(20261218);
  auto rng = [&] { return static_cast<uint32_t>(engine()); };
  int count = 0;
  const InstrInfo* table = Instructions(&count);
  for (int round = 0; round < 400; ++round) {
    Object object;
    object.scrambled = rng() % 2;
    object.entry = static_cast<int32_t>(rng() % 3 == 0 ? -1 : rng() % 200);
    object.read_marks = rng() % 4 == 0 ? rng() : rng() % 8;
    for (uint32_t n = rng() % 4; n > 0; --n) object.functions.push_back({rng(), rng() % 300});
    int instructions = static_cast<int>(rng() % 40);
    for (int i = 0; i < instructions; ++i) {
      uint16_t opcode =
          rng() % 10 == 0 ? static_cast<uint16_t>(rng()) : table[rng() % count].opcode;
      object.code.push_back(static_cast<uint8_t>(opcode));
      object.code.push_back(static_cast<uint8_t>(opcode >> 8));
      // Operand bytes: small counts often, so that literals and tables fit.
      for (uint32_t k = rng() % 14; k > 0; --k)
        object.code.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 4 : rng()));
    }
    std::string text = Disassemble(object, nullptr);
    AsmOutput out;
    ASSERT_TRUE(Assemble(text, "random.vkasm", &out))
        << (out.errors.empty() ? "" : out.errors[0]) << "\n"
        << text;
    ASSERT_EQ(Hex(WriteObject(out.object)), Hex(WriteObject(object))) << text;
  }
}

}  // namespace
}  // namespace vkasm::test
