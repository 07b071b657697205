// exec, input waits and targets, frame waits, reloads from files and
// start-up's run-to-end.
#include "common/resource_lookup.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "platform/platform.h"
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

// The cast keeps all 32 bits, so a hash above INT32_MAX turns negative here; pushI casts it back
// to unsigned when it writes the operand.
int32_t Key(const char* name) {
  return static_cast<int32_t>(NameHash(name));
}

// The exec sits one call down in $deeper, so both the caller's frame and the rest of the function
// have to go. Arguments are pushed last first, with the object name on top: 42 arrives in slot -2
// and "text" in slot -3. The hook is registered before the exec so that a count of zero proves its
// removal.
TEST_F(ScriptTest, ExecReplacesTheThreadAndKeepsItsArguments) {
  Obj other;
  other.types(op::kParams, {0, 2});
  other.local(op::kLoad, 0, -2).setG("@n@GLOBAL");
  other.var(op::kLoad, kScopeLocal, 2, "", -3).setGS("@s@GLOBAL");
  other.line(3).pushI(0).ret();
  Load(other, "other");
  Obj o;
  o.pushI(Key("$h@GLOBAL")).pushS("ev").bcall(key::kEventHook, 2, true);
  o.call("$deeper@GLOBAL", 0).ret();
  o.func("$deeper@GLOBAL").pushS("text").pushI(42).pushS("other").bcall(key::kExec, 3, true);
  o.pushI(1).setG("@not_reached@GLOBAL").ret();
  o.func("$h@GLOBAL").pushI(0).ret();
  // Counted after "other" is loaded, so the difference at the end comes from the run alone.
  size_t before = LiveObjectCount();
  EXPECT_EQ(Run(o), kExitRestart);
  EXPECT_EQ(G("@n@GLOBAL"), 42);
  EXPECT_EQ(GS("@s@GLOBAL"), "text");
  EXPECT_FALSE(HasG("@not_reached@GLOBAL"));
  EXPECT_EQ(HookCount(), 0u) << "exec removes the thread's hooks";
  EXPECT_EQ(LiveObjectCount(), before + 1) << "only @s holds a string";
}

int gPass = 0;
// Confirms on passes 3, 6, 9 and so on, which leaves unconfirmed passes before each confirmed one.
void ConfirmEveryThirdPass(InputPass* in) {
  in->confirm = ++gPass % 3 == 0;
}
bool NoWheel(int) {
  return false;
}

// The first confirm, on pass 3, ends the input wait and yields 1 in @sum. The second, on pass 6,
// takes the click target out of a wait of -1, hence the lower bound of 6 passes. @no is set just
// behind that wait, so it would exist if the wait had ended by itself.
TEST_F(ScriptTest, WaitInputAndClickTargetsFollowTheInput) {
  RunLoopHooks hooks{};
  hooks.takeInput = ConfirmEveryThirdPass;
  hooks.eventThisPass = NoWheel;
  SetRunLoopHooks(hooks);
  gPass = 0;
  Obj o;
  o.bcall(key::kWaitInput, 0).setG("@sum@GLOBAL");
  o.loadG("@sum@GLOBAL").setG("@pass_seen@GLOBAL");
  // A click target is taken by the run loop while the frame waits for ever.
  o.jump(op::kClickTarget, "clicked");
  o.pushI(-1).bcall(key::kWait, 1, true).pushI(1).setG("@no@GLOBAL");
  o.label("clicked").pushI(1).setG("@clicked@GLOBAL").pushI(0).ret();
  ScriptObject* m = Load(o);
  StartThreadAt(MainThread(), ObjectEntry(m));
  EXPECT_EQ(RunLoop(nullptr), kExitRestart);
  EXPECT_EQ(G("@sum@GLOBAL"), 1);
  EXPECT_EQ(G("@clicked@GLOBAL"), 1);
  EXPECT_FALSE(HasG("@no@GLOBAL"));
  EXPECT_GE(gPass, 6);
}

int gFrames = 0;
// A forced frame returns before the counter moves, so only unforced passes count towards every
// second one.
bool FrameEveryOtherPass(bool forced) {
  return forced || (++gFrames % 2) == 0;
}

TEST_F(ScriptTest, DrawWaitEndsAfterAPresentedFrame) {
  RunLoopHooks hooks{};
  hooks.frameDue = FrameEveryOtherPass;
  SetRunLoopHooks(hooks);
  Obj o;
  o.pushI(1).pushI(0).bcall(key::kDrawWait, 2, true).pushI(1).setG("@after@GLOBAL").ret();
  uint32_t before = PresentedFrames();
  Run(o);
  EXPECT_EQ(G("@after@GLOBAL"), 1);
  EXPECT_GT(PresentedFrames(), before);
}

// ASSERT_NE needs a void function and leaves only this helper: after a failed open the calling
// test goes on.
void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  plat::File* f = plat::file_open(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  plat::file_write(f, bytes.data(), bytes.size());
  plat::file_close(f);
}

TEST_F(ScriptTest, AChangedFileTimeReloadsIntoTheSameRecord) {
  plat::path_make_dir("scenario");
  Obj v1;
  v1.pushI(1).setG("@v@GLOBAL").ret();
  Obj v2;
  v2.pushI(2).setG("@v@GLOBAL").ret();
  WriteFile("scenario\\RELOADME.VKO", v1.Image());
  ScriptObject* o = LoadObject("reloadme");
  uint32_t generation = o->generation;
  EXPECT_EQ(LoadObject("ReloadMe.vks"), o);
  EXPECT_EQ(o->generation, generation) << "an unchanged file is not read again";
  RunLoaded(o);
  EXPECT_EQ(G("@v@GLOBAL"), 1);
  WriteFile("scenario\\RELOADME.VKO", v2.Image());
  // Both writes can end up with the same file time, so the time is pushed forward explicitly to
  // make the change visible to the loader.
  uint64_t t = plat::path_time("scenario\\RELOADME.VKO");
  plat::path_set_time("scenario\\RELOADME.VKO", t + 20000000);
  ResetRunState();
  EXPECT_EQ(LoadObject("reloadme"), o);
  EXPECT_EQ(o->generation, generation + 1);
  size_t records = 0;
  for (ScriptObject* r = ObjectList(); r; r = r->next) ++records;
  EXPECT_EQ(records, 1u);
  RunLoaded(o);
  EXPECT_EQ(G("@v@GLOBAL"), 2);
  plat::path_remove("scenario\\RELOADME.VKO");
}

// The object has no entry, so $init is found by its hash and run directly. Its wait makes RunToEnd
// carry the thread across a pause before @init becomes 5. Hook removal stays blocked until the
// hook has been marked permanent.
TEST_F(ScriptTest, RunToEndRunsAFunctionAndLeavesTheMainThreadReady) {
  Obj o;
  o.entry = -1;
  o.func("$init@GLOBAL").pushI(Key("$h@GLOBAL")).pushS("ev").bcall(key::kEventHook, 2, true);
  o.pushI(2).bcall(key::kWait, 1, true).pushI(5).setG("@init@GLOBAL").pushI(0).ret();
  o.func("$h@GLOBAL").pushI(0).ret();
  Load(o, "start");
  CodeAddr init;
  ASSERT_TRUE(LookupFunction(NameHash("$init@GLOBAL"), 0, &init));
  SetHookRemovalBlocked(true);
  EXPECT_TRUE(RunToEnd(init));
  MarkHooksPermanent();
  SetHookRemovalBlocked(false);
  EXPECT_EQ(G("@init@GLOBAL"), 5);
  ASSERT_NE(MainThread(), nullptr);
  EXPECT_EQ(MainThread()->state, kThreadRunning);
  ResetRunState();
  EXPECT_EQ(HookCount(), 1u) << "permanent hooks survive a reset";
}

// The hook stores its argument, 9, in @hook, and the entry code of "start" copies @hook to
// @seen_by_start. The copy can hold 9 only if the hook ran first.
TEST_F(ScriptTest, TheGameStartEventRunsBeforeTheStartObject) {
  Obj o;
  o.loadG("@hook@GLOBAL").setG("@seen_by_start@GLOBAL").pushI(0).ret();
  o.func("$init@GLOBAL").pushI(Key("$on_start@GLOBAL")).pushS("GAMESTART");
  o.bcall(key::kEventHook, 2, true).pushI(0).ret();
  o.func("$on_start@GLOBAL").types(op::kParams, {0});
  o.local(op::kLoad, 0, -2).setG("@hook@GLOBAL").pushI(0).ret();
  Load(o, "start");
  CodeAddr init;
  ASSERT_TRUE(LookupFunction(NameHash("$init@GLOBAL"), 0, &init));
  ASSERT_TRUE(RunToEnd(init));
  MarkHooksPermanent();
  Value arg = MakeInt(9);
  FireEvent(NameHash("GAMESTART"), &arg, 1);
  EXPECT_EQ(RunLoop("start"), kExitRestart);
  EXPECT_EQ(G("@hook@GLOBAL"), 9);
  EXPECT_EQ(G("@seen_by_start@GLOBAL"), 9);
}

}  // namespace
}  // namespace vk::test
