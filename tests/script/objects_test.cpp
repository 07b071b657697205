// The object loader: names, malformed images, scrambling, function
// resolution across objects and reloads.
#include <cstring>

#include "common/bytes.h"
#include "common/scramble_key.h"
#include "engine/script/threads.h"
#include "tests/script/script_fixture.h"

namespace vk::test {
namespace {

TEST_F(ScriptTest, NamesReduceToOneUpperCaseRecord) {
  struct Case {
    const char* given;
    const char* stored;
    bool cut;
  };
  // The "y.z" row has a dot in a folder name, which must not be taken for the start of an
  // extension.
  const Case cases[] = {
      {"data\\Foo.vks", "FOO.VKO", false},
      {"FOO", "FOO.VKO", false},
      {"foo.vko", "FOO.VKO", false},
      {"Scene/Foo", "FOO.VKO", false},
      {"c:\\x\\y.z\\start", "START.VKO", false},
  };
  for (const Case& c : cases) {
    char name[128];
    EXPECT_EQ(ObjectNameOf(c.given, name), c.cut) << c.given;
    EXPECT_STREQ(name, c.stored) << c.given;
  }
  std::string exact(123, 'a');  // 123 + ".VKO" = 127
  char name[128];
  EXPECT_FALSE(ObjectNameOf(exact.c_str(), name));
  EXPECT_EQ(strlen(name), 127u);
  // 124 letters and ".VKO" make 128 bytes, one more than the buffer holds beside its terminating
  // zero.
  std::string longer(124, 'a');
  EXPECT_TRUE(ObjectNameOf(longer.c_str(), name));
  EXPECT_EQ(strlen(name), 127u);
  // A double-byte character is never split by the cut.
  std::string dbcs(126, 'a');
  dbcs += "\x82\xA0";  // bytes 126 and 127: the character would cross the cut
  EXPECT_TRUE(ObjectNameOf(dbcs.c_str(), name));
  EXPECT_EQ(strlen(name), 126u);
  Obj o;
  o.ret();
  ScriptObject* a = Load(o, "data\\Foo.vks");
  ScriptObject* b = Load(o, "foo");
  EXPECT_EQ(a, b);
  EXPECT_EQ(ObjectList(), a);
  EXPECT_EQ(a->next, nullptr) << "a reload keeps the record in its place";
}

// The unchanged image is loaded first, so each later refusal must come from the one change made to
// a fresh copy. The good image holds one function: its entry is at 16, the read marks at 20, the
// function count at 24, the table at 28, the code size at 36 and the code from 40.
TEST_F(ScriptTest, MalformedImagesAreRefused) {
  Obj good;
  good.func("$f@GLOBAL").pushI(1).ret();
  std::vector<uint8_t> base = good.Image();
  ASSERT_NE(LoadObjectFromMemory("ok", base.data(), base.size()), nullptr);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;   // written as u32 (or byte when at < 16)
    size_t truncate;  // 0 = keep the size
  };
  const size_t codeSizeAt = 28 + 8;
  // The two large function counts test the size arithmetic. In 32 bits, 8 * 0x20000000 wraps to 0
  // and 8 * 0x80000001 wraps to 8, which is exactly the size of the real one-entry table, so a
  // wrapped product would look valid.
  const Case cases[] = {
      {"version digit", 14, '1', 0},
      {"entry past the code", 16, 100, 0},
      {"entry -2", 16, 0xFFFFFFFE, 0},
      {"read marks over 65536", 20, 65537, 0},
      {"function count too large", 24, 0x20000000, 0},
      {"function count wraps 8n", 24, 0x80000001, 0},
      {"function offset past the code", 32, 1000, 0},
      {"code size past the file", codeSizeAt, 1000, 0},
      {"short header", 0, 0, 20},
      {"code cut short", 0, 0, base.size() - 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = base;
    // A nonzero truncate wins: at and value are then ignored and only the length changes.
    if (c.truncate) {
      image.resize(c.truncate);
    } else if (c.at < 16) {
      image[c.at] = static_cast<uint8_t>(c.value);
    } else {
      WriteU32(&image[c.at], c.value);
    }
    EXPECT_EQ(LoadObjectFromMemory("bad", image.data(), image.size()), nullptr) << c.what;
  }
  // Bytes after the code block are allowed; entry -1 is allowed.
  std::vector<uint8_t> extra = base;
  extra.push_back(0xEE);
  WriteU32(&extra[16], 0xFFFFFFFF);
  ScriptObject* o = LoadObjectFromMemory("extra", extra.data(), extra.size());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(ObjectEntry(o).block, 0u);
}

// The key repeats after 1024 bytes, so the code has to run beyond that to use its start twice. @r
// is set within the first round and @late within the second, which shows that both rounds are
// descrambled.
TEST_F(ScriptTest, ScrambledCodeIsDescrambledWithTheRepeatingKey) {
  Obj o;
  o.scrambled = true;
  o.pushI(42).setG("@r@GLOBAL");
  while (o.code.size() < 1490) o.pushI(1).op(op::kPop);
  // The first two instructions take 16 bytes and each push and pop pair adds 8 without changing
  // the stack, so this push starts at offset 1496.
  o.pushI(43).setG("@late@GLOBAL").ret();
  ASSERT_GT(o.code.size(), 1024u);
  std::vector<uint8_t> image = o.Image();
  // With no functions the code follows the 28 header bytes and the 4 byte code size. Byte 1030
  // uses key byte 6.
  size_t codeAt = 32;
  EXPECT_EQ(image[codeAt + 1030] ^ ScrambleKeyByte(1030 % 1024), o.code[1030]);
  Run(o);
  EXPECT_EQ(G("@r@GLOBAL"), 42);
  EXPECT_EQ(G("@late@GLOBAL"), 43);
}

// "third" has no $f of its own, so its call reaches the copy in "second" and gives 2. $from_first
// runs inside "first", whose own $f gives 1 although "second" was loaded later.
TEST_F(ScriptTest, CallsResolveInTheCallingObjectFirstThenNewestFirst) {
  Obj first;
  first.entry = -1;
  first.func("$f@GLOBAL").pushI(1).ret();
  first.func("$from_first@GLOBAL").call("$f@GLOBAL", 0).ret();
  Obj second;
  second.entry = -1;
  second.func("$f@GLOBAL").pushI(2).ret();
  Load(first, "first");
  Load(second, "second");
  Obj third;
  third.call("$f@GLOBAL", 0).setG("@third@GLOBAL");
  third.call("$from_first@GLOBAL", 0).setG("@inside@GLOBAL").ret();
  Run(third, "third");
  EXPECT_EQ(G("@third@GLOBAL"), 2) << "the most recently loaded copy";
  EXPECT_EQ(G("@inside@GLOBAL"), 1) << "the caller's own copy";
}

TEST_F(ScriptTest, AReloadKeepsOldFramesInTheOldCodeAndRefreshesCallSites) {
  // Version 1 of LIB: $get returns 1; $pause waits a pass, then returns 10.
  Obj v1;
  v1.entry = -1;
  v1.func("$get@GLOBAL").pushI(1).ret();
  v1.func("$pause@GLOBAL").pushI(0).bcall(key::kWait, 1, true).pushI(10).ret();
  Obj v2;
  v2.entry = -1;
  v2.func("$get@GLOBAL").pushI(2).ret();
  v2.func("$pause@GLOBAL").pushI(20).ret();
  ScriptObject* lib = Load(v1, "lib");
  uint32_t oldBlock = lib->block;
  Obj main;
  main.label("loop").call("$get@GLOBAL", 0).setG("@got@GLOBAL");
  main.call("$pause@GLOBAL", 0).setG("@paused@GLOBAL");
  main.pushI(1).setG("@done@GLOBAL").ret();
  ScriptObject* m = Load(main, "main");
  StartThreadAt(MainThread(), ObjectEntry(m));
  // One pass: $get ran, $pause is waiting inside version 1.
  RunThread(MainThread());
  EXPECT_EQ(G("@got@GLOBAL"), 1);
  // Frame 0 is main and frame 1 is $pause, stopped in its wait.
  ASSERT_EQ(MainThread()->frameIndex, 1);
  EXPECT_EQ(CurrentFrame(MainThread()).ip.block, oldBlock);
  // The reload happens while a frame still points into version 1. The record stays the same and
  // only its block changes.
  ASSERT_EQ(Load(v2, "lib"), lib);
  EXPECT_NE(lib->block, oldBlock);
  // "main" was loaded after "lib", so a null next shows that the reload left "lib" at the tail of
  // the list.
  EXPECT_EQ(lib->next, nullptr);
  EXPECT_EQ(FindObjectAt(CurrentFrame(MainThread()).ip), lib) << "retired code keeps its object";
  // The clock is moved on by hand before the run loop resumes the waiting thread.
  SetEngineClock(EngineClock() + 5);
  RunLoop(nullptr);
  EXPECT_EQ(G("@paused@GLOBAL"), 10) << "the waiting frame finished in the old code";
  // The call site of $get resolves again after the reload.
  StartThreadAt(MainThread() ? MainThread() : (ResetThreads(), MainThread()), ObjectEntry(m));
  // main itself was not reloaded, so the new values 2 and 20 come from calls in its unchanged code
  // that now reach version 2.
  RunLoop(nullptr);
  EXPECT_EQ(G("@got@GLOBAL"), 2);
  EXPECT_EQ(G("@paused@GLOBAL"), 20);
}

// The object name is pushed last, the function below it and the callee's argument at the bottom;
// the callee still finds that argument in slot -2. The entry adds 100 (7 gives 107) and $sub adds
// 1000 (8 gives 1008, 9 gives 1009). kCallSub takes the function as a hash and kCallSubStr as
// text.
TEST_F(ScriptTest, ObjectCallsLoadAndPassArguments) {
  Obj lib;
  lib.entry = 0;
  lib.types(op::kParams, {0});
  lib.local(op::kLoad, 0, -2).pushI(100).op(op::kAddI).ret();
  lib.func("$sub@GLOBAL").types(op::kParams, {0});
  lib.local(op::kLoad, 0, -2).pushI(1000).op(op::kAddI).ret();
  Load(lib, "lib");
  Obj noEntry;
  noEntry.entry = -1;
  noEntry.func("$x@GLOBAL").pushI(5).ret();
  Load(noEntry, "funcs");
  Obj o;
  o.pushI(7).pushS("lib").bcall(key::kCall, 2).setG("@call@GLOBAL");
  o.pushI(8).pushI(static_cast<int32_t>(NameHash("$sub@GLOBAL"))).pushS("lib");
  o.bcall(key::kCallSub, 3).setG("@sub@GLOBAL");
  o.pushI(9).pushS("$sub@GLOBAL").pushS("lib").bcall(key::kCallSubStr, 3).setG("@substr@GLOBAL");
  // "funcs" has entry -1, so there is no entry code to run: the call yields 0 and $x can be called
  // afterwards.
  o.pushS("funcs").bcall(key::kLoadLibrary, 1).setG("@lib@GLOBAL");
  o.call("$x@GLOBAL", 0).setG("@x@GLOBAL").ret();
  Run(o);
  EXPECT_EQ(G("@call@GLOBAL"), 107);
  EXPECT_EQ(G("@sub@GLOBAL"), 1008);
  EXPECT_EQ(G("@substr@GLOBAL"), 1009);
  EXPECT_EQ(G("@lib@GLOBAL"), 0);
  EXPECT_EQ(G("@x@GLOBAL"), 5);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vk::test
