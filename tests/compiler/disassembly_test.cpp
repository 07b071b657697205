// Small programs compiled and printed back with the disassembler: the
// instructions the compiler chooses for each construct.
#include <gtest/gtest.h>

#include "common/name_hash.h"
#include "tools/vkasm/asm_disassembler.h"
#include "tools/vkc/compiler.h"
#include "tools/vkc/console_events.h"

namespace {

// Compiles source and prints it back with the compiler's own symbols, so functions and variables
// show by name. If the compile fails, the EXPECT records it and the messages are returned in place
// of a listing; the caller's comparison then fails and shows them too.
std::string Listing(const std::string& source) {
  vkc::CompileResult r = vkc::CompileSource(source, "test.vks", {});
  std::string messages;
  for (const std::string& m : r.messages) messages += m + "\n";
  EXPECT_TRUE(r.ok) << messages;
  return r.ok ? vkasm::Disassemble(r.object, &r.symbols) : messages;
}

// The listing is compared as a whole, with label numbers, .line marks and blank lines. One
// instruction more or less can therefore change label numbers far below the place where the
// compiler changed.
struct Case {
  const char* name;
  const char* source;
  const char* listing;
};

class Disassembly : public testing::TestWithParam<Case> {};

TEST_P(Disassembly, MatchesTheExpectedInstructions) {
  EXPECT_EQ(Listing(GetParam().source), GetParam().listing);
}

const Case kCases[] = {
    {"TypedParametersConvertToTheResult",
     "function $add(int _a, float _b) : float {\n  return _a + _b\n}\n",
     R"(.func "$add@GLOBAL" fn_add

fn_add:
  .line 1
  params i f
  .line 2
  load.i arg 1
  load.f arg 2
  add.f
  ret
  push.f 0.0
  ret
)"},
    {"WhileWithContinueSetsTheBreakTarget",
     "entry {\n  int _i\n  while _i < 3 {\n    if _i == 1 { continue }\n    _i += 1\n  }\n}\n",
     R"(.entry entry

entry:
  .line 1
  locals i
  .line 2
  push.i 0
  set.i.drop local 0
  onbreak L123
L35:
  .line 3
  load.i local 0
  push.i 3
  lt.i
  jfalse L123
  .line 4
  load.i local 0
  push.i 1
  eq.i
  jfalse L97
  jmp L117
L97:
  .line 5
  push.i 1
  addset.i.drop local 0
L117:
  jmp L35
L123:
  push.i 0
  ret
)"},
    {"SwitchTestsValuesAndRangesAgainstTheSelector",
     "entry {\n  switch 4 {\n    case 1, 2: debugout(\"a\")\n    case 3 to 5: debugout(\"b\")\n"
     "    default: debugout(\"c\")\n  }\n}\n",
     R"(.entry entry

entry:
  .line 1
  .line 2
  push.i 4
  select L20
L20:
  onbreak L184
  push.i 1
  case.eq L46
  pop
  jmp L112
L46:
  pop
  push.i 2
  case.eq L68
  pop
  jmp L112
L68:
  pop
  push.i 3
  case.ge L104
  pop
  push.i 5
  case.le L104
  pop
  jmp L136
L104:
  pop
  jmp L160
L112:
  .line 3
  push.s "a"
  bcall.drop debugout 1
  jmp L184
L136:
  .line 4
  push.s "b"
  bcall.drop debugout 1
  jmp L184
L160:
  .line 5
  push.s "c"
  bcall.drop debugout 1
  jmp L184
L184:
  push.i 0
  ret
)"},
    {"ScenarioTextAndEveryMarkup",
     "entry {\n  ---\n  ゆき「やあ」[wait 300]\n  [color 0xFF0000]赤[voice 2 yuki01]{1 + 2}\\\n"
     "  [font \"明朝\", 24][at 10, 20][p]\n\n"
     "  [graphic 1, 2, 3, 4][nowait][speed 5][shift 1, -1][back][n][cls]\n  ---\n}\n",
     R"(.entry entry

entry:
  .line 1
  .line 3
  text "ゆき「やあ」"
  show
  push.i 300
  ctl t
  ctl n
  .line 4
  push.i -1
  push.i 16711680
  ctl c
  text "赤"
  show
  ctl "v2yuki01"
  push.i 3
  ctl d
  show
  .line 5
  push.s "明朝"
  push.i -1
  push.i -1
  push.i -1
  push.i 24
  ctl f
  push.i 20
  push.i 10
  ctl l
  ctl p
  ctl n
  .line 6
  ctl p
  ctl w
  .line 7
  push.i -99
  push.i -99
  push.i 4
  push.i 3
  push.i 2
  push.i 1
  ctl g
  ctl z
  push.i 5
  ctl s
  push.i -1
  push.i 1
  ctl o
  ctl r
  ctl n
  ctl w
  ctl n
  ctl p
  ctl w
  push.i 0
  ret
)"},
    {"TargetsElementsUnaryLoadsAndThreads", R"(int[] @board
function $f() {
  int _x = 5
  on end { debugout("bye") }
  on click goto done
  on input goto done
  @board[_x, 2] += 3
  _x = -_x
  _x = !_x + ~_x
  @board[1]++
done:
  on input clear
  break
}
function $g() : int {
  return thread child $f() + thread $f()
}
)",
     R"(.func "$f@GLOBAL" fn_f
.func "$g@GLOBAL" fn_g

fn_f:
  .line 2
  locals i
  .line 3
  push.i 5
  set.i.drop local 0
  .line 4
  onend L45
  jmp L67
L45:
  .line 4
  push.s "bye"
  bcall.drop debugout 1
  ret
L67:
  .line 5
  onclick L205
  .line 6
  oninput L205
  .line 7
  push.i 3
  load.i local 0
  push.i 2
  eadd.i.drop @board@GLOBAL subs 2
  .line 8
  load.i local 0 neg
  set.i.drop local 0
  .line 9
  load.i local 0 not
  load.i local 0 compl
  add.i
  set.i.drop local 0
  .line 10
  push.i 1
  eload.i @board@GLOBAL postinc
  pop
L205:
  .line 12
  clrinput
  .line 13
  break
  push.i 0
  ret
fn_g:
  .line 15
  .line 16
  push.i hash $f@GLOBAL
  bcall thread_begin_child 1
  push.i hash $f@GLOBAL
  bcall thread_begin 1
  add.i
  ret
  push.i 0
  ret
)"},
    {"StringsArraysAndConversions", R"(entry {
  string _s = "n" + 4
  float[] _f = dim_create!#(2)
  _f[0] = 3
  int _i = 2.5
  _i += 1.5
  _s += 1
  debugout(_s <= "m", _f == _f, event 開始)
}
)",
     R"(.entry entry

entry:
  .line 1
  locals s fa i
  .line 2
  push.s "n"
  push.i 4
  bcall itoa$ 1
  add.s
  set.s.drop local 0
  .line 3
  push.i 2
  bcall dim_create!# 1
  set.fa.drop local 1
  .line 4
  push.i 3
  itof
  push.i 0
  estore.f.drop local 1
  .line 5
  push.f 2.5
  set.i.drop local 2
  .line 6
  push.f 1.5
  ftoi
  addset.i.drop local 2
  .line 7
  push.i 1
  bcall itoa$ 1
  addset.s.drop local 0
  .line 8
  push.s "開始"
  load.fa local 1
  load.fa local 1
  eq.fa
  load.s local 0
  push.s "m"
  gt.s
  not.i
  bcall.drop debugout 3
  push.i 0
  ret
)"},
};

INSTANTIATE_TEST_SUITE_P(Compiler, Disassembly, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The lowest case value is subtracted to index the table: 5 - 4 = 1 picks the second entry, L100.
// The first four entries stand for 4 to 7; 5 has no case, so its entry is the default label, and
// the default stands once more at the end of the table. Compare the chain of case.* tests that a
// range such as 3 to 5 gets in kCases.
TEST(Disassembly, CloseIntegerCasesJumpThroughATable) {
  EXPECT_EQ(Listing("entry {\n  switch 5 {\n    case 4: debugout(4)\n    case 6, 7: debugout(6)\n"
                    "    default: debugout(0)\n  }\n}\n"),
            R"(.entry entry

entry:
  .line 1
  .line 2
  push.i 5
  push.i 4
  sub.i
  onbreak L124
  jtab L52 L100 L76 L76 L100
L52:
  .line 3
  push.i 4
  bcall.drop debugout 1
  jmp L124
L76:
  .line 4
  push.i 6
  bcall.drop debugout 1
  jmp L124
L100:
  .line 5
  push.i 0
  bcall.drop debugout 1
  jmp L124
L124:
  push.i 0
  ret
)");
}

// With a text_wait function declared, its call appears at two places: where [click] stands, after
// the text so far is shown, and at the page break, between ctl p and ctl w. The page breaks in
// kCases, without the declaration, have ctl p and ctl w side by side.
TEST(Disassembly, TextWaitRunsAtPageBreaksAndClicks) {
  EXPECT_EQ(Listing("text_wait $w\nfunction $w() { }\nentry {\n  ---\n  A[click]B\n  ---\n}\n"),
            R"(.entry entry
.func "$w@GLOBAL" fn_w

fn_w:
  .line 2
  push.i 0
  ret
entry:
  .line 3
  .line 5
  text "A"
  show
  call.drop "$w@GLOBAL" 0
  text "B"
  show
  ctl n
  ctl p
  call.drop "$w@GLOBAL" 0
  ctl w
  push.i 0
  ret
)");
}

TEST(Disassembly, ObjectHeaderCountsReadMarksAndScrambles) {
  vkc::CompileOptions options;
  options.scrambled = true;
  vkc::CompileResult r =
      vkc::CompileSource("function $a() { }\n\n\nentry {\n  $a()\n}\n", "t.vks", options);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.object.scrambled);
  EXPECT_EQ(r.object.read_marks, 6u);  // the highest line, 5, plus one
  // Only $a is listed; the entry function is kept apart, in the object's entry.
  ASSERT_EQ(r.object.functions.size(), 1u);
  // The key is the hash of the full name with its namespace; 9 is the length of "$a@GLOBAL"
  // without the closing zero.
  EXPECT_EQ(r.object.functions[0].key, vk::NameHash("$a@GLOBAL", 9));
  std::vector<uint8_t> bytes = vkasm::WriteObject(r.object);
  vkasm::Object back;
  std::string error;
  ASSERT_TRUE(vkasm::ReadObject(bytes.data(), bytes.size(), &back, &error)) << error;
  // Code and entry must survive a write and a read with the scrambled flag set.
  EXPECT_EQ(back.code, r.object.code);
  EXPECT_EQ(back.entry, r.object.entry);
}

// The console's four events have keys that are no name's hash: each is
// written as a stand-in string that hashes to the key, in plain ASCII that
// an assembler source can also hold.
TEST(ConsoleEvents, StandInsHashToTheConsoleKeys) {
  for (const vkc::ConsoleEvent& e : vkc::kConsoleEvents) {
    EXPECT_EQ(vk::NameHash(e.spelling), e.key) << e.name;
    for (const char* c = e.spelling; *c; ++c)
      EXPECT_TRUE(*c > ' ' && *c < 0x7F && *c != '"' && *c != '\\' && *c != '%') << e.spelling;
  }
}

TEST(ConsoleEvents, NamedEventsCompileToTheirStandIns) {
  std::string listing = Listing(
      "function $f() { }\nentry {\n  event_hook(event SPEAKER_NAME, $f)\n"
      "  event_release(\"PAGE_END\", $f)\n  do_event_single(-1, event LINE_DRAWN)\n"
      "  debugout(\"PAGE_END\", event INLINE_GRAPHIC, event TICK)\n}\n");
  for (const char* s : {"\"SPEAKER_NAME#93S<D2\"", "\"PAGE_END#149L1$5\"", "\"LINE_DRAWN#7me_Z\"",
                        "\"INLINE_GRAPHIC#26DeT5\"", "push.s \"PAGE_END\"", "\"TICK\""})
    EXPECT_NE(listing.find(s), std::string::npos) << s << "\n" << listing;
}

}  // namespace
