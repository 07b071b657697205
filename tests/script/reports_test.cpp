// Error trails, release mode, the debug log and variables by name.
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/script/script_messages.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "platform/platform.h"
#if !defined(_WIN32)
#include "platform/headless/headless_control.h"
#endif
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

// Calls down `depth` levels (each function sets its line to its depth) and
// reports an unknown instruction there.
Obj NestedReport(int depth) {
  Obj o;
  o.line(100).call("$d1@GLOBAL", 0, true).ret();
  // All five functions are built whatever the depth; those below the reporting level are never
  // called. The depth must not exceed 5, because there is no $d6.
  for (int d = 1; d <= 5; ++d) {
    std::string name = "$d" + std::to_string(d) + "@GLOBAL";
    std::string next = "$d" + std::to_string(d + 1) + "@GLOBAL";
    o.func(name.c_str()).line(static_cast<uint16_t>(100 + d));
    if (d < depth)
      o.call(next.c_str(), 0, true);
    else
      o.op(0x0ABC);
    o.pushI(0).ret();
  }
  return o;
}

TEST_F(ScriptTest, TrailNamesUpToFourLevels) {
  struct Case {
    int depth;
    const char* trail;
  };
  const std::string msg = "\x83R\x81[\x83h[0ABC]";  // start of the message
  const Case cases[] = {
      {1, "T.VKO(100).T.VKO(101) : "},
      {2, "T.VKO(100).T.VKO(101).T.VKO(102) : "},
      {3, "T.VKO(100).T.VKO(101).T.VKO(102).T.VKO(103) : \n"},
      {5, "T.VKO(102).T.VKO(103).T.VKO(104).T.VKO(105) : \n"},
  };
  for (const Case& c : cases) {
    reports.clear();
    Run(NestedReport(c.depth), "t");
    ASSERT_EQ(reports.size(), 1u) << c.depth;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(reports[0].rfind(c.trail, 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find(msg), std::string::npos);
    // Every case loads its own version of T.VKO, so the run state and then the objects are cleared
    // before the next one.
    ResetRunState();
    FreeAllObjects();
  }
  // Depth 0.
  Obj o;
  o.line(7).op(0x0ABC).ret();
  reports.clear();
  Run(o, "t");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("T.VKO(7) : ", 0), 0u);
}

TEST_F(ScriptTest, PercentSignsInNamesAreNotFormats) {
  Obj o;
  o.op(0x0ABC).ret();
  Run(o, "a%n%s%x");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("A%N%S%X.VKO(0) : ", 0), 0u) << reports[0];
}

// The box shows at most 4095 bytes of a report: a whole number of
// characters, the log and the observers get all of it.
TEST_F(ScriptTest, LongReportsAreCutAtACharacterForTheBox) {
#if defined(_WIN32)
  GTEST_SKIP() << "the shown text is read back from the headless clipboard";
#else
  struct Case {
    size_t ascii;  // single-byte characters before the two-byte ones
    size_t shown;
  };
  // A two-byte character that would end at byte 4096 is left out whole.
  const Case cases[] = {{0, 4094}, {1, 4095}, {4094, 4094}, {4095, 4095}};
  for (const Case& c : cases) {
    std::string text(c.ascii, 'x');
    while (text.size() < 6000) text += "\x82\xA0";
    reports.clear();
    ReportScriptError("%s", text.c_str());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], text) << "the observer sees the whole report";
    // The headless backend leaves the shown text on its clipboard, which is how the test can read
    // it back.
    const std::string shown = plat::headless::ClipboardText();
    EXPECT_EQ(shown.size(), c.shown) << c.ascii;
    EXPECT_EQ(text.compare(0, shown.size(), shown), 0) << c.ascii;
  }
  reports.clear();
  ReportScriptError("%s", "short");
  EXPECT_EQ(plat::headless::ClipboardText(), "short");
#endif
}

// The log is removed first, since a file left by an earlier run would fail the last check. @r is
// set after the unknown instruction and the debugout, so a value of 2 shows that neither stops the
// thread in release mode.
TEST_F(ScriptTest, ReleaseModeIsSilent) {
  SetRunMode(RunMode::Release);
  plat::path_remove(DebugLogName());
  Obj o;
  o.op(0x0ABC).pushI(1).bcall(key::kDebugout, 1, true).pushI(2).setG("@r@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(G("@r@GLOBAL"), 2);
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(plat::path_exists(DebugLogName()));
}

// The first run, in development mode, shows that the built-ins pass on what the setters stored.
// The second, in release mode, expects zero from all three although no-voice was set before the
// change of mode and no-pic after it.
TEST_F(ScriptTest, DeveloperSwitchesReadAsZeroInReleaseMode) {
  constexpr uint32_t kIsErrorReport = 0x6E6C641A, kNoVoice = 0x067B44A4, kNoPic = 0x619DE833;
  Obj o;
  o.bcall(kIsErrorReport, 0).setG("@report@GLOBAL");
  o.bcall(kNoVoice, 0).setG("@voice@GLOBAL").bcall(kNoPic, 0).setG("@pic@GLOBAL").ret();
  SetReportNoVoice(true);
  SetReportNoPic(false);
  Run(o);
  EXPECT_EQ(G("@report@GLOBAL"), 1);
  EXPECT_EQ(G("@voice@GLOBAL"), 1);
  EXPECT_EQ(G("@pic@GLOBAL"), 0);
  ResetRunState();
  SetRunMode(RunMode::Release);
  SetReportNoPic(true);
  SetFastVoicePlay(true);
  Run(o, "again");
  EXPECT_EQ(G("@report@GLOBAL"), 0);
  EXPECT_EQ(G("@voice@GLOBAL"), 0);
  EXPECT_EQ(G("@pic@GLOBAL"), 0);
  // SetFastVoicePlay(true) was called in release mode, and the switch itself has to stay off.
  EXPECT_FALSE(Switches().fastVoicePlay);
}

// The values are printed in the reverse of the order they were pushed: 1, then 2.5 with six
// decimals, then "abc". regex_match must cover the whole file, so a second entry or a leftover
// from an earlier run would fail the test; hence the removal at the start.
TEST_F(ScriptTest, DebugoutWritesOneStampedEntry) {
  plat::path_remove(DebugLogName());
  Obj o;
  o.pushS("abc").pushF(2.5f).pushI(1).bcall(key::kDebugout, 3, true).ret();
  Run(o);
  std::ifstream in(DebugLogName());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(std::regex_match(text.str(), std::regex("[0-9]{6}_[0-9]{4} 1 2\\.500000 abc \n")))
      << text.str();
}

// The value is pushed first and the name last. A name without a scope gets "@GLOBAL" added: "@s"
// becomes "@s@GLOBAL" and is found, while "score" and "_tmp" become names that are refused and
// reported. "#flag@SYS" keeps its own scope and ends up in the eternal table.
TEST_F(ScriptTest, VariablesByName) {
  Obj o;
  o.pushI(5).pushS("score").bcall(key::kSetVariable, 2, true);
  o.pushS("score").bcall(key::kGetVariable, 1).setG("@r1@GLOBAL");
  o.pushI(9).pushS("#flag@SYS").bcall(key::kSetVariable, 2, true);
  o.pushS("#flag@SYS").bcall(key::kPeekVariable, 1).setG("@r2@GLOBAL");
  o.pushI(1).pushS("_tmp").bcall(key::kSetVariable, 2, true);
  o.pushS("missing").bcall(key::kPeekVariable, 1).setG("@r3@GLOBAL");
  o.pushS("missing").bcall(key::kGetVariable, 1).setG("@r4@GLOBAL");
  // set_variable on a string variable turns it into an integer.
  o.pushS("text").setGS("@s@GLOBAL");
  o.pushI(3).pushS("@s").bcall(key::kSetVariable, 2, true).ret();
  size_t before = LiveObjectCount();
  Run(o);
  EXPECT_EQ(G("@r1@GLOBAL"), 0) << "score has no '@', so score@GLOBAL is refused";
  EXPECT_TRUE(ReportedContaining("score@GLOBAL"));
  EXPECT_EQ(G("@r2@GLOBAL"), 9);
  EXPECT_EQ(FindInTable(EternalTable(), NameHash("#flag@SYS"))->payload, 9u);
  EXPECT_TRUE(ReportedContaining("_tmp@GLOBAL"));
  EXPECT_EQ(G("@r3@GLOBAL"), 0);
  EXPECT_EQ(G("@r4@GLOBAL"), 0);
  EXPECT_TRUE(ReportedContaining("missing@GLOBAL"));
  Value* s = FindInTable(GlobalTable(), NameHash("@s@GLOBAL"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, kTypeInt);
  EXPECT_EQ(s->payload, 3u);
  // The string "text" has to be released when @s turns into an integer, otherwise one object more
  // would be alive than before the run.
  EXPECT_EQ(LiveObjectCount(), before);
}

// The test's own handle and two elements make three references. Releasing the handle leaves two,
// and releasing the array has to drop one for each element that holds the string, not one for each
// distinct string.
TEST_F(ScriptTest, StringArraysReleaseTheirElementsOnce) {
  size_t before = LiveObjectCount();
  uint32_t a = NewArray(kTypeString, 1, 1, 3);
  ArrayView v;
  ASSERT_TRUE(GetArray(a, &v));
  uint32_t shared = NewStringText("x");
  SetStringElement(v, 0, shared);
  SetStringElement(v, 1, shared);
  EXPECT_EQ(RefCount(shared), 3u);
  ReleaseHandle(shared);
  ReleaseHandle(a);
  EXPECT_EQ(LiveObjectCount(), before);
  EXPECT_EQ(StringText(shared), std::string()) << "a stale handle reads as empty";
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the limit has to hold for the full
  // product.
  EXPECT_EQ(NewArray(kTypeInt, 65536, 65536, 1), 0u) << "the element count is capped";
}

TEST_F(ScriptTest, TablesGrowBy256AndKeepTheirIndexes) {
  VariableTable& t = EternalTable();
  // Key 1000 + i lands at index i, and the 257th record forces the table past 256 entries.
  for (uint32_t i = 0; i < 257; ++i) AppendToTable(t, 1000 + i, kScopeEternal);
  EXPECT_EQ(t.capacity % 256, 0u);
  EXPECT_GE(t.capacity, 512u);
  // This hint is already right, as key 1003 sits at index 3. The later hint of 0 is wrong for key
  // 1256 and must be corrected to 256.
  int16_t hint = 3;
  Value* v = FindVariable(1003, kScopeEternal, &hint);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v - t.records, 3);
  hint = 0;
  FindVariable(1256, kScopeEternal, &hint);
  EXPECT_EQ(hint, 256) << "the hint is written back";
  ReleaseTable(t, false);
}

}  // namespace
}  // namespace vk::test
