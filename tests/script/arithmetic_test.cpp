// Operator tables: integer and float arithmetic, comparisons and their -1
// results, substitutes for division by zero, 32-bit wrap.
#include <climits>
#include <cmath>

#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

// One row of the table. The left operand is pushed first, so the right one is on top when the
// opcode runs.
struct IntCase {
  const char* what;
  int32_t left, right;
  uint16_t opcode;
  int32_t expected;
};

// Results wrap to 32 bits. INT_MIN / 0 becomes INT_MIN * 10000, a multiple of 2^32, hence 0. The
// shift by 33 uses 33 & 31 = 1 and gives 2. A true >= gives -1, while the other true comparisons
// here give 1.
const IntCase kIntCases[] = {
    {"7 / 0 gives left * 10000", 7, 0, op::kDivI, 70000},
    {"7 % 0 gives 0", 7, 0, op::kModI, 0},
    {"-7 / 2 truncates", -7, 2, op::kDivI, -3},
    {"-7 % 2 takes the dividend's sign", -7, 2, op::kModI, -1},
    {"INT_MIN / -1 wraps", INT_MIN, -1, op::kDivI, INT_MIN},
    {"INT_MIN % -1 is 0", INT_MIN, -1, op::kModI, 0},
    {"INT_MAX + 1 wraps", INT_MAX, 1, op::kAddI, INT_MIN},
    {"INT_MIN - 1 wraps", INT_MIN, 1, op::kSubI, INT_MAX},
    {"product wraps", 0x10000, 0x10000, op::kMulI, 0},
    {"INT_MIN / 0 wraps the substitute", INT_MIN, 0, op::kDivI, 0},
    {"shift left by right & 31", 1, 33, op::kShlI, 2},
    {"negative shift left", -1, 4, op::kShlI, -16},
    {"arithmetic shift right", -16, 2, op::kShrI, -4},
    {"2 >= 1 is -1", 2, 1, op::kGeI, -1},
    {"1 >= 2 is 0", 1, 2, op::kGeI, 0},
    {"1 < 2 is 1", 1, 2, op::kLtI, 1},
    {"2 <= 2 is 1", 2, 2, op::kLeI, 1},
    {"2 > 1 is 1", 2, 1, op::kGtI, 1},
    {"equal", 5, 5, op::kEqI, 1},
    {"not equal", 5, 6, op::kNeI, 1},
    {"logical and", 2, 0, op::kLAndI, 0},
    {"logical or", 0, 3, op::kLOrI, 1},
    {"xor", 6, 3, op::kXorI, 5},
    {"and", 6, 3, op::kAndI, 2},
    {"or", 6, 3, op::kOrI, 7},
};

// Puts all rows into one script and runs it once. Row k stores its result in the global @r<k>, and
// the second loop reads the globals back in the same order.
TEST_F(ScriptTest, IntegerOperatorTable) {
  Obj o;
  int i = 0;
  std::vector<std::string> names;
  for (size_t k = 0; k < std::size(kIntCases); ++k)
    names.push_back("@r" + std::to_string(k) + "@GLOBAL");
  i = 0;
  for (const IntCase& c : kIntCases)
    o.pushI(c.left).pushI(c.right).op(c.opcode).setG(names[i++].c_str());
  o.ret();
  EXPECT_EQ(Run(o), kExitRestart);
  i = 0;
  for (const IntCase& c : kIntCases) EXPECT_EQ(G(names[i++].c_str()), c.expected) << c.what;
  // Zero divisors are replaced silently: rows such as 7 / 0 must not leave a report.
  EXPECT_TRUE(reports.empty());
}

// Where intResult is set, the opcode leaves an integer, and expected is cast to int32_t before the
// comparison.
struct FloatCase {
  const char* what;
  float left, right;
  uint16_t opcode;
  bool intResult;
  float expected;
};

// Here a true < gives -1, unlike the integer <, which gives 1. A true >= gives -1 in both tables.
// Division by zero uses 0.00001 as divisor, so 7.0 becomes 700000 and not the 70000 of the integer
// rule.
const FloatCase kFloatCases[] = {
    {"7.0 / 0.0 divides by 0.00001", 7.0f, 0.0f, op::kDivF, false, 700000.0f},
    {"1.5 * 2", 1.5f, 2.0f, op::kMulF, false, 3.0f},
    {"1.0 < 2.0 is -1", 1.0f, 2.0f, op::kLtF, true, -1},
    {"2.0 >= 2.0 is -1", 2.0f, 2.0f, op::kGeF, true, -1},
    {"2.0 > 1.0 is 1", 2.0f, 1.0f, op::kGtF, true, 1},
    {"1.0 <= 2.0 is 1", 1.0f, 2.0f, op::kLeF, true, 1},
    {"equal floats", 0.5f, 0.5f, op::kEqF, true, 1},
};

TEST_F(ScriptTest, FloatOperatorTable) {
  Obj o;
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(kFloatCases); ++i)
    names.push_back("@f" + std::to_string(i) + "@GLOBAL");
  for (size_t i = 0; i < std::size(kFloatCases); ++i) {
    const FloatCase& c = kFloatCases[i];
    o.pushF(c.left).pushF(c.right).op(c.opcode);
    // The setter has to match the type the opcode leaves on the stack, since the check below reads
    // the global as that type.
    if (c.intResult)
      o.setG(names[i].c_str());
    else
      o.setGF(names[i].c_str());
  }
  // An integer operand of a float instruction is converted first.
  o.pushI(3).pushF(0.5f).op(op::kAddF).setGF("@mixed@GLOBAL");
  o.ret();
  Run(o);
  for (size_t i = 0; i < std::size(kFloatCases); ++i) {
    const FloatCase& c = kFloatCases[i];
    if (c.intResult)
      EXPECT_EQ(G(names[i].c_str()), static_cast<int32_t>(c.expected)) << c.what;
    else
      EXPECT_FLOAT_EQ(GF(names[i].c_str()), c.expected) << c.what;
  }
  EXPECT_FLOAT_EQ(GF("@mixed@GLOBAL"), 3.5f);
}

TEST_F(ScriptTest, CompoundAssignmentsAndSubstitutes) {
  Obj o;
  o.pushI(9).setG("@x@GLOBAL");
  // The plain form of a compound assignment leaves the new value on the stack, which setG then
  // stores: 9 % 0 puts 0 into both @x and @xr.
  o.pushI(0).var(op::kModAssignI, kScopeGlobal, 0, "@x@GLOBAL").setG("@xr@GLOBAL");
  o.pushI(7).setG("@y@GLOBAL");
  // Adding kDropForm leaves no result behind, so no setter follows. 7 / 0 stores 7 * 10000 = 70000
  // in @y.
  o.pushI(0).var(op::kDivAssignI + op::kDropForm, kScopeGlobal, 0, "@y@GLOBAL");
  o.pushF(7.0f).setGF("@z@GLOBAL");
  o.pushF(0.0f).var(op::kDivAssignF + op::kDropForm, kScopeGlobal, 1, "@z@GLOBAL");
  // A float right-hand value is truncated toward zero by the integer assign.
  o.pushF(-2.75f).setG("@t@GLOBAL");
  // NaN converts to INT_MIN.
  o.pushF(NAN).setG("@nan@GLOBAL");
  o.ret();
  Run(o);
  EXPECT_EQ(G("@x@GLOBAL"), 0);
  EXPECT_EQ(G("@xr@GLOBAL"), 0);
  EXPECT_EQ(G("@y@GLOBAL"), 70000);
  EXPECT_FLOAT_EQ(GF("@z@GLOBAL"), 700000.0f);
  EXPECT_EQ(G("@t@GLOBAL"), -2);
  EXPECT_EQ(G("@nan@GLOBAL"), INT_MIN);
}

TEST_F(ScriptTest, StringsAreComparedWithoutCaseAndAppendBuildsANewString) {
  Obj o;
  // Equal apart from case counts as equal, so this gives 1.
  o.pushS("abc").pushS("ABC").op(op::kEqS).setG("@eq@GLOBAL");
  o.pushS("abc").pushS("abd").op(op::kLtS).setG("@lt@GLOBAL");
  o.pushS("x").setGS("@a@GLOBAL");
  // @b takes its value from @a before the append. If the append changed the string in place, @b
  // would become "xy" as well.
  o.var(op::kLoad, kScopeGlobal, 2, "@a@GLOBAL").setGS("@b@GLOBAL");
  o.pushS("y").var(op::kAddAssignS + op::kDropForm, kScopeGlobal, 2, "@a@GLOBAL");
  o.pushS("ab").pushS("cd").op(op::kAddS).setGS("@cat@GLOBAL");
  o.ret();
  Run(o);
  EXPECT_EQ(G("@eq@GLOBAL"), 1);
  EXPECT_EQ(G("@lt@GLOBAL"), 1);
  EXPECT_EQ(GS("@a@GLOBAL"), "xy");
  EXPECT_EQ(GS("@b@GLOBAL"), "x");
  EXPECT_EQ(GS("@cat@GLOBAL"), "abcd");
}

TEST_F(ScriptTest, LoadModesIncrementAndUnary) {
  Obj o;
  // Traced: @i starts at 5. The post-increment pushes 5 and leaves 6. The pre-increment makes it
  // 7, and the negation then pushes -7 without storing it. The complement pushes ~7 = -8, with @i
  // still 7. The float load pushes 7.0, and its post-decrement leaves 6.
  o.pushI(5).setG("@i@GLOBAL");
  o.var(op::kLoad, kScopeGlobal, 0, "@i@GLOBAL", 0, kPostIncrement).setG("@post@GLOBAL");
  o.var(op::kLoad, kScopeGlobal, 0, "@i@GLOBAL", 0, kPreIncrement, kUnaryNegate)
      .setG("@pre@GLOBAL");
  o.var(op::kLoad, kScopeGlobal, 0, "@i@GLOBAL", 0, kIncNone, kUnaryComplement).setG("@cpl@GLOBAL");
  // A float load of an integer variable pushes the converted value; the
  // variable stays an integer.
  o.var(op::kLoad, kScopeGlobal, 1, "@i@GLOBAL", 0, kPostDecrement).setGF("@asf@GLOBAL");
  o.ret();
  Run(o);
  EXPECT_EQ(G("@post@GLOBAL"), 5);
  EXPECT_EQ(G("@pre@GLOBAL"), -7);
  EXPECT_EQ(G("@cpl@GLOBAL"), ~7);
  EXPECT_FLOAT_EQ(GF("@asf@GLOBAL"), 7.0f);
  EXPECT_EQ(G("@i@GLOBAL"), 6);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vk::test
