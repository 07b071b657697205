// Round trips: every source in sources/ is written in the disassembler's own
// layout, so assemble -> disassemble (with the symbols) gives the same text,
// and assemble -> disassemble without symbols -> assemble gives the same
// bytes. Together the sources use every instruction of the table.
#include <set>

#include "tests/asm/asm_test_util.h"
#include "tools/vkasm/asm_isa.h"
#include "tools/vkasm/asm_text.h"

namespace vkasm::test {
namespace {

const char* const kSources[] = {"operators.vkasm", "variables.vkasm", "elements.vkasm",
                                "calls.vkasm",     "flow.vkasm",      "text.vkasm",
                                "scrambled.vkasm", "raw.vkasm"};

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, SourceComesBackUnchanged) {
  std::string source = ReadOrFail(SourcePath(GetParam()));
  AsmOutput out = AssembleOrFail(source, GetParam());
  EXPECT_EQ(Disassemble(out.object, &out.symbols), source);
}

TEST_P(RoundTrip, BytesSurviveWithoutSymbols) {
  AsmOutput first = AssembleOrFail(ReadOrFail(SourcePath(GetParam())), GetParam());
  std::string bare = Disassemble(first.object, nullptr);
  AsmOutput second = AssembleOrFail(bare, "bare.vkasm");
  EXPECT_EQ(Hex(WriteObject(second.object)), Hex(WriteObject(first.object))) << bare;
  EXPECT_EQ(Disassemble(second.object, nullptr), bare);
}

// The object the build made with the vkasm program (vk_assemble) is the one
// the library makes.
TEST_P(RoundTrip, BuildTimeObjectMatchesLibrary) {
  std::string name = GetParam();
  std::string base = name.substr(0, name.size() - 6);
  std::string built = ReadOrFail(std::string(VK_BINARY_DIR) + "/tests/asm/" + base + ".vko");
  AsmOutput out = AssembleOrFail(ReadOrFail(SourcePath(name)), name);
  EXPECT_EQ(built, AsString(WriteObject(out.object)));
  std::string symbols_text = ReadOrFail(std::string(VK_BINARY_DIR) + "/tests/asm/" + base + ".sym");
  Symbols symbols;
  std::string error;
  ASSERT_TRUE(ParseSymbols(symbols_text, &symbols, &error)) << error;
  EXPECT_EQ(Disassemble(out.object, &symbols), ReadOrFail(SourcePath(name)));
}

INSTANTIATE_TEST_SUITE_P(Sources, RoundTrip, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

TEST(RoundTripSources, UseEveryMnemonic) {
  std::set<std::string> used;
  for (const char* name : kSources) {
    std::string source = ReadOrFail(SourcePath(name));
    size_t pos = 0;
    while (pos < source.size()) {
      size_t eol = source.find('\n', pos);
      if (eol == std::string::npos) eol = source.size();
      std::vector<Token> tokens;
      std::string error;
      if (Tokenize(std::string_view(source).substr(pos, eol - pos), &tokens, &error) &&
          !tokens.empty())
        used.insert(tokens[0].text);
      pos = eol + 1;
    }
  }
  int count = 0;
  const InstrInfo* table = Instructions(&count);
  for (int i = 0; i < count; ++i) EXPECT_TRUE(used.count(table[i].mnemonic)) << table[i].mnemonic;
}

}  // namespace
}  // namespace vkasm::test

namespace vkasm::test {
namespace {

// The example of the manual assembles and is in the round-trip layout.
TEST(Manual, ExampleAssemblesAndRoundTrips) {
  std::string manual = ReadOrFail(std::string(VK_SOURCE_DIR) + "/docs/assembler.md");
  size_t start = manual.find("```vkasm\n");
  ASSERT_NE(start, std::string::npos);
  start += 9;
  std::string example = manual.substr(start, manual.find("```", start) - start);
  AsmOutput out = AssembleOrFail(example, "assembler.md");
  EXPECT_EQ(Disassemble(out.object, &out.symbols), example);
  EXPECT_EQ(out.object.functions.size(), 2u);
  EXPECT_EQ(out.object.read_marks, 3u);
}

}  // namespace
}  // namespace vkasm::test
