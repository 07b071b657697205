// Threads and their ending protocol, waits under skip, timer_sync, events.
#include "engine/script/threads.h"

#include "engine/script/interpreter_internal.h"
#include "engine/script/script_messages.h"
#include "engine/script/values.h"
#include "platform/platform.h"
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

int32_t Key(const char* name) {
  return static_cast<int32_t>(NameHash(name));
}

TEST_F(ScriptTest, ThreadsStartWithArgumentsAndEndThroughTheirHandlers) {
  Obj o;
  // main: start worker(3, 4), let it run, end it, wait until it is gone.
  o.pushI(4).pushI(3).pushI(Key("$worker@GLOBAL")).bcall(key::kThreadBegin, 3).setG("@id@GLOBAL");
  o.pushI(5).bcall(key::kWait, 1, true);
  o.loadG("@id@GLOBAL").bcall(key::kThreadEnd, 1, true);
  o.label("wait_gone").pushI(1).bcall(key::kWait, 1, true);
  o.loadG("@id@GLOBAL").bcall(key::kThreadIsExist, 1).jump(op::kJumpIfTrue, "wait_gone");
  o.pushI(1).setG("@main_done@GLOBAL").ret();
  // worker(a, b): stores a - b, installs an end handler, waits for ever.
  o.func("$worker@GLOBAL").types(op::kParams, {0, 0});
  o.local(op::kLoad, 0, -2).local(op::kLoad, 0, -3).op(op::kSubI).setG("@diff@GLOBAL");
  o.jump(op::kEndTarget, "handler");
  o.pushI(-1).bcall(key::kWait, 1, true).pushI(1).setG("@wait_ended@GLOBAL");
  o.label("forever").pushI(-1).bcall(key::kWait, 1, true).jump(op::kJump, "forever");
  o.label("handler").loadG("@handled@GLOBAL").pushI(1).op(op::kAddI).setG("@handled@GLOBAL");
  o.pushI(0).ret();
  EXPECT_EQ(Run(o), kExitRestart);
  EXPECT_GE(G("@id@GLOBAL"), 1);
  EXPECT_EQ(G("@diff@GLOBAL"), -1);
  EXPECT_EQ(G("@handled@GLOBAL"), 1) << "the handler runs once, then the thread is freed";
  EXPECT_FALSE(HasG("@wait_ended@GLOBAL")) << "the end handler replaced the wait";
  EXPECT_EQ(G("@main_done@GLOBAL"), 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ScriptTest, EndingTheMainThreadEndsTheOthersAndRestarts) {
  Obj o;
  o.pushI(Key("$spin@GLOBAL")).bcall(key::kThreadBegin, 1, true);
  o.pushI(Key("$restartable@GLOBAL")).bcall(key::kThreadBegin, 1, true);
  o.pushI(3).bcall(key::kWait, 1, true).pushI(0).ret();
  o.func("$spin@GLOBAL").label("l").pushI(1).bcall(key::kWait, 1, true).jump(op::kJump, "l");
  o.func("$restartable@GLOBAL").pushI(Key("$again@GLOBAL")).bcall(key::kThreadSetRestart, 1, true);
  o.label("l2").pushI(1).bcall(key::kWait, 1, true).jump(op::kJump, "l2");
  o.func("$again@GLOBAL").pushI(1).setG("@restarted@GLOBAL").pushI(0).ret();
  EXPECT_EQ(Run(o), kExitRestart);
  EXPECT_EQ(G("@restarted@GLOBAL"), 1);
  EXPECT_EQ(ThreadCount(), 0u);
}

TEST_F(ScriptTest, AMainThreadThatRestartsIsFreedAtTheEndOfItsOwnTurn) {
  Obj o;
  o.pushI(Key("$again@GLOBAL")).bcall(key::kThreadSetRestart, 1, true).pushI(0).ret();
  o.func("$again@GLOBAL").pushI(1).setG("@restarted@GLOBAL").pushI(0).ret();
  EXPECT_EQ(Run(o), kExitRestart);
  EXPECT_EQ(G("@restarted@GLOBAL"), 1);
  EXPECT_EQ(MainThread(), nullptr);
}

#if !defined(_WIN32)
// A thread whose stack outgrows its limit ends alone when fatal errors are
// contained, as on a frame overflow; the main thread runs on. (The 32-bit
// build lacks the address space for the 16 M values this takes.)
TEST_F(ScriptTest, AStackThatOutgrowsItsLimitEndsOnlyItsThreadWhenContained) {
  Obj o;
  o.pushI(Key("$runaway@GLOBAL")).bcall(key::kThreadBegin, 1).setG("@t@GLOBAL");
  o.pushI(10).bcall(key::kWait, 1, true).pushI(1).setG("@after@GLOBAL").pushI(0).ret();
  o.func("$runaway@GLOBAL").label("more").pushI(7).jump(op::kJump, "more");
  Run(o);
  EXPECT_GT(G("@t@GLOBAL"), 0);
  EXPECT_EQ(G("@after@GLOBAL"), 1);
  EXPECT_TRUE(ReportedContaining(kMsgStackExhausted));
  EXPECT_EQ(FindThread(static_cast<uint32_t>(G("@t@GLOBAL"))), nullptr);
}
#endif

TEST_F(ScriptTest, ThreadsBeyondTheLimitAreRefused) {
  SetThreadLimit(3);  // the main thread and two more
  Obj o;
  for (const char* name : {"@t1@GLOBAL", "@t2@GLOBAL", "@t3@GLOBAL"}) {
    o.pushI(Key("$idle@GLOBAL")).bcall(key::kThreadBegin, 1).setG(name);
  }
  o.pushI(0).ret();
  o.func("$idle@GLOBAL").pushI(0).ret();
  Run(o);
  SetThreadLimit(kDefaultThreadLimit);
  EXPECT_GT(G("@t1@GLOBAL"), 0);
  EXPECT_GT(G("@t2@GLOBAL"), 0);
  EXPECT_EQ(G("@t3@GLOBAL"), 0);
  EXPECT_TRUE(ReportedContaining("(3"));
}

TEST_F(ScriptTest, WaitFinishesAtItsSecondCallWhileSkipping) {
  Obj o;
  o.bcall(key::kSetSkipMode, 0, true);
  o.pushI(1000).bcall(key::kWait, 1, true).pushI(1).setG("@after@GLOBAL");
  o.bcall(key::kSetNormalMode, 0, true);
  o.pushI(1000).bcall(key::kWait, 1, true).pushI(1).setG("@after2@GLOBAL").ret();
  ScriptObject* m = Load(o);
  ScriptThread* main = MainThread();
  StartThreadAt(main, ObjectEntry(m));
  SetEngineClock(1000);
  EXPECT_EQ(RunThread(main), kExitNextThread);
  EXPECT_FALSE(HasG("@after@GLOBAL"));
  EXPECT_EQ(RunThread(main), kExitNextThread);  // finished, then the next wait began
  EXPECT_EQ(G("@after@GLOBAL"), 1);
  SetEngineClock(1999);
  EXPECT_EQ(RunThread(main), kExitNextThread);
  EXPECT_FALSE(HasG("@after2@GLOBAL"));
  SetEngineClock(2000);
  RunThread(main);
  EXPECT_EQ(G("@after2@GLOBAL"), 1);
}

TEST_F(ScriptTest, TimerSyncStartsAgainAfterALongPauseAndCatchesUpShortOnes) {
  uint32_t t0 = plat::time_ms();
  Obj o;
  o.pushI(100).pushI(static_cast<int32_t>(t0 - 5000)).bcall(key::kTimerSync, 2).setG("@far@GLOBAL");
  o.pushI(100).pushI(static_cast<int32_t>(t0 - 150)).bcall(key::kTimerSync, 2).setG("@near@GLOBAL");
  o.ret();
  Run(o);
  // Five seconds behind: the cadence restarts from the first call's clock.
  EXPECT_EQ(static_cast<uint32_t>(G("@far@GLOBAL")), t0 + 100);
  // 150 ms behind: the deadline is past, the result is at most 10 ms behind.
  uint32_t near = static_cast<uint32_t>(G("@near@GLOBAL"));
  uint32_t second = static_cast<uint32_t>(G("@far@GLOBAL"));
  EXPECT_LE(second - near, 10u);
}

bool g_screen_at_rest = true;
bool ScreenAtRest() {
  return g_screen_at_rest;
}

// The end of a pass may wait for the next window message only while every
// thread waits for input or for a later deadline and the screen is at rest;
// the other deadlines still bound both waits.
TEST_F(ScriptTest, PassWaitIdlesOnlyWhileThreadsWaitForInputAndTheScreenRests) {
  RunLoopHooks hooks{};
  hooks.screenAtRest = ScreenAtRest;
  SetRunLoopHooks(hooks);
  Obj o;
  o.func("$waiter@GLOBAL").pushI(5).bcall(key::kWait, 1, true).ret();
  o.label("main").bcall(key::kWaitInput, 0, true).ret();
  o.entry = static_cast<int32_t>(o.at("main"));
  ScriptObject* m = Load(o);
  ScriptThread* main = MainThread();
  StartThreadAt(main, ObjectEntry(m));
  SetEngineClock(1000);
  RunThread(main);  // waits for input

  struct Case {
    bool at_rest;
    bool timed_thread;
    uint32_t pass, idle;
  } cases[] = {
      {true, false, 1, kIdleWaitMs},
      {false, false, 1, 1},
      {true, true, 1, 5},
  };
  for (const Case& c : cases) {
    g_screen_at_rest = c.at_rest;
    ScriptThread* waiter = nullptr;
    if (c.timed_thread) {
      waiter = CreateThread(FindFunction(NameHash("$waiter@GLOBAL")), nullptr, 0);
      ASSERT_NE(waiter, nullptr);
      RunThread(waiter);  // waits 5 ms
    }
    PassWait w = ChoosePassWait();
    EXPECT_EQ(w.pass, c.pass) << c.at_rest << c.timed_thread;
    EXPECT_EQ(w.idle, c.idle) << c.at_rest << c.timed_thread;
  }
  // A thread with work to do: no wait at all.
  ClearFrameWait(CurrentFrame(main));
  PassWait w = ChoosePassWait();
  EXPECT_EQ(w.pass, 0u);
  EXPECT_EQ(w.idle, 0u);
  g_screen_at_rest = true;
}

TEST_F(ScriptTest, EventsRunOnTheHookingThreadAndTheCallerGoesOn) {
  Obj o;
  o.pushI(Key("$listener@GLOBAL")).bcall(key::kThreadBegin, 1, true);
  o.pushI(Key("$self_hook@GLOBAL")).pushS("self").bcall(key::kEventHook, 2, true);
  o.pushI(1).bcall(key::kWait, 1, true);  // the listener hooks "ev"
  o.pushI(20).pushI(10).pushS("ev").bcall(key::kDoEvent, 3).setG("@result@GLOBAL");
  o.loadG("@order@GLOBAL").setG("@seen_by_main@GLOBAL");
  // The hook on the calling thread runs right after the firing call and
  // sees its arguments in its own slots.
  o.pushS("arg").pushI(77).pushS("self").bcall(key::kDoEvent, 3, true);
  o.pushI(3).bcall(key::kWait, 1, true).pushI(0).ret();
  o.func("$listener@GLOBAL")
      .pushI(Key("$on_ev@GLOBAL"))
      .pushS("ev")
      .bcall(key::kEventHook, 2, true);
  o.label("idle").pushI(1).bcall(key::kWait, 1, true).jump(op::kJump, "idle");
  o.func("$on_ev@GLOBAL").types(op::kParams, {0, 0});
  o.local(op::kLoad, 0, -2).setG("@ev_a@GLOBAL").local(op::kLoad, 0, -3).setG("@ev_b@GLOBAL");
  o.pushI(1).setG("@order@GLOBAL").pushI(0).ret();
  o.func("$self_hook@GLOBAL").types(op::kParams, {0, 2}).types(op::kLocals, {0});
  o.pushI(5).local(op::kAssignI + op::kDropForm, 0, 0);
  o.local(op::kLoad, 0, -2).setG("@self_x@GLOBAL");
  o.var(op::kLoad, kScopeLocal, 2, "", -3).setGS("@self_s@GLOBAL");
  o.local(op::kLoad, 0, 0).setG("@self_local@GLOBAL").pushI(0).ret();
  Run(o);
  EXPECT_EQ(G("@result@GLOBAL"), 0);
  EXPECT_EQ(G("@seen_by_main@GLOBAL"), 0) << "the other thread's hook has not run yet";
  EXPECT_EQ(G("@ev_a@GLOBAL"), 10);
  EXPECT_EQ(G("@ev_b@GLOBAL"), 20);
  EXPECT_EQ(G("@self_x@GLOBAL"), 77);
  EXPECT_EQ(GS("@self_s@GLOBAL"), "arg");
  EXPECT_EQ(G("@self_local@GLOBAL"), 5);
  EXPECT_TRUE(reports.empty());
}

// Two hooks on the firing thread: the kept result of the call lies on the
// caller's stack beneath both hook frames, so neither the caller's values nor
// the hooks' own slots move, and the hooks' results are dropped.
TEST_F(ScriptTest, KeptEventResultStaysBelowTheHookFramesOfTheCallingThread) {
  Obj o;
  o.types(op::kLocals, {0});
  o.pushI(40).local(op::kAssignI + op::kDropForm, 0, 0);
  o.pushI(Key("$first@GLOBAL")).pushS("self").bcall(key::kEventHook, 2, true);
  o.pushI(Key("$second@GLOBAL")).pushS("self").bcall(key::kEventHook, 2, true);
  // local + do_event(...): the hooks run between the call and the add.
  o.local(op::kLoad, 0, 0);
  o.pushS("text").pushI(7).pushS("self").bcall(key::kDoEvent, 3);
  o.op(op::kAddI).setG("@sum@GLOBAL");
  o.pushS("more").pushI(8).pushS("self").bcall(key::kDoEvent, 3).setG("@result@GLOBAL");
  o.local(op::kLoad, 0, 0).setG("@local_after@GLOBAL").pushI(0).ret();
  for (const char* hook : {"first", "second"}) {
    const std::string fn = "$" + std::string(hook) + "@GLOBAL";
    const std::string prefix = "@" + std::string(hook);
    o.func(fn.c_str()).types(op::kParams, {0, 2}).types(op::kLocals, {0});
    o.pushI(5).local(op::kAssignI + op::kDropForm, 0, 0);
    o.local(op::kLoad, 0, -2).setG((prefix + "_arg@GLOBAL").c_str());
    o.local(op::kLoad, 0, 0).setG((prefix + "_local@GLOBAL").c_str());
    o.loadG((prefix + "_runs@GLOBAL").c_str()).pushI(1).op(op::kAddI);
    o.setG((prefix + "_runs@GLOBAL").c_str());
    o.pushI(99).ret();
  }
  size_t live = LiveObjectCount();
  Run(o);
  EXPECT_EQ(G("@sum@GLOBAL"), 40) << "the event's result 0 added to the local";
  EXPECT_EQ(G("@result@GLOBAL"), 0);
  EXPECT_EQ(G("@local_after@GLOBAL"), 40);
  EXPECT_EQ(G("@first_runs@GLOBAL"), 2);
  EXPECT_EQ(G("@second_runs@GLOBAL"), 2);
  EXPECT_EQ(G("@first_arg@GLOBAL"), 8);
  EXPECT_EQ(G("@second_arg@GLOBAL"), 8);
  EXPECT_EQ(G("@first_local@GLOBAL"), 5);
  EXPECT_EQ(G("@second_local@GLOBAL"), 5);
  EXPECT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(LiveObjectCount(), live) << "the event's string values were released";
}

TEST_F(ScriptTest, SingleEventOnAMissingThreadDropsTheMatchingHooks) {
  Obj o;
  o.pushI(Key("$h@GLOBAL")).pushS("ev").bcall(key::kEventHook, 2, true);
  o.pushI(Key("$h@GLOBAL")).pushS("other").bcall(key::kEventHook, 2, true);
  o.pushS("ev").pushI(12345).bcall(key::kDoEventSingle, 2, true);
  o.pushS("ev").pushI(-1).bcall(key::kDoEventSingle, 2, true);
  o.pushS("other").pushI(-1).bcall(key::kDoEventSingle, 2, true);
  o.pushI(0).ret();
  o.func("$h@GLOBAL").loadG("@calls@GLOBAL").pushI(1).op(op::kAddI).setG("@calls@GLOBAL");
  o.pushI(0).ret();
  ScriptObject* m = Load(o);
  StartThreadAt(MainThread(), ObjectEntry(m));
  RunThread(MainThread());
  EXPECT_EQ(G("@calls@GLOBAL"), 1) << "only the hook of the other event was left";
  EXPECT_EQ(HookCount(), 1u);
}

TEST_F(ScriptTest, SkipModesAndFlags) {
  struct Case {
    uint32_t setter;
    int32_t flags;  // get_skip_flags afterwards
  };
  Obj o;
  o.pushI(7).bcall(key::kSetSkipFlags, 1, true).bcall(key::kGetSkipFlags, 0).setG("@f7@GLOBAL");
  o.bcall(key::kIsSkip, 0).setG("@skip7@GLOBAL");
  o.bcall(key::kSkipLock, 0, true).bcall(key::kIsSkip, 0).setG("@locked@GLOBAL");
  o.bcall(key::kSetNormalMode, 0, true).bcall(key::kGetSkipFlags, 0).setG("@f0@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(G("@f7@GLOBAL"), 6);
  EXPECT_EQ(G("@skip7@GLOBAL"), 1);
  EXPECT_EQ(G("@locked@GLOBAL"), 0);
  EXPECT_EQ(G("@f0@GLOBAL"), 0);
  Skip().lockCount = 0;
  // Read skip stops at text that has not been read.
  SetSkipMode(2);
  SetTextAlreadyRead(true);
  EXPECT_TRUE(IsSkipping());
  SetTextAlreadyRead(false);
  EXPECT_FALSE(IsSkipping());
  EXPECT_FALSE(Skip().readSkip);
  SetSkipMode(0);
}

}  // namespace
}  // namespace vk::test
