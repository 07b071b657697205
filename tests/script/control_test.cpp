// Arrays, parameters, jump tables, selectors, end handlers, calls and the
// nesting limit.
#include <climits>
#include <cstdio>

#include "engine/script/interpreter_internal.h"
#include "engine/script/script_messages.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

// Installs a global integer array holding 0, 10, 20 and so on, so that a loaded value shows which
// element was read. It builds the variable directly, without running a script, and returns the
// array's handle.
uint32_t PrepareArray(const char* name, uint32_t n) {
  uint32_t h = NewArray(kTypeInt, 1, 1, n);
  ArrayView a;
  GetArray(h, &a);
  for (uint32_t i = 0; i < n; ++i) a.elements[i] = i * 10;
  int16_t hint = 0;
  StoreVariable(Value{NameHash(name), kTypeIntArray, kScopeGlobal, h}, &hint);
  return h;
}

TEST_F(ScriptTest, SubscriptsAreReducedModuloTheSize) {
  PrepareArray("@a#@GLOBAL", 5);
  Obj o;
  // With five elements, -1 and -6 both reach element 4, and 7 reaches element 2. INT_MIN % 5 is -3
  // in C++, so adding 5 gives element 2, value 20.
  const int32_t subs[] = {-1, 7, 4, -6, INT_MIN};
  const char* names[] = {"@e0@GLOBAL", "@e1@GLOBAL", "@e2@GLOBAL", "@e3@GLOBAL", "@e4@GLOBAL"};
  for (int i = 0; i < 5; ++i) {
    o.pushI(subs[i]).var(op::kLoadElem, kScopeGlobal, 0, "@a#@GLOBAL", 0, 0, 0, 1).setG(names[i]);
  }
  // Store 99 at subscript -2 (element 3), keeping the value as the result.
  o.pushI(99).pushI(-2).var(op::kStoreElemI, kScopeGlobal, 0, "@a#@GLOBAL", 0, 0, 0, 1);
  // Without kDropForm the store leaves 99 on the stack for this setter.
  o.setG("@kept@GLOBAL");
  // Element divide by zero: element * 10000; remainder by zero: 0.
  o.pushI(0).pushI(1).var(op::kDivElemI + op::kDropForm, kScopeGlobal, 0, "@a#@GLOBAL", 0, 0, 0, 1);
  // The right-hand value is pushed first and the subscript last. Element 2 holds 20, and 20 % 0
  // stores 0.
  o.pushI(0).pushI(2).var(op::kModElemI + op::kDropForm, kScopeGlobal, 0, "@a#@GLOBAL", 0, 0, 0, 1);
  o.ret();
  Run(o);
  EXPECT_EQ(G("@e0@GLOBAL"), 40);
  EXPECT_EQ(G("@e1@GLOBAL"), 20);
  EXPECT_EQ(G("@e2@GLOBAL"), 40);
  EXPECT_EQ(G("@e3@GLOBAL"), 40);
  EXPECT_EQ(G("@e4@GLOBAL"), static_cast<int32_t>((INT_MIN % 5 + 5) % 5) * 10);
  EXPECT_EQ(G("@kept@GLOBAL"), 99);
  ArrayView a;
  // The global's payload is the array handle, so G returns the handle as an integer and the cast
  // turns it back.
  ASSERT_TRUE(GetArray(static_cast<uint32_t>(G("@a#@GLOBAL")), &a));
  EXPECT_EQ(a.elements[3], 99u);
  EXPECT_EQ(a.elements[1], 100000u);
  EXPECT_EQ(a.elements[2], 0u);
}

// Float elements follow the integer rule on division by zero, times 10000, so 7.0 becomes 70000. A
// plain float variable divides by 0.00001 and would give 700000.
TEST_F(ScriptTest, FloatElementDivideByZeroMultiplies) {
  uint32_t h = NewArray(kTypeFloat, 1, 1, 2);
  ArrayView a;
  GetArray(h, &a);
  a.elements[0] = BitsOfFloat(7.0f);
  int16_t hint = 0;
  StoreVariable(Value{NameHash("@f!#@GLOBAL"), kTypeFloatArray, kScopeGlobal, h}, &hint);
  Obj o;
  o.pushF(0.0f).pushI(0).var(op::kDivElemF + op::kDropForm, kScopeGlobal, 1, "@f!#@GLOBAL", 0, 0, 0,
                             1);
  o.ret();
  Run(o);
  EXPECT_FLOAT_EQ(FloatBits(a.elements[0]), 70000.0f);
}

TEST_F(ScriptTest, TwoAndThreeSubscriptsUseTheRowLayout) {
  // Two planes of three rows with four elements each. Every element is set to its own flat index,
  // so a loaded value is the position that was computed.
  uint32_t h = NewArray(kTypeInt, 2, 3, 4);
  ArrayView a;
  GetArray(h, &a);
  for (uint32_t i = 0; i < a.count; ++i) a.elements[i] = i;
  int16_t hint = 0;
  StoreVariable(Value{NameHash("@m#@GLOBAL"), kTypeIntArray, kScopeGlobal, h}, &hint);
  Obj o;
  o.pushI(1)
      .pushI(2)
      .pushI(3)
      .var(op::kLoadElem, kScopeGlobal, 0, "@m#@GLOBAL", 0, 0, 0, 3)
      .setG("@v3@GLOBAL");
  o.pushI(2)
      .pushI(1)
      .var(op::kLoadElem, kScopeGlobal, 0, "@m#@GLOBAL", 0, 0, 0, 2)
      .setG("@v2@GLOBAL");
  o.ret();
  Run(o);
  // Subscripts 1, 2, 3 give 3 + (2 + 1 * 3) * 4 = 23. With two subscripts the plane is left out:
  // 2, 1 gives 1 + 2 * 4 = 9.
  EXPECT_EQ(G("@v3@GLOBAL"), 3 + (2 + 1 * 3) * 4);
  EXPECT_EQ(G("@v2@GLOBAL"), 1 + 2 * 4);
}

// Element references need 1 to 3 subscripts and an element type 0-2, plain
// ones a type 0-5: anything else is refused as an unknown instruction before
// a subscript is popped or a variable touched, and the code goes on.
TEST_F(ScriptTest, ReferencesWithImpossibleFieldsAreRefused) {
  struct Case {
    uint16_t opcode;
    uint32_t type, subscripts;
  };
  const Case cases[] = {
      {op::kLoadElem, 0, 0},
      {op::kLoadElem, 0, 4},
      {op::kLoadElem, 0, 31},
      {op::kLoadElem, 3, 1},
      {op::kStoreElemI, 0, 0},
      {op::kStoreElemI + op::kDropForm, 0, 4},
      {op::kStoreElemI, 6, 1},
      {op::kLoad, 6, 0},
      {op::kLoad, 7, 0},
      {op::kAssignI, 6, 0},
      {op::kAssignS + op::kDropForm, 7, 0},
  };
  for (const Case& c : cases) {
    const std::string what = "opcode " + std::to_string(c.opcode) + " type " +
                             std::to_string(c.type) + " subscripts " + std::to_string(c.subscripts);
    PrepareArray("@a#@GLOBAL", 4);
    // Element opcodes aim at the prepared array and plain ones at @v, which no case may create.
    // The checks below cover both targets for each case.
    const bool element = c.opcode == op::kLoadElem || IsElementStoreOpcode(c.opcode);
    Obj o;
    o.pushI(77).pushI(1).pushI(1).pushI(1).pushI(1);  // a right-hand value and subscripts
    o.var(c.opcode, kScopeGlobal, c.type, element ? "@a#@GLOBAL" : "@v@GLOBAL", 0, 0, 0,
          c.subscripts);
    o.pushI(5).setG("@after@GLOBAL").ret();
    // Cleared so that a matching report can only come from this case.
    reports.clear();
    Run(o);
    char code[8];
    // The report names the opcode as four hex digits in brackets.
    std::snprintf(code, sizeof code, "[%04X]", c.opcode);
    EXPECT_TRUE(ReportedContaining(code)) << what;
    // Code after the refused instruction must still run, which also shows that its operands were
    // skipped at the right length.
    EXPECT_EQ(G("@after@GLOBAL"), 5) << what;
    EXPECT_FALSE(HasG("@v@GLOBAL")) << what;
    ArrayView a;
    ASSERT_TRUE(GetArray(static_cast<uint32_t>(G("@a#@GLOBAL")), &a)) << what;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a.elements[i], i * 10) << what;
    // Drops the state of this run before the next case builds its array again.
    ResetRunState();
    FreeAllObjects();
  }
}

// The call passes two arguments, but the function declares three parameters, two integers and a
// string. Slots -2 and -3 must add up to 0, so neither 20 nor 10 shows up in that sum.
TEST_F(ScriptTest, MissingParametersAreReportedAndDefaulted) {
  Obj o;
  o.pushI(20).pushI(10).call("$f@GLOBAL", 2).setG("@r@GLOBAL").ret();
  o.func("$f@GLOBAL").types(op::kParams, {0, 0, 2});
  // Third parameter: a default (empty) string; first: 10 -> defaults are
  // pushed so that the first parameter ends on top.
  o.local(op::kLoad, 0, -2).local(op::kLoad, 0, -3).op(op::kAddI).ret();
  Run(o);
  EXPECT_TRUE(ReportedContaining(kMsgParamShort));
  EXPECT_EQ(G("@r@GLOBAL"), 0);
}

}  // namespace
}  // namespace vk::test
