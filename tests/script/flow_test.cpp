// Jump tables, selectors, end handlers, break-out, nesting limit, unknown
// instructions and built-in keys.
#include "engine/script/script_messages.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

// Records the current code offset as a fixup for the label, then emits a four-byte placeholder
// there. The offset must be taken before the placeholder is written, or the fixup would point past
// it.
void AddTableEntry(Obj& o, const char* label) {
  o.fixups.emplace_back(o.code.size(), label);
  o.u32(0);
}

TEST_F(ScriptTest, JumpTableClampsOutOfRangeAndSkipsAnEmptyTable) {
  const int32_t ks[] = {-5, 9, 1, 0};
  // Both kinds of out-of-range index go to the last entry: -5 and 9 give 2. A negative index is
  // not clamped to entry 0.
  const int32_t expected[] = {2, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    Obj o;
    o.pushI(ks[i]).op(op::kJumpTable).u16(3);
    AddTableEntry(o, "e0");
    AddTableEntry(o, "e1");
    AddTableEntry(o, "e2");
    o.label("e0").pushI(0).jump(op::kJump, "end");
    o.label("e1").pushI(1).jump(op::kJump, "end");
    // The last branch needs no jump because "end" follows directly.
    o.label("e2").pushI(2);
    o.label("end").setG("@r@GLOBAL");
    // n = 0: k is popped and execution continues after the empty table.
    o.pushI(7).pushI(3).op(op::kJumpTable).u16(0).setG("@after@GLOBAL");
    o.ret();
    Run(o);
    EXPECT_EQ(G("@r@GLOBAL"), expected[i]) << "k = " << ks[i];
    // The 3 on top was consumed as the index. The 7 below it must survive, which shows that
    // exactly one value was popped.
    EXPECT_EQ(G("@after@GLOBAL"), 7);
    ResetRunState();
    FreeAllObjects();
  }
}

TEST_F(ScriptTest, SelectorsCompareByTypeAndStringsMatchRangeCases) {
  Obj o;
  // select "Abc": case 1 (no match, payload compare never used for strings),
  // case "aBC" matches.
  o.pushS("Abc").jump(op::kSelect, "cases");
  // The jump of a case instruction is taken when the case does not match. Matching and failing
  // paths both reach the pop at the next label, so there is one pop for each case value pushed.
  o.label("cases").pushI(1).jump(op::kCaseEq, "next1").pushI(100).setG("@hit1@GLOBAL");
  o.label("next1").op(op::kPop);
  // Strings match without regard to case, so "aBC" matches the selector "Abc".
  o.pushS("aBC").jump(op::kCaseEq, "next2").pushI(1).setG("@hit2@GLOBAL");
  o.label("next2").op(op::kPop);
  // A range case with a string selector falls into the case.
  o.pushI(5).jump(op::kCaseLt, "next3").pushI(1).setG("@hit3@GLOBAL");
  o.label("next3").op(op::kPop);
  // Integer selector 4: case < 5 matches, case > 5 does not.
  o.pushI(4).jump(op::kSelect, "int");
  // The selector is the left side of the comparison: 4 < 5 matches here, and 4 > 5 below does not.
  o.label("int").pushI(5).jump(op::kCaseLt, "n4").pushI(1).setG("@hit4@GLOBAL");
  o.label("n4").op(op::kPop);
  o.pushI(5).jump(op::kCaseGt, "n5").pushI(1).setG("@hit5@GLOBAL");
  o.label("n5").op(op::kPop);
  // A float case against the integer selector compares numerically.
  o.pushF(4.0f).jump(op::kCaseEq, "n6").pushI(1).setG("@hit6@GLOBAL");
  o.label("n6").op(op::kPop).ret();
  Run(o);
  EXPECT_FALSE(HasG("@hit1@GLOBAL"));
  EXPECT_EQ(G("@hit2@GLOBAL"), 1);
  EXPECT_EQ(G("@hit3@GLOBAL"), 1);
  EXPECT_EQ(G("@hit4@GLOBAL"), 1);
  EXPECT_FALSE(HasG("@hit5@GLOBAL"));
  EXPECT_EQ(G("@hit6@GLOBAL"), 1);
}

TEST_F(ScriptTest, EndHandlerRunsOnTheFirstReturnAndReturnsOnTheSecond) {
  Obj o;
  o.call("$f@GLOBAL", 0).setG("@r@GLOBAL").ret();
  // Registers the handler for this frame. The first return, with 1, goes to the handler instead of
  // the caller. The handler discards the 1, counts once and returns 2, which is what the caller
  // receives. A handler that stayed armed would run again on its own return.
  o.func("$f@GLOBAL").jump(op::kEndTarget, "handler");
  o.pushI(1).ret();
  o.label("handler").op(op::kPop);
  o.loadG("@count@GLOBAL").pushI(1).op(op::kAddI).setG("@count@GLOBAL");
  o.pushI(2).ret();
  Run(o);
  // @count is never set beforehand and reads as 0, so 1 means a single pass.
  EXPECT_EQ(G("@count@GLOBAL"), 1);
  EXPECT_EQ(G("@r@GLOBAL"), 2);
}

TEST_F(ScriptTest, BreakUnwindsToTheFrameWithTheTarget) {
  Obj o;
  o.jump(op::kBreakTarget, "out");
  // The break happens one call deeper, while "held" is an argument and "tmp" lies on the inner
  // stack. Both strings have to be released on the way out.
  o.pushS("held").call("$inner@GLOBAL", 1, true);
  o.pushI(1).setG("@notreached@GLOBAL");
  o.label("out").pushI(1).setG("@out@GLOBAL");
  // Without a frame that has a target the break is reported and ignored.
  o.op(op::kBreak).pushI(1).setG("@goes_on@GLOBAL").ret();
  o.func("$inner@GLOBAL").pushS("tmp").op(op::kBreak).ret();
  // Taken before the run. The script's globals are all integers, so any extra object afterwards
  // would be a string that the unwinding left behind.
  size_t live = LiveObjectCount();
  Run(o);
  EXPECT_EQ(G("@out@GLOBAL"), 1);
  EXPECT_FALSE(HasG("@notreached@GLOBAL"));
  EXPECT_EQ(G("@goes_on@GLOBAL"), 1);
  // This report comes from the second break: the first one used up the only target.
  EXPECT_TRUE(ReportedContaining(kMsgNoBreakFrame));
  EXPECT_EQ(LiveObjectCount(), live) << "unwound frames release their values";
}

TEST_F(ScriptTest, UnknownOpcodeIsReportedAndExecutionGoesOn) {
  Obj o;
  // The unknown opcode carries no operand here, so execution resumes at the push right behind it.
  o.op(0x0777).pushI(3).setG("@r@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(G("@r@GLOBAL"), 3);
  EXPECT_TRUE(ReportedContaining("[0777]"));
}

TEST_F(ScriptTest, UnknownKeyKeepsTheFirstArgumentAndUnboundKeyGivesZero) {
  Obj o;
  // The first argument is the one pushed last, so an unknown key with three arguments returns 10.
  // With no arguments the result is 0.
  o.pushI(30).pushI(20).pushI(10).bcall(0x12345678, 3).setG("@unknown@GLOBAL");
  o.bcall(0x12345678, 0).setG("@none@GLOBAL");
  // A known key without a bound function gives 0 and not its first argument 6. Its report shows
  // both the key in hex and its name.
  o.pushI(5).pushI(6).bcall(key::kSpriteCreate, 2).setG("@unbound@GLOBAL");
  o.pushS("s").bcall(0x12345678, 1, true);
  o.pushI(1).setG("@depth@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(G("@unknown@GLOBAL"), 10);
  EXPECT_EQ(G("@none@GLOBAL"), 0);
  EXPECT_EQ(G("@unbound@GLOBAL"), 0);
  EXPECT_TRUE(ReportedContaining("[12345678]"));
  EXPECT_TRUE(ReportedContaining("EF4581DC"));
  EXPECT_TRUE(ReportedContaining("sprite_create"));
}

TEST_F(ScriptTest, MalformedCodeEndsTheThreadWithAReport) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each case is a code block on its own.
  const Case cases[] = {
      {"jump before the block", {0x2C, 0x08, 0xF0, 0xFF, 0xFF, 0xFF}},
      {"operand past the end", {0x00, 0x08, 0x01, 0x02}},
      {"string longer than the block", {0x01, 0x08, 0xFF, 0x00, 'a'}},
      {"running off the end", {0x00, 0x08, 1, 0, 0, 0}},
      {"pop on an empty frame", {0x2F, 0x08, 0x2B, 0x08}},
  };
  for (const Case& c : cases) {
    Obj o;
    // Replaces the builder's bytes entirely, so the block holds just what the case lists, with no
    // return added.
    o.code = c.bytes;
    reports.clear();
    int code = Run(o);
    // Malformed code ends only its thread: Run still returns, with the same code as after a normal
    // end.
    EXPECT_EQ(code, kExitRestart) << c.what;
    EXPECT_FALSE(reports.empty()) << c.what;
    ResetRunState();
    FreeAllObjects();
  }
}

TEST_F(ScriptTest, CallCacheWordsAndMistypedValuesAreNeverFollowed) {
  Obj o;
  // A call whose cache word in the file is not zero.
  o.op(op::kCall).u32(NameHash("$f@GLOBAL")).u32(0xDEADBEEF).u16(0).setG("@called@GLOBAL");
  // An integer shared as a string, an integer assigned over a string.
  o.pushS("keep").setGS("@held@GLOBAL");
  o.pushI(1);  // as a handle number this could name the string of @held
  o.var(op::kAssignS + op::kDropForm, kScopeGlobal, 2, "@s@GLOBAL");
  o.pushS("text").setGS("@t@GLOBAL");
  o.pushI(7).setG("@t@GLOBAL").ret();
  o.func("$f@GLOBAL").pushI(3).ret();
  size_t before = LiveObjectCount();
  Run(o);
  EXPECT_EQ(G("@called@GLOBAL"), 3);
  // An integer assigned as a string must become an empty string. If 1 were taken as a handle, @s
  // could share the text of @held.
  EXPECT_EQ(GS("@s@GLOBAL"), "");
  EXPECT_EQ(GS("@held@GLOBAL"), "keep");
  // Looked up directly because the type matters as well: assigning 7 must turn the string variable
  // into an integer one, not just replace its payload.
  Value* t = FindInTable(GlobalTable(), NameHash("@t@GLOBAL"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, kTypeInt);
  EXPECT_EQ(t->payload, 7u);
  EXPECT_EQ(LiveObjectCount(), before + 2) << "the strings of @held and @s, nothing leaked";
}

TEST_F(ScriptTest, StringLiteralWithoutItsZeroIsTerminated) {
  Obj o;
  o.op(op::kPushString).u16(3).u8('a').u8('b').u8('c').setGS("@s@GLOBAL");
  o.op(op::kPushString).u16(0).setGS("@e@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(GS("@s@GLOBAL"), "abc");
  EXPECT_EQ(GS("@e@GLOBAL"), "");
  // Three characters plus the zero added on loading, as the literal's length of 3 does not include
  // one.
  EXPECT_EQ(StringSize(FindInTable(GlobalTable(), NameHash("@s@GLOBAL"))->payload), 4u);
}

TEST_F(ScriptTest, LocalSlotsOutsideTheFrameAreRefused) {
  Obj o;
  // The frame declares one local, so slot 0 is the only one of the three it owns. Loads from 5 and
  // -300 give 0 and let the script go on.
  o.types(op::kLocals, {0});
  o.local(op::kLoad, 0, 5).setG("@far@GLOBAL");
  o.local(op::kLoad, 0, -300).setG("@below@GLOBAL");
  o.pushI(4).local(op::kAssignI + op::kDropForm, 0, 0);
  o.local(op::kLoad, 0, 0).setG("@ok@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(G("@far@GLOBAL"), 0);
  EXPECT_EQ(G("@below@GLOBAL"), 0);
  EXPECT_EQ(G("@ok@GLOBAL"), 4);
  EXPECT_TRUE(ReportedContaining("[5]"));
}

using ScriptDeathTest = ScriptTest;

// Exit code -1 as the parent sees it.
#if defined(_WIN32)
constexpr int kExitMinusOne = -1;
#else
constexpr int kExitMinusOne = 255;
#endif

TEST_F(ScriptDeathTest, The257thNestedCallEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Obj o;
  o.func("$deep@GLOBAL").call("$deep@GLOBAL", 0).ret();
  // While this is off, a fatal error ends the process, which EXPECT_EXIT needs to see in its
  // child. It is switched back on so that later tests lose only the thread.
  SetFatalErrorsEndThread(false);
  EXPECT_EXIT(Run(o), ::testing::ExitedWithCode(kExitMinusOne), "");
  SetFatalErrorsEndThread(true);
}

TEST_F(ScriptTest, NestingDepthOf255FramesIsAllowed) {
  Obj o;
  // 254 nested calls below frame 0 reach frame 254, then 255.
  o.pushI(255).setG("@n@GLOBAL").call("$deep@GLOBAL", 0, true).ret();
  o.func("$deep@GLOBAL");
  // @n starts at 255 and is decremented before it is tested, so the first call sees 254 and the
  // 255th sees 0. That one jumps to "done" without calling again, which makes frame 255 the
  // deepest.
  o.var(op::kLoad, kScopeGlobal, 0, "@n@GLOBAL", 0, kPreDecrement).jump(op::kJumpIfFalse, "done");
  o.call("$deep@GLOBAL", 0, true);
  o.label("done").pushI(1).setG("@done@GLOBAL").pushI(0).ret();
  Run(o);
  EXPECT_EQ(G("@done@GLOBAL"), 1);
  EXPECT_FALSE(ReportedContaining(kMsgOverflow));
}

}  // namespace
}  // namespace vk::test
