// Programs with the hard parts: recursion, nested switches with ranges,
// string arrays, threads that talk through events, end handlers, the
// break-out from a called function, calls across objects and input targets.
#include <algorithm>

#include "tests/compiler/vkc_run.h"

namespace {

using Tricky = vkctest::GameFolder;

// Calls nested in calls must keep their own parameters and results: $ackermann even passes the
// result of one call to itself as an argument of the next. The script finishes through
// system_end(), which gives exit code 0, while the sample game's tests expect 3 from a run that
// --until stops.
TEST_F(Tricky, Recursion) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
function $fib(int _n) : int {
  if _n < 2 { return _n }
  return $fib(_n - 1) + $fib(_n - 2)
}
function $ackermann(int _m, int _n) : int {
  if _m == 0 { return _n + 1 }
  if _n == 0 { return $ackermann(_m - 1, 1) }
  return $ackermann(_m - 1, $ackermann(_m, _n - 1))
}
function $reverse(string _s) : string {
  if strlen(_s) <= 1 { return _s }
  return $reverse(strmid$(_s, 1, strlen(_s) - 1)) + strleft$(_s, 1)
}
entry {
  debugout("fib", $fib(15))
  debugout("ackermann", $ackermann(2, 3))
  debugout("reverse", $reverse("かきくけこ"))
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // With 2 as its first argument $ackermann gives 2n + 3, so 3 yields 9. The reversed string holds
  // whole kana, so strlen, strmid$ and strleft$ have to count characters; cutting by bytes would
  // split them.
  EXPECT_EQ(Log(), (std::vector<std::string>{"fib 610", "ackermann 9", "reverse こけくきか"}));
}

// A return must leave up to three open switches at once. The "quiz" switch has no default, so a
// score outside its range drops out of the inner switch and reaches the return "pass" behind it.
TEST_F(Tricky, NestedSwitchesWithRanges) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
function $grade(int _score, string _kind) : string {
  switch _kind {
    case "exam":
      switch _score {
        case >= 90: return "A"
        case 70 to 89:
          switch _score % 10 {
            case 0 to 4: return "B"
            default: return "B+"
          }
        default: return "C"
      }
    case "quiz":
      switch _score {
        case 0 to 49: return "fail"
      }
      return "pass"
  }
  return "?"
}
entry {
  debugout($grade(95, "exam"), $grade(71, "exam"), $grade(88, "Exam"), $grade(10, "exam"))
  debugout($grade(30, "quiz"), $grade(60, "quiz"), $grade(60, "other"))
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // 71 lies in 70 to 89 and 71 % 10 is 1, hence B; 88 leaves 8, hence B+. That call passes "Exam"
  // with a capital, so string cases must match without regard to case. 60 misses 0 to 49 and
  // passes, and "other" matches no case at all.
  EXPECT_EQ(Log(), (std::vector<std::string>{"A B B+ C", "fail pass ?"}));
}

// Assigning an array copies a reference, and releasing it through @names must not take the
// elements away from _copy. Afterwards @names[0] reads as an empty string, so its strlen is 0. The
// "b" shows that csv_get$ counts fields from 0.
TEST_F(Tricky, StringArrays) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
string[] @names
function $join(string[] _list, int _n) : string {
  string _out = ""
  for (int _i = 0; _i < _n; _i++) {
    if _i > 0 { _out += "," }
    _out += _list[_i]
  }
  return _out
}
entry {
  @names = dim_create$#(4)
  @names[0] = "ゆき"
  @names[1] = "はる"
  @names[2] = @names[0] + @names[1]
  @names[3] = csv_get$("a,b,c", 1)
  string[] _copy = @names
  _copy[1] += "!"
  debugout($join(@names, 4))
  @names = dim_release$#()
  debugout($join(_copy, 2), strlen(@names[0]))
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // The copy shares the array: the append shows through both names.
  EXPECT_EQ(Log(), (std::vector<std::string>{"ゆき,はる!,ゆきはる,b", "ゆき,はる! 0"}));
}

// The entry loop has to wait inside its polling, which gives the worker its turns, and it prints
// the total only once the worker is gone. The hook adds 100, 200 and 300, so the running sums are
// 100, 300 and 600.
TEST_F(Tricky, ThreadsWithEvents) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
int @ticks
function $on_tick(int _n) {
  @ticks += _n
  debugout("tick", _n, @ticks)
}
function $worker(int _times, int _step) {
  event_hook(event TICK, $on_tick)
  for (int _i = 1; _i <= _times; _i++) {
    wait(10)
    do_event(event TICK, _i * _step)
  }
  debugout("worker done")
}
entry {
  int _id = thread $worker(3, 100)
  debugout("started", thread_is_exist(_id))
  while thread_is_exist(_id) { wait(5) }
  debugout("total", @ticks)
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // No wait stands between the last do_event and "worker done", so this order also requires the
  // hooked function to finish before the worker goes on.
  EXPECT_EQ(Log(), (std::vector<std::string>{"started 1", "tick 100 100", "tick 200 300",
                                             "tick 300 600", "worker done", "total 600"}));
}

// An `on end` block runs however its function is left: by return, by reaching the end of the body,
// or by thread_end from another thread. $looper never leaves its loop by itself, so its line can
// only come from thread_end.
TEST_F(Tricky, EndHandlers) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
function $guarded(int _n) : int {
  on end {
    debugout("handler sees", _n)
  }
  if _n > 0 { return _n * 10 }
  debugout("body end")
}
function $looper() {
  on end { debugout("looper ends") }
  while true { wait(10) }
}
entry {
  debugout("result", $guarded(4))
  debugout("result", $guarded(0))
  int _id = thread $looper()
  wait(30)
  thread_end(_id)
  wait(30)
  debugout("alive", thread_is_exist(_id))
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // "handler sees 4" comes before "result 40": the handler runs before the caller goes on, still
  // sees the parameter, and does not disturb the value being returned. $guarded(0) returns nothing
  // explicitly and yields 0.
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"handler sees 4", "result 40", "body end", "handler sees 0",
                                      "result 0", "looper ends", "alive 0"}));
}

// $check has no loop of its own, so its break ends the loop of its caller. The break inside the
// switch leaves just the switch, and the loop goes on after _i is 1.
TEST_F(Tricky, BreakOutOfACalledFunction) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
function $check(int _i) {
  if _i == 3 { break }
}
entry {
  int _i
  for (_i = 0; _i < 10; _i++) {
    switch _i {
      case 1: debugout("switch break")
              break
              debugout("not reached")
    }
    $check(_i)
  }
  debugout("left at", _i)
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // The loop is left before _i++ runs for that round, so _i stays at 3.
  EXPECT_EQ(Log(), (std::vector<std::string>{"switch break", "left at 3"}));
}

// Both objects see the same @visits through the header, and start calls a function that lib
// defines, which works once load_library has loaded it. The header is included twice in start, and
// the repeated declarations must be accepted.
TEST_F(Tricky, CallsAcrossObjectsWithASharedHeader) {
  AddHeader("shared.vkh", R"(
const GREETING = "やあ"
int @visits
extern function $hello(string _who) : string
)");
  ASSERT_TRUE(AddScript("lib", R"(
#include "shared.vkh"
function $hello(string _who) : string {
  @visits++
  return GREETING + _who
}
entry {
  debugout("lib entry", @visits)
}
)"));
  ASSERT_TRUE(AddScript("start", R"(
#include "shared.vkh"
#include "shared.vkh"
function $init() { }
entry {
  @visits = 100
  load_library("lib")
  string _a = $hello("ゆき")
  debugout(_a, $hello("はる"), @visits)
  call("lib")
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0);
  // load_library runs lib's entry while @visits is 100. The first $hello makes it 101, and the
  // second raises it to 102 although its own line prints 101: arguments are evaluated from right
  // to left, so @visits is read before that call. call("lib") then runs the entry again and shows
  // 102.
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"lib entry 100", "やあゆき やあはる 101", "lib entry 102"}));
}

// A click must jump out of the running loop to a label further down. Without it the loop would
// make 1000 rounds and print "not skipped".
TEST_F(Tricky, ClickTargetsJumpForward) {
  ASSERT_TRUE(AddScript("start", R"(
function $init() { }
entry {
  int _n = 0
  on click goto skipped
  while _n < 1000 {
    wait(10)
    _n++
  }
  debugout("not skipped")
skipped:
  debugout("skipped after", _n > 5 && _n < 100)
  on input clear
  on cancel goto never
  wait(50)
  debugout("no cancel came")
never:
  system_end()
}
)"));
  // The click comes at 200 and each round waits 10, so _n is near 20 at the jump; the test accepts
  // 6 to 99. No cancel is sent, so the second target must stay unused.
  vkctest::WriteHost(root_ + "/play.input", "200 click 10 10\n");
  ASSERT_EQ(Run({"--input=" + root_ + "/play.input"}), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"skipped after 1", "no cancel came"}));
}

// The header is checked as well as the output, because a run alone would also pass if the option
// had been ignored and a plain object written.
TEST_F(Tricky, ScrambledObjectRuns) {
  vkc::CompileOptions options;
  options.scrambled = true;
  ASSERT_TRUE(AddScript(
      "start",
      "function $init() { }\nentry {\n  debugout(\"scrambled\", 6 * 7)\n  system_end()\n}\n",
      options));
  std::string bytes = vkctest::ReadHost(game_ + "/scenario/start.vko");
  // The explicit length 16 keeps the final NUL in the expected string; without it the string would
  // end after 15 bytes and never match.
  ASSERT_EQ(bytes.substr(0, 16), std::string("VaskorObjX1.000\0", 16));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"scrambled 42"}));
}

TEST_F(Tricky, ConsoleEventsHookedByName) {
  // The console raises these four under keys of its own; the names (as
  // `event NAME` or as a plain string) must reach them.
  ASSERT_TRUE(AddScript("start", R"(
text_wait $page_wait
function $init() { }
function $page_wait() { debugout("page wait") }
function $on_name(string _name) { debugout("name", _name) }
function $on_line(int _page, int _x, int _y, int _w, int _h, int _skip) {
  debugout("line", _y, _w > 0)
}
function $on_graphic(int _a, int _b, int _c, int _d) { debugout("graphic", _a, _b, _c, _d) }
function $on_page_end() { debugout("page end") }
entry {
  console_set(page_create(400, 100), 0, 0, 400, 100)
  console_font("", 20)
  event_hook(event SPEAKER_NAME, $on_name)
  event_hook("LINE_DRAWN", $on_line)
  event_hook_first(event INLINE_GRAPHIC, $on_graphic)
  event_hook(event PAGE_END, $on_page_end)
  ---
  ゆき「おはよう」[graphic 1, 2, 3, 4, -99, -99]
  ---
  event_release(event LINE_DRAWN, $on_line)
  ---
  はる「またね」
  ---
  system_end()
}
)"));
  ASSERT_EQ(Run(), 0) << vkctest::ReadHost(root_ + "/stderr.txt");
  // The console queues its events and fires them between turns, so their
  // order against the page wait is not what is tested here.
  std::vector<std::string> log = Log();
  // The sort is by UTF-8 bytes, so the expected list has to be in that order too; there はる comes
  // before ゆき.
  std::sort(log.begin(), log.end());
  // Two pages are shown but "line" appears once: event_release by `event LINE_DRAWN` must remove
  // the hook that was set with the plain string.
  EXPECT_EQ(log, (std::vector<std::string>{"graphic 1 2 3 4", "line 0 1", "name はる", "name ゆき",
                                           "page end", "page end", "page wait", "page wait"}))
      << LogText();
}

}  // namespace
