// The hot instructions run from a decoded form of each code block, some of
// them fused into one step. These tests hold that form to the plain
// instruction-by-instruction meaning: sequences entered in the middle,
// operands that make a fused step fall back, a slot hint rewritten under a
// decoded offset, the jump budget, calls and returns across blocks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "engine/script/objects.h"
#include "engine/script/script_messages.h"
#include "engine/script/values.h"
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

using FastPathTest = ScriptTest;

constexpr uint16_t kDrop = op::kDropForm;

// Entering "load a local, push k, compare, jump if false" at each of its
// instructions: each entry computes what the instructions from there on
// compute with what lies on the stack.
TEST_F(FastPathTest, FusedSequencesEnteredInTheMiddle) {
  struct Case {
    const char* what;
    std::vector<int32_t> stack;  // pushed before the jump, last on top
    const char* entry;           // label jumped to
    int32_t expected;            // @r: 1 fell through the jump, 2 jumped
  };
  const Case cases[] = {
      {"at the local load: 3 < 5 falls through", {}, "load", 1},
      {"at the push: 7 < 5 jumps", {7}, "push", 2},
      {"at the push: 4 < 5 falls through", {4}, "push", 1},
      {"at the compare: 9 < 4 jumps", {9, 4}, "compare", 2},
      {"at the compare: 4 < 9 falls through", {4, 9}, "compare", 1},
      {"at the jump: 0 jumps", {0}, "jump", 2},
      {"at the jump: -1 falls through", {-1}, "jump", 1},
  };
  for (const Case& c : cases) {
    Obj o;
    o.types(op::kLocals, {0});
    o.pushI(3).local(op::kAssignI + kDrop, 0, 0);
    for (int32_t v : c.stack) o.pushI(v);
    o.jump(op::kJump, c.entry);
    o.label("load").local(op::kLoad, 0, 0);
    o.label("push").pushI(5);
    o.label("compare").op(op::kLtI);
    o.label("jump").jump(op::kJumpIfFalse, "taken");
    o.pushI(1).setG("@r@GLOBAL").pushI(0).ret();
    o.label("taken").pushI(2).setG("@r@GLOBAL").pushI(0).ret();
    EXPECT_EQ(Run(o), kExitRestart) << c.what;
    EXPECT_EQ(G("@r@GLOBAL"), c.expected) << c.what;
    EXPECT_TRUE(reports.empty()) << c.what;
    ShutdownScript();
    ResetRunState();
  }
}

// Operands that a fused step does not take: it falls back to the plain
// instructions. Each program runs as written and with a no-op after every
// instruction (which leaves nothing to fuse); both leave the same @r and
// the same reports.
TEST_F(FastPathTest, FusedStepsFallBackToThePlainInstructions) {
  using Step = void (*)(Obj&);
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a float under push k, add",
       {[](Obj& o) { o.pushF(1.5f); }, [](Obj& o) { o.pushI(2); },
        [](Obj& o) { o.op(op::kAddI); }}},
      {"a local outside the frame under load, push, multiply",
       {[](Obj& o) { o.local(op::kLoad, 0, 5); }, [](Obj& o) { o.pushI(3); },
        [](Obj& o) { o.op(op::kMulI); }}},
      {"an argument slot below the frame under load, push, compare, jump",
       {[](Obj& o) { o.local(op::kLoad, 0, -7); }, [](Obj& o) { o.pushI(6); },
        [](Obj& o) { o.op(op::kGeI); }, [](Obj& o) { o.jump(op::kJumpIfFalse, "end"); },
        [](Obj& o) { o.pushI(9); }}},
      {"push k, add on an empty frame",
       {[](Obj& o) { o.pushI(4); }, [](Obj& o) { o.op(op::kAddI); }}},
      {"push k, add-assign to the pushed value's own slot",
       {[](Obj& o) { o.pushI(4); }, [](Obj& o) { o.local(op::kAddAssignI + kDrop, 0, 0); },
        [](Obj& o) { o.pushI(11); }}},
      {"push k, add-assign into a float global",
       {[](Obj& o) { o.pushF(2.5f); }, [](Obj& o) { o.setGF("@s@GLOBAL"); },
        [](Obj& o) { o.pushI(5); },
        [](Obj& o) { o.var(op::kAddAssignI + kDrop, kScopeGlobal, 0, "@s@GLOBAL"); },
        [](Obj& o) { o.loadG("@s@GLOBAL"); }}},
      {"push k, assign into a float local",
       {[](Obj& o) { o.types(op::kLocals, {1}); }, [](Obj& o) { o.pushI(7); },
        [](Obj& o) { o.local(op::kAssignI + kDrop, 0, 0); },
        [](Obj& o) { o.local(op::kLoad, 0, 0); }}},
      {"a string under the compare of a fused jump",
       {[](Obj& o) { o.pushS("x"); }, [](Obj& o) { o.pushI(1); }, [](Obj& o) { o.op(op::kLtI); },
        [](Obj& o) { o.jump(op::kJumpIfFalse, "end"); }, [](Obj& o) { o.pushI(3); }}},
  };
  for (const Case& c : cases) {
    int32_t results[2];
    std::vector<std::string> seen[2];
    for (int spaced = 0; spaced < 2; ++spaced) {
      Obj o;
      for (Step step : c.steps) {
        step(o);
        if (spaced) o.op(op::kNop191);
      }
      o.label("end").setG("@r@GLOBAL").pushI(0).ret();
      EXPECT_EQ(Run(o), kExitRestart) << c.what;
      results[spaced] = G("@r@GLOBAL");
      seen[spaced] = reports;
      reports.clear();
      ShutdownScript();
      ResetRunState();
    }
    EXPECT_EQ(results[0], results[1]) << c.what;
    EXPECT_EQ(seen[0], seen[1]) << c.what;
  }
}

// A global reference whose slot hint reads, as bytes, like an integer push.
// The first run rewrites the hint; code entered at the hint's bytes
// afterwards must run what the bytes now say (an unknown opcode), not what
// they said when the block was first decoded.
TEST_F(FastPathTest, RewrittenHintIsNotRunAsItsOldBytes) {
  Obj o;
  o.func("$a@GLOBAL").loadG("@x@GLOBAL");
  const uint32_t hintAt = static_cast<uint32_t>(o.code.size() - 2);
  o.code[hintAt] = op::kPushInt & 0xFF;
  o.code[hintAt + 1] = op::kPushInt >> 8;
  o.op(op::kPop).ret().ret();  // as an immediate: pop, return; then return
  o.functions.emplace_back(NameHash("$b@GLOBAL"), hintAt);
  o.entry = static_cast<int32_t>(o.code.size());
  o.call("$a@GLOBAL", 0, true).call("$b@GLOBAL", 0, true).pushI(0).ret();
  ScriptObject* loaded = Load(o);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(RunLoaded(loaded), kExitRestart);
  const CodeBlock* block = GetCodeBlock(loaded->block);
  ASSERT_NE(block, nullptr);
  uint16_t now = ReadU16(block->code + hintAt);
  ASSERT_NE(now, op::kPushInt) << "the hint was not rewritten";
  char expected[128];
  std::snprintf(expected, sizeof expected, kMsgUnknownOpcode, now);
  EXPECT_TRUE(ReportedContaining(expected)) << "no report of opcode " << now;
}

// An endless loop made of fused steps still ends at the jump budget.
TEST_F(FastPathTest, FusedLoopEndsAtTheBudget) {
  Obj o;
  o.types(op::kLocals, {0});
  o.label("top").local(op::kLoad, 0, 0).pushI(1).op(op::kLtI).jump(op::kJumpIfFalse, "out");
  o.pushI(0).local(op::kAssignI + kDrop, 0, 0);
  o.jump(op::kJump, "top");
  o.label("out").pushI(0).ret();
  SetInstructionBudget(1000);
  uint64_t before = InstructionCount();
  EXPECT_EQ(Run(o), kExitRestart);
  SetInstructionBudget(0);
  uint64_t counted = InstructionCount() - before;
  EXPECT_GE(counted, 1000u);
  EXPECT_LE(counted, 1010u);
}

// Recursion in one block and calls into a second object return the right
// values.
TEST_F(FastPathTest, CallsAndReturnsWithinAndAcrossBlocks) {
  Obj lib;
  lib.entry = -1;
  // twice(n) = n + n, in its own object.
  lib.func("$twice@GLOBAL").types(op::kParams, {0});
  lib.local(op::kLoad, 0, -2).local(op::kLoad, 0, -2).op(op::kAddI).ret();
  ASSERT_NE(Load(lib, "lib"), nullptr);

  Obj o;
  o.pushI(15).call("$fib@GLOBAL", 1).setG("@fib@GLOBAL");
  o.pushI(21).call("$twice@GLOBAL", 1).setG("@twice@GLOBAL");
  o.pushI(0).ret();
  o.func("$fib@GLOBAL").types(op::kParams, {0});
  o.local(op::kLoad, 0, -2).pushI(2).op(op::kLtI).jump(op::kJumpIfFalse, "rec");
  o.local(op::kLoad, 0, -2).ret();
  o.label("rec").local(op::kLoad, 0, -2).pushI(1).op(op::kSubI).call("$fib@GLOBAL", 1);
  o.local(op::kLoad, 0, -2).pushI(2).op(op::kSubI).call("$fib@GLOBAL", 1);
  o.op(op::kAddI).ret();
  EXPECT_EQ(Run(o), kExitRestart);
  EXPECT_EQ(G("@fib@GLOBAL"), 610);
  EXPECT_EQ(G("@twice@GLOBAL"), 42);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vk::test
