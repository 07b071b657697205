// Every error message of the compiler: where it points, its English and
// Japanese texts, and the program's behaviour on error (exit code 1, no
// object left behind).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "tools/vkc/compiler.h"

namespace {

namespace fs = std::filesystem;

// One faulty source and its first error. Line and column count from 1, so a statement indented by
// two spaces starts at column 3.
struct ErrorCase {
  const char* name;
  const char* source;
  int line, column;
  const char* english;  // the message after "error: "
};

class Errors : public testing::TestWithParam<ErrorCase> {};

// Checks only the first diagnostic; a source may cause more. Both languages are requested by the
// default options, which makes two messages for the diagnostic, English first.
TEST_P(Errors, PointAtTheFaultInBothLanguages) {
  const ErrorCase& c = GetParam();
  vkc::CompileResult r = vkc::CompileSource(c.source, "t.vks", {});
  ASSERT_FALSE(r.ok);
  ASSERT_FALSE(r.diagnostics.empty());
  const vkc::Diagnostic& d = r.diagnostics[0];
  EXPECT_EQ(d.at.line, c.line);
  EXPECT_EQ(d.at.column, c.column);
  std::string where = "t.vks:" + std::to_string(c.line) + ":" + std::to_string(c.column);
  // Stops the test before messages[1] is read from a list that is too short.
  ASSERT_GE(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0], where + ": error: " + c.english);
  // The Japanese line follows the English one, at the same place.
  EXPECT_EQ(r.messages[1].rfind(where + ": エラー: ", 0), 0u) << r.messages[1];
  // The Japanese text is taken from the diagnostic itself, so this checks place and framing;
  // JapaneseMessagesAreJapaneseThroughout pins some of the wording.
  EXPECT_EQ(r.messages[1], where + ": エラー: " + vkc::JapaneseText(d));
}

// The place is the token at fault, not the start of the statement. In BuiltinArgumentCount, two
// spaces and "debugout(" take columns 1 to 11, so strmid$ is at 12. A wrong operand points at the
// operator (column 16 in OperandTypes), a wrong argument at the argument itself. Things left open,
// such as a string, comment or text block, point at their start, since the end of the file would
// not help to find them. ClickWithoutTextWait points at the opening --- of the block, not at the
// markup.
const ErrorCase kCases[] = {
    {"UnexpectedCharacter", "entry {\n  `\n}\n", 2, 3, "unexpected character '`'"},
    {"UnclosedString", "entry {\n  debugout(\"abc)\n}\n", 2, 12,
     "string literal is not closed before the end of the line"},
    {"BadEscape", "entry {\n  debugout(\"a\\q\")\n}\n", 2, 14, "unknown escape '\\q' in a string"},
    {"BadNumber", "entry {\n  debugout(12ab)\n}\n", 2, 12, "malformed number '12ab'"},
    {"NoShiftJisForm", "entry {\n  debugout(\"😀\")\n}\n", 2, 12,
     "text has no Shift-JIS form: \"😀\""},
    {"UnclosedComment", "entry {\n  /* open\n}\n", 2, 3,
     "comment is not closed before the end of the file"},
    {"UnclosedText", "entry {\n  ---\n  text\n}\n", 2, 3,
     "text block is not closed: expected a line '---'"},
    {"Expected", "function $f( {\n}\n", 1, 14,
     "expected a parameter type (int, float, string, int[] ...), found '{'"},
    {"ExpectedEndOfStatement", "entry {\n  int _x = 1 2\n}\n", 2, 14,
     "expected the end of the statement, found '2'"},
    {"IncludeNotFound", "#include \"nope.vkh\"\n", 1, 10,
     "cannot open the include file \"nope.vkh\""},
    {"Redefined", "function $f() { }\nfunction $f() { }\n", 2, 10, "'$f' is already defined"},
    {"LocalRedeclaredWithOtherType", "entry {\n  int _x\n  string _x\n}\n", 3, 10,
     "'_x' is already defined"},
    {"UndeclaredVariable", "entry {\n  @x = 1\n}\n", 2, 3, "undeclared variable '@x'"},
    {"UnknownFunction", "entry {\n  $nope()\n}\n", 2, 3, "unknown function '$nope'"},
    {"UnknownBuiltin", "entry {\n  nope_builtin(1)\n}\n", 2, 3, "unknown built-in 'nope_builtin'"},
    {"UnknownName", "entry {\n  debugout(FOO)\n}\n", 2, 12, "unknown name 'FOO'"},
    {"BuiltinArgumentCount", "entry {\n  debugout(strmid$(\"a\", 1))\n}\n", 2, 12,
     "'strmid$' takes 3 arguments, 2 given"},
    {"BuiltinArgumentRange", "entry {\n  console_font()\n}\n", 2, 3,
     "'console_font' takes 1 to 5 arguments, 0 given"},
    {"FunctionArgumentCount", "function $f(int _a) { }\nentry {\n  $f()\n}\n", 3, 3,
     "'$f' takes 1 argument, 0 given"},
    {"ArgumentType", "function $f(int _a) { }\nentry {\n  $f(\"x\")\n}\n", 3, 6,
     "argument 1 of '$f' must be int, not string"},
    {"TypeMismatch", "entry {\n  string _s = 1.5\n}\n", 2, 15, "cannot use float as string"},
    {"ReturnType", "function $f() : string {\n  return 1\n}\n", 2, 10, "cannot use int as string"},
    {"OperandTypes", "entry {\n  debugout(\"a\" - 1)\n}\n", 2, 16,
     "operator '-' cannot take string and int"},
    {"NotAssignable", "entry {\n  1 = 2\n}\n", 2, 3, "the left side of '=' must be a variable"},
    {"NotArray", "entry {\n  int _x\n  _x[1] = 2\n}\n", 3, 3, "'_x' is not an array"},
    {"SubscriptCount", "int[] @a\nentry {\n  @a[1, 2, 3, 4] = 0\n}\n", 3, 3,
     "an array element takes 1 to 3 subscripts, 4 given"},
    {"ContinueOutside", "entry {\n  continue\n}\n", 2, 3, "'continue' outside a loop"},
    {"UnknownLabel", "entry {\n  on click goto nowhere\n}\n", 2, 3, "unknown label 'nowhere'"},
    {"LabelBehind", "entry {\nback:\n  on click goto back\n}\n", 3, 3,
     "the target 'back' must come after this statement in the same function"},
    {"CaseConstant", "entry {\n  int _x\n  switch 1 {\n    case _x: debugout(1)\n  }\n}\n", 4, 10,
     "a case value must be a constant of the switch's type (int)"},
    {"CaseType", "entry {\n  switch \"a\" {\n    case 1: debugout(1)\n  }\n}\n", 3, 10,
     "a case value must be a constant of the switch's type (string)"},
    {"SecondEntry", "entry { }\nentry { }\n", 2, 1, "the object already has an entry function"},
    {"ConstantExpected", "const A = strlen(\"a\")\n", 1, 11,
     "a constant expression is expected here"},
    {"UnknownMarkup", "entry {\n  ---\n  Hello [blink] world\n  ---\n}\n", 3, 9,
     "unknown markup '[blink]' in text"},
    {"MarkupValues", "entry {\n  ---\n  [wait]\n  ---\n}\n", 3, 3, "'[wait]' takes 1 value (ms)"},
    {"MarkupValueType", "entry {\n  ---\n  [wait \"x\"]\n  ---\n}\n", 3, 9,
     "cannot use string as a markup value"},
    {"LocalOutside", "int _x\n", 1, 5, "local variable '_x' outside a function"},
    {"LocalNamespace", "entry {\n  int _x@NS\n}\n", 2, 7,
     "local variable '_x@NS' cannot have a namespace"},
    {"ElementValue", "int[] @a\nentry {\n  debugout(@a[1] += 2)\n}\n", 3, 18,
     "the value of a compound assignment to an array element cannot be used; write it as a "
     "statement"},
    {"IncrementType", "entry {\n  string _s\n  _s++\n}\n", 3, 5,
     "'++' needs an integer or float variable"},
    {"ClickWithoutTextWait", "entry {\n  ---\n  Hello[click]\n  ---\n}\n", 2, 3,
     "'[click]' needs a 'text_wait $function' declaration in the object"},
    {"ParamMismatch", "extern function $f(int _a)\nfunction $f(string _a) { }\n", 2, 10,
     "'$f' is declared elsewhere with other parameters or result"},
};

INSTANTIATE_TEST_SUITE_P(Compiler, Errors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                           // The case name becomes part of the test's name, so two cases must not
                           // share one.
                           return info.param.name;
                         });

TEST(ErrorLimits, JapaneseMessagesAreJapaneseThroughout) {
  struct {
    const char* source;
    const char* japanese;
  } cases[] = {
      {"entry {\n  int _x = 1 2\n}\n",
       "t.vks:2:14: エラー: 文の終わり が必要ですが、'2' があります"},
      {"function $f(\n",
       "t.vks:2:1: エラー: 引数の型 (int, float, string, int[] など) "
       "が必要ですが、ファイルの終わり があります"},
      {"entry {\n  debugout(strmid$(\"a\", 1))\n}\n",
       "t.vks:2:12: エラー: 'strmid$' の引数は 3 個ですが、2 個指定されています"},
      {"entry {\n  ---\n  [wait]\n  ---\n}\n",
       "t.vks:3:3: エラー: '[wait]' の値は 1 個 (ミリ秒)です"},
  };
  for (const auto& c : cases) {
    vkc::CompileResult r = vkc::CompileSource(c.source, "t.vks", {});
    // The source is printed on failure, because the loop gives the cases no names of their own.
    ASSERT_GE(r.messages.size(), 2u) << c.source;
    EXPECT_EQ(r.messages[1], c.japanese);
  }
}

// Two limits that a source can pass without any syntax error: the bytes of one text and the number
// of lines.
TEST(ErrorLimits, LongTextAndManyLines) {
  std::string text = "entry {\n  debugout(\"" + std::string(70000, 'a') + "\")\n}\n";
  vkc::CompileResult r = vkc::CompileSource(text, "t.vks", {});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.diagnostics[0].msg, vkc::Msg::kTooLong);
  // The message gives the size found and the largest one allowed; column 12 is the opening quote,
  // not the place where the limit is passed.
  EXPECT_EQ(r.messages[0], "t.vks:2:12: error: text of 70000 bytes is longer than 65535 bytes");

  std::string lines = "entry {\n" + std::string(70000, '\n') + "}\n";
  r = vkc::CompileSource(lines, "t.vks", {});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.diagnostics[0].msg, vkc::Msg::kLineLimit);
}

// Nesting must be stopped by a count, because a parser that calls itself for each level would run
// out of stack on input like this. Parentheses, blocks and operator chains are tried separately,
// since a limit on one need not stop the others.
TEST(ErrorLimits, DeepNestingIsRefusedNotFollowed) {
  std::string parens =
      "entry {\n  debugout(" + std::string(100000, '(') + "1" + std::string(100000, ')') + ")\n}\n";
  vkc::CompileResult r = vkc::CompileSource(parens, "t.vks", {});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.diagnostics[0].msg, vkc::Msg::kTooDeep);
  // Only the line is pinned; the column would tie the test to the exact depth at which the parser
  // gives up.
  EXPECT_EQ(r.messages[0].rfind("t.vks:2:", 0), 0u) << r.messages[0];

  std::string blocks = "entry {\n";
  // 300 levels are refused for blocks, far fewer than the 100000 parentheses above.
  for (int k = 0; k < 300; ++k) blocks += "if 1 {\n";
  for (int k = 0; k < 300; ++k) blocks += "}\n";
  r = vkc::CompileSource(blocks + "}\n", "t.vks", {});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.diagnostics[0].msg, vkc::Msg::kTooDeep);

  // There are no parentheses here, yet 1+1+1... groups to the left, so its tree is as deep as the
  // number of operators. That is why a flat statement has a limit too.
  std::string sum = "entry {\n  debugout(1";
  for (int k = 0; k < 100000; ++k) sum += "+1";
  r = vkc::CompileSource(sum + ")\n}\n", "t.vks", {});
  ASSERT_FALSE(r.ok);
  // The text is cut from "error:" on, which leaves the position out of the comparison.
  EXPECT_EQ(r.messages[0].substr(r.messages[0].find("error:")),
            "error: a statement has more than 1000 operators");

  // Within the limit everything compiles.
  r = vkc::CompileSource(
      "entry {\n  debugout(" + std::string(50, '(') + "1" + std::string(50, ')') + ")\n}\n",
      "t.vks", {});
  EXPECT_TRUE(r.ok);
}

// With no source there is no line or column, so the message starts with the path alone. Two
// messages are expected, one for each language.
TEST(ErrorLimits, MissingSourceFile) {
  vkc::CompileResult r = vkc::CompileFile("/nonexistent/x.vks", {});
  ASSERT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0],
            "/nonexistent/x.vks: error: cannot read the file \"/nonexistent/x.vks\"");
}

TEST(ErrorLimits, SemanticErrorsAreAllListed) {
  vkc::CompileResult r =
      vkc::CompileSource("entry {\n  @a = 1\n  @b = 2\n  $c()\n}\n", "t.vks", {});
  ASSERT_EQ(r.diagnostics.size(), 3u);
  EXPECT_EQ(r.diagnostics[2].at.line, 4);
}

// Cut-off and damaged sources end in messages, never in a crash or a read
// past the text (the sanitizer builds run this too).
TEST(HostileSource, EveryPrefixAndFlippedByteIsHandled) {
  // Holds constants, globals, a handler, a switch, a loop, scenario text with markup and a
  // comment, so that cuts and damage fall inside many constructs. The kana take several bytes
  // each, so some cuts also split a character.
  const std::string program = R"(const N = 3 * (2 + 1)
int[] @a
string %s@NS
function $f(int _x, float _y) : float {
  on end { debugout("end") }
  switch _x { case 1, 2: return 1.5  case 3 to 9: break  default: return _y }
  for (int _i = 0; _i < N; _i++) { @a[_i, 1] += _i << 2; %s += "x" + _i }
  ---
  ゆき「テキスト[wait 10]{_x}」[color 0xFF, -1][voice 1 v01]\
  [font "明朝", 20][graphic 1, 2, 3, 4]
  ---
  return -_y
}
entry { $f(1, 2.0) /* done */ }
)";
  // The bound is inclusive: n = 0 is the empty source and the last round is the whole program.
  for (size_t n = 0; n <= program.size(); ++n) {
    vkc::CompileResult r = vkc::CompileSource(program.substr(0, n), "t.vks", {});
    // Some prefixes may well compile, so success is not ruled out; the rule is that a failure
    // comes with at least one message.
    if (!r.ok) {
      ASSERT_FALSE(r.messages.empty()) << n;
    }
  }
  for (size_t n = 0; n < program.size(); ++n) {
    std::string damaged = program;
    // XOR with a non-zero value is sure to change the byte, and 0xA5 flips its top bit, so ASCII
    // turns into a byte above 0x7F: 'c' (0x63) becomes 0xC6. Damaged is a new copy in each round,
    // so there is one bad byte at a time.
    damaged[n] = static_cast<char>(damaged[n] ^ 0xA5);
    vkc::CompileResult r = vkc::CompileSource(damaged, "t.vks", {});
    if (!r.ok) {
      ASSERT_FALSE(r.messages.empty()) << n;
    }
  }
}

// --- The program

class Program : public testing::Test {
 protected:
  // Gives each test a folder of its own. mkdtemp writes the final name over the X's, so pattern
  // has to be a writable array and not a pointer to a literal.
  void SetUp() override {
    char pattern[] = "/tmp/vkc_prog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The folder is kept after a failure so that its files can be looked at. The error_code overload
  // keeps a failed removal from throwing.
  void TearDown() override {
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(dir_, ignored);
  }
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before Vkc can run. Binary mode keeps the bytes exactly as given.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a missing output shows up as a
  // failed text check.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the program through the shell, so callers put paths in single quotes. Messages go to
  // err.txt, which the next call overwrites: read it before calling again. Returns the exit code,
  // or -1 if the command did not exit normally.
  int Vkc(const std::string& args) {
    std::string cmd = std::string(VKC_PATH) + " " + args + " 2> '" + dir_ + "/err.txt' > /dev/null";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Exists(const std::string& name) { return fs::exists(dir_ + "/" + name); }
  std::string dir_;
};

TEST_F(Program, ErrorExitsWithOneAndLeavesNoObject) {
  Write("bad.vks", "entry {\n  @x = 1\n}\n");
  // An object left by an earlier run must go as well, or a build could take it for the result of
  // the failed compile.
  Write("bad.vko", "stale object");
  EXPECT_EQ(Vkc("'" + dir_ + "/bad.vks'"), 1);
  EXPECT_FALSE(Exists("bad.vko"));
  std::string err = Read("err.txt");
  EXPECT_NE(err.find("bad.vks:2:3: error: undeclared variable '@x'\n"), std::string::npos) << err;
  EXPECT_NE(err.find("bad.vks:2:3: エラー: 変数 '@x' は宣言されていません\n"), std::string::npos)
      << err;

  // The run above printed both languages by default; --lang keeps one of them, and the exit code
  // stays 1.
  EXPECT_EQ(Vkc("--lang=en '" + dir_ + "/bad.vks'"), 1);
  EXPECT_EQ(Read("err.txt").find("エラー"), std::string::npos);
  EXPECT_EQ(Vkc("--lang=ja '" + dir_ + "/bad.vks'"), 1);
  EXPECT_EQ(Read("err.txt").find("error:"), std::string::npos);
}

TEST_F(Program, WritesObjectSymbolsListingAndDependencies) {
  Write("inc.vkh", "const N = 2\n");
  // The include is named without a folder and the command does not change into dir_, so it has to
  // be found beside the source.
  Write("ok.vks", "#include \"inc.vkh\"\nfunction $init() { }\nentry {\n  debugout(N)\n}\n");
  ASSERT_EQ(Vkc("-o '" + dir_ + "/out.vko' -s '" + dir_ + "/out.sym' -S '" + dir_ +
                "/out.vkasm' --deps='" + dir_ + "/out.d' '" + dir_ + "/ok.vks'"),
            0)
      << Read("err.txt");
  // The length 16 is given so that the closing zero byte of the header is compared too; without it
  // the string would end after 15 characters.
  EXPECT_EQ(Read("out.vko").substr(0, 16), std::string("VaskorObjV1.000\0", 16));
  EXPECT_NE(Read("out.sym").find("name \"$init@GLOBAL\""), std::string::npos) << Read("out.sym");
  // N is a constant, so its value 2 from the include stands directly in the instruction.
  EXPECT_NE(Read("out.vkasm").find("push.i 2"), std::string::npos);
  EXPECT_NE(Read("out.d").find("inc.vkh"), std::string::npos);
  // Without -o the object goes beside the source.
  ASSERT_EQ(Vkc("--scramble '" + dir_ + "/ok.vks'"), 0);
  // A scrambled object differs in the header already, with X in place of V.
  EXPECT_EQ(Read("ok.vko").substr(0, 16), std::string("VaskorObjX1.000\0", 16));
}

// The byte 0x82 cannot start a UTF-8 character, so the source is not valid UTF-8 and has to be
// read as code page 932. The listing must then show the kana converted.
TEST_F(Program, ShiftJisSourceIsAccepted) {
  // "entry { debugout("あ") }" with the kana in code page 932.
  Write("sjis.vks", "function $init() { }\nentry {\n  debugout(\"\x82\xa0\")\n}\n");
  ASSERT_EQ(Vkc("-S '" + dir_ + "/sjis.vkasm' '" + dir_ + "/sjis.vks'"), 0) << Read("err.txt");
  EXPECT_NE(Read("sjis.vkasm").find("push.s \"あ\""), std::string::npos) << Read("sjis.vkasm");
}

// Exit codes tell two kinds of failure apart: 1 for a compile or file that fails, 2 for a wrong
// command line, be it an unknown option or no source at all.
TEST_F(Program, UnwritableOutputAndBadOptions) {
  Write("ok.vks", "entry { }\n");
  // The folders of the output path do not exist, and the program is expected to report that
  // instead of creating them.
  EXPECT_EQ(Vkc("-o '" + dir_ + "/no/such/dir/x.vko' '" + dir_ + "/ok.vks'"), 1);
  EXPECT_NE(Read("err.txt").find("cannot write the file"), std::string::npos);
  EXPECT_EQ(Vkc("--bogus '" + dir_ + "/ok.vks'"), 2);
  EXPECT_EQ(Vkc(""), 2);
}

}  // namespace
