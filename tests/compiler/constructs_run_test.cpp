// Every construct of the language compiled and run on the headless engine:
// each program prints what it computed through debugout, and the log must
// equal what the source means.
#include "tests/compiler/vkc_run.h"

namespace {

using vkctest::GameFolder;

// One program and the log it must leave. Wrap supplies $init, the entry function and the closing
// system_end(), so source and header hold none of them. A step that must print nothing, such as a
// switch value without a matching case, shows only as an entry absent from expected.
struct Program {
  const char* name;
  // The @, % and # variables used here must be declared in header, or the compiler reports them as
  // undeclared; locals that start with _ are declared in place.
  const char* source;  // the body of the entry function
  const char* header;  // declarations before it
  // One string for each debugout call that runs, in run order, with the arguments joined by single
  // spaces; floats print with six decimals. Arguments are evaluated from the last to the first,
  // which shows in the values: in ArraysOfEveryKind _a[1] is 2 before the "incdec" line, whose
  // last two arguments --_a[1] and _a[1] print as 1 2, because the plain read runs before the
  // decrement.
  std::vector<std::string> expected;
};

// Header stays at file level, source goes inside entry. The newline put before system_end()
// matters: it ends the last statement of source, and two statements on one line without it would
// be a syntax error.
std::string Wrap(const Program& p) {
  return std::string(p.header) + "\nfunction $init() { }\nentry {\n" + p.source +
         "\n  system_end()\n}\n";
}

// GameFolder already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring in testing::Test a second time.
class Constructs : public GameFolder, public testing::WithParamInterface<Program> {};

TEST_P(Constructs, PrintWhatTheSourceMeans) {
  const Program& p = GetParam();
  // The order is fixed: the script has to be in the folder before Run, and the log is read after
  // it. ASSERT stops at the first failed step, so a program that cannot be added or run is not
  // reported as a wrong log.
  ASSERT_TRUE(AddScript("start", Wrap(p)));
  ASSERT_EQ(Run(), 0) << vkctest::ReadHost(root_ + "/stderr.txt");
  // The whole list is compared, so an extra line fails as much as a missing one. For instance the
  // while loop of ControlFlow skips even values and breaks at 9, which must log "while 9 16" from
  // 1 + 3 + 5 + 7.
  EXPECT_EQ(Log(), p.expected) << LogText();
}

// Results that may surprise: an int divided by zero gives the dividend times 10000 (7 / 0 is
// 70000), a float times 100000, and % by zero gives 0. A true comparison is not 1 throughout: int
// >= and float < and >= give -1. Subscripts out of range wrap: with 5 elements, _a[-1] reads _a[4]
// = 16 and _a[7] reads _a[2] = 4. A float added to an int is cut first, so 2 += 1.9 gives 3.
// Strings compare without regard to case, also in switch, and strlen counts characters, not bytes.
// Cases do not fall through.
const Program kPrograms[] = {
    {"IntegerOperators",
     R"(
  int _a = 17
  int _b = 5
  debugout("arith", _a + _b, _a - _b, _a * _b, _a / _b, _a % _b)
  debugout("bits", _a & _b, _a | _b, _a ^ _b, _a << 2, -_a >> 1, ~_a)
  debugout("logic", _a && 0, _a || 0, !_a, !0)
  debugout("compare", _a < _b, _a <= _b, _a > _b, _a >= _b, _a == 17, _a != 17)
  debugout("zero", 7 / 0, 7 % 0, _a / (_b - 5))
  debugout("wrap", 2147483647 + 1, -(-2147483648))
  debugout("neg", -_a, -(_a + 1), +_a)
)",
     "",
     {"arith 22 12 85 3 2", "bits 1 21 20 68 -9 -18", "logic 0 1 0 1", "compare 0 0 1 -1 1 0",
      "zero 70000 0 170000", "wrap -2147483648 -2147483648", "neg -17 -18 17"}},
    {"FloatsAndConversions",
     R"(
  float _x = 1.5
  int _i = 7
  debugout("mixed", _x * 2, _x + _i, _i / 2, _i / 2.0)
  debugout("cmp", _x < 2.0, 2.0 >= _x, _x > 2, _x == 1.5)
  debugout("div0", 7.0 / 0.0)
  debugout("cast", int(-2.75), float(3), int(_x * 3))
  _i = 2.9
  _x = 4
  debugout("assign", _i, _x)
  _i += 1.9
  _x -= 1
  _x *= _i
  debugout("compound", _i, _x)
  debugout("neg", -_x, -(_x))
)",
     "",
     {"mixed 3.000000 8.500000 3 3.500000", "cmp -1 -1 0 1", "div0 700000.000000",
      "cast -2 3.000000 4", "assign 2 4.000000", "compound 3 9.000000", "neg -9.000000 -9.000000"}},
    {"StringsAndTypeMarks",
     R"(
  string _s = "あい"
  string _t = _s
  _t += "う"
  debugout("share", _s, _t)
  debugout("join", "n=" + 42, _s + _t)
  debugout("cmp", "abc" == "ABC", "abc" < "abd", "b" > "a", "a" <= "a", "b" >= "c", "x" != "y")
  debugout("builtins", strlen(_t), strmid$("abcdef", 1, 3), itoa$(-5) + "!")
  if "" { debugout("empty is true") } else { debugout("empty is false") }
  if "x" { debugout("text is true") }
)",
     "",
     {"share あい あいう", "join n=42 あいあいう", "cmp 1 1 1 1 0 1", "builtins 3 bcd -5!",
      "empty is false", "text is true"}},
    {"ScopesAndNamespaces",
     R"(
  @count = 3
  @count@CONFIG = 4
  %step = 5
  #seen = 6
  debugout("scopes", @count, @count@CONFIG, %step, #seen)
  debugout("by name", get_variable("@count"), get_variable("@count@CONFIG"), get_variable("#seen"))
  set_variable("@count", 30)
  debugout("set", @count)
)",
     "int @count\nint @count@CONFIG\nint %step\nint #seen",
     {"scopes 3 4 5 6", "by name 3 4 6", "set 30"}},
    {"ArraysOfEveryKind",
     R"(
  int[] _a = dim_create#(5)
  float[] _f = dim_create!#(2, 3)
  string[] _s = dim_create$#(2, 2, 2)
  int _k
  for (_k = 0; _k < 5; _k++) { _a[_k] = _k * _k }
  debugout("ints", _a[0], _a[4], _a[-1], _a[7])
  _f[1, 2] = 2.5
  _f[1][1] = 1
  _f[1, 2] *= 2
  debugout("floats", _f[1, 2], _f[1, 1], _f[0, 0])
  _s[1, 0, 1] = "x"
  _s[1, 0, 1] += "y"
  _s[0, 1, 0] = "z" + 9
  debugout("strings", _s[1, 0, 1], _s[0, 1, 0], strlen(_s[0, 0, 0]))
  _a[2] += 10
  _a[2] -= 1
  _a[2] <<= 1
  _a[3] %= 0
  _a[4] /= 0
  debugout("compound", _a[2], _a[3], _a[4])
  int _p = _a[1]++
  int _q = ++_a[1]
  int _r = _a[1]--
  debugout("incdec", _p, _q, _r, --_a[1], _a[1])
  // Arguments are evaluated from the last to the first.
  debugout("order", _a[1]++, _a[1])
  int[] _b = _a
  debugout("same", _a == _b, _a != _b, _a == dim_create#(5))
  @grid[1, 2] = 8
  debugout("global", @grid[1, 2])
)",
     "int[] @grid",
     {"ints 0 16 16 4", "floats 5.000000 1.000000 0.000000", "strings xy z9 0",
      "compound 26 0 160000", "incdec 1 3 3 1 2", "order 1 1", "same 1 0 0", "global 8"}},
    {"AssignmentsAndIncrements",
     R"(
  int _x = 10
  _x += 5
  _x -= 3
  _x *= 2
  _x /= 5
  _x %= 3
  debugout("chain", _x)
  _x = 6
  _x <<= 2
  _x >>= 1
  _x &= 7
  _x |= 16
  _x ^= 1
  debugout("bits", _x)
  int _y
  int _z = (_y = 4) + 1
  debugout("value", _y, _z)
  debugout("assigned", _y += 2)
  int _p = _y++
  int _q = ++_y
  int _r = _y--
  int _s = --_y
  debugout("inc", _p, _q, _r, _s, _y)
  @g = 1
  @g++
  ++@g
  debugout("global inc", @g)
  _x %= 0
  debugout("mod zero", _x)
)",
     "int @g",
     {"chain 1", "bits 21", "value 4 5", "assigned 6", "inc 6 8 8 6 6", "global inc 3",
      "mod zero 0"}},
    {"ControlFlow",
     R"(
  int _i
  int _sum = 0
  while _i < 10 {
    _i++
    if _i % 2 == 0 { continue }
    if _i > 7 { break }
    _sum += _i
  }
  debugout("while", _i, _sum)
  for (int _j = 0; _j < 3; _j++) {
    for _i = 0; _i < 3; _i++ {
      if _i == 1 { break }
      debugout("inner", _j, _i)
    }
    if _j == 1 { break }
  }
  for (int _j = 5; _j < 7; _j++) { debugout("again", _j) }
  if _sum > 100 { debugout("no") } else if _sum > 10 { debugout("elseif", _sum) } else { debugout("no") }
)",
     "",
     {"while 9 16", "inner 0 0", "inner 1 0", "again 5", "again 6", "elseif 16"}},
    {"SwitchWithRanges",
     R"(
  int _v
  for (_v = -2; _v <= 12; _v += 2) {
    switch _v {
      case < 0: debugout(_v, "negative")
      case 0, 2: debugout(_v, "small")
      case 3 to 6: debugout(_v, "middle")
      case >= 10: debugout(_v, "big")
      default: debugout(_v, "other")
    }
  }
  for (_v = 0; _v < 8; _v++) {
    switch _v - 2 {
      case -1: debugout("t", _v, "minus one")
      case 0, 1: debugout("t", _v, "zero or one")
      case 3: debugout("t", _v, "three")
      default: debugout("t", _v, "other")
    }
  }
  for (_v = 1; _v <= 9; _v += 8) {
    switch _v {
      case 1: debugout("table", 1)
      case 2: debugout("no")
      case 3: debugout("no")
    }
  }
  switch "Apple" {
    case "apple": debugout("fruit, case ignored")
    case "pear": debugout("no")
  }
  switch 2.5 {
    case 1 to 2: debugout("no")
    case 2.25 to 3: debugout("float range")
  }
)",
     "",
     {"-2 negative", "0 small", "2 small", "4 middle", "6 middle", "8 other", "10 big", "12 big",
      "t 0 other", "t 1 minus one", "t 2 zero or one", "t 3 zero or one", "t 4 other", "t 5 three",
      "t 6 other", "t 7 other", "table 1", "fruit, case ignored", "float range"}},
    {"FunctionsAndConstants",
     R"(
  debugout("calls", $twice(21), $greet("ゆき"), $half(5), $count())
  debugout("consts", LIMIT, HALF, NAME, MASK)
  debugout("keys", $twice != 0, $twice == $twice, event 開始)
)",
     R"(
const LIMIT = 4 * 25
const HALF = LIMIT / 2.0
const NAME = "sa" + "mple"
const MASK = ~0 << 4
function $twice(int _n) : int { return _n * 2 }
function $greet(string _who) : string { return _who + "さん" }
function $half(float _x) : float { return _x / 2 }
function $count() { }
)",
     {"calls 42 ゆきさん 2.500000 0", "consts 100 50.000000 sample -16", "keys 1 1 開始"}},
};

INSTANTIATE_TEST_SUITE_P(Language, Constructs, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           // Becomes part of the test's name, so it must be unique and made of
                           // letters, digits or underscores.
                           return info.param.name;
                         });

}  // namespace
