// What the assembler says about bad sources, and what the programs do then.
#include "tests/asm/asm_test_util.h"

namespace vkasm::test {
namespace {

struct ErrorCase {
  const char* source;
  const char* message;  // the whole first message
};

const ErrorCase kErrors[] = {
    {"frob", "t.vkasm:1: unknown instruction 'frob'"},
    {"\n\npush.i", "t.vkasm:3: missing integer"},
    {"push.i x", "t.vkasm:1: integer expected, found 'x'"},
    {"push.i 4294967296", "t.vkasm:1: integer 4294967296 out of range -2147483648..4294967295"},
    {"push.i 1 2", "t.vkasm:1: unexpected '2' after the operands"},
    {"push.f 1.5x", "t.vkasm:1: float expected, found '1.5x'"},
    {"jmp nowhere", "t.vkasm:1: undefined label 'nowhere'"},
    {"jmp 12", "t.vkasm:1: label or @offset expected, found '12'"},
    {"a:\na:", "t.vkasm:2: label 'a' defined twice"},
    {"1abc: ret", "t.vkasm:1: bad label name '1abc'"},
    {"bcall nosuch 1", "t.vkasm:1: unknown built-in 'nosuch'"},
    {"bcall STRMID$ 1", "t.vkasm:1: unknown built-in 'STRMID$'"},
    {"bcall strmid$", "t.vkasm:1: missing argument count"},
    {"call \"$f@GLOBAL\" 40000", "t.vkasm:1: argument count 40000 out of range -32768..32767"},
    {"load.i count",
     "t.vkasm:1: the variable has no scope: start its name with # @ % or _, or add 'scope'"},
    {"load.i key 0x10",
     "t.vkasm:1: the variable has no scope: start its name with # @ % or _, "
     "or add 'scope'"},
    {"load.i @x@GLOBAL bogus", "t.vkasm:1: unexpected 'bogus' in a variable reference"},
    {"load.i local -1", "t.vkasm:1: local slot -1 out of range 0..32767"},
    {"load.i arg 0", "t.vkasm:1: argument number 0 out of range 1..32767"},
    {"load.i @x@GLOBAL scope 8",
     "t.vkasm:1: scope (eternal, global, thread, local or 0-7) 8 out "
     "of range 0..7"},
    {"push.s abc", "t.vkasm:1: string literal in quotes expected, found 'abc'"},
    {"push.s \"abc", "t.vkasm:1: column 8: literal without its closing quote"},
    {"push.s \"\xC3\xA9\"", "t.vkasm:1: column 8: text has no code page 932 form: \"\xC3\xA9\""},
    {"push.s \"\\q\"", "t.vkasm:1: column 8: unknown escape \\q"},
    {"push.s \"\\x4\"", "t.vkasm:1: column 8: \\x needs two hexadecimal digits"},
    {"push.s \"a\"b", "t.vkasm:1: column 11: space expected after a literal"},
    {"locals i q", "t.vkasm:1: type (i f s ia fa sa or 0-255) expected, found 'q'"},
    {".line 65536", "t.vkasm:1: line number 65536 out of range 0..65535"},
    {".bytes 256", "t.vkasm:1: byte 256 out of range 0..255"},
    {".bytes", "t.vkasm:1: .bytes needs at least one byte"},
    {".entry a\n.entry a\na:", "t.vkasm:2: second .entry"},
    {".readmarks many", "t.vkasm:1: read-mark count or auto expected, found 'many'"},
    {".func \"$f@GLOBAL\"", "t.vkasm:1: missing label or @offset"},
    {".func \"$f@GLOBAL\" @-1", "t.vkasm:1: function offset below 0"},
    {".entry @2147483648", "t.vkasm:1: entry offset beyond 2147483647"},
    {".foo", "t.vkasm:1: unknown directive '.foo'"},
    {"\"ret\"", "t.vkasm:1: instruction expected, found a literal"},
};

TEST(Errors, EachBadSourceGetsItsMessage) {
  for (const ErrorCase& c : kErrors) {
    AsmOutput out;
    EXPECT_FALSE(Assemble(c.source, "t.vkasm", &out)) << c.source;
    ASSERT_FALSE(out.errors.empty()) << c.source;
    EXPECT_EQ(out.errors[0], c.message) << c.source;
  }
}

TEST(Errors, LongLiteralIsRefused) {
  AsmOutput out;
  std::string source = "push.s \"" + std::string(65535, 'a') + "\"";  // 65536 with the zero
  EXPECT_FALSE(Assemble(source, "t.vkasm", &out));
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0], "t.vkasm:1: literal of 65536 bytes is longer than 65535");
  EXPECT_TRUE(Assemble("text \"" + std::string(65535, 'a') + "\"", "t.vkasm", &out));
}

TEST(Errors, LineErrorsFirstThenLabelErrors) {
  AsmOutput out;
  EXPECT_FALSE(Assemble("frob\nret\njmp x\npush.i\n", "many.vkasm", &out));
  std::vector<std::string> expected = {"many.vkasm:1: unknown instruction 'frob'",
                                       "many.vkasm:4: missing integer",
                                       "many.vkasm:3: undefined label 'x'"};
  EXPECT_EQ(out.errors, expected);
}

TEST(Errors, EndlessErrorsAreCut) {
  std::string source;
  for (int i = 0; i < 500; ++i) source += "frob\n";
  AsmOutput out;
  EXPECT_FALSE(Assemble(source, "t.vkasm", &out));
  EXPECT_EQ(out.errors.size(), 51u);
  EXPECT_EQ(out.errors.back(), "t.vkasm: too many errors");
}

TEST(Symbols, FileReadsBackAndBadLinesAreRefused) {
  Symbols symbols;
  symbols.names = {"$main@GLOBAL", "@名前@GLOBAL", "key"};
  symbols.events = {"MY EVENT"};
  symbols.hashes = {"h"};
  symbols.labels = {{"main", 0}, {"loop.top", 4294967295u}};
  Symbols back;
  std::string error;
  ASSERT_TRUE(ParseSymbols(FormatSymbols(symbols), &back, &error)) << error;
  EXPECT_EQ(back.names, symbols.names);
  EXPECT_EQ(back.events, symbols.events);
  EXPECT_EQ(back.hashes, symbols.hashes);
  EXPECT_EQ(back.labels, symbols.labels);

  const char* const bad[] = {"label 1x 4",       "label main -1", "label main 4294967296",
                             "label \"main\" 0", "name",          "name a b",
                             "colour \"red\"",   "name \"open"};
  for (const char* line : bad) {
    std::string text = std::string("name \"ok\"\n") + line + "\n";
    EXPECT_FALSE(ParseSymbols(text, &back, &error)) << line;
    EXPECT_EQ(error.substr(0, 7), "line 2:") << line;
  }
}

}  // namespace
}  // namespace vkasm::test
