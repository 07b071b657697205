// Scenario text end to end: the interpreter hands text, show and control
// instructions to the console, and a replay built-in waits across turns.
#include <cstring>

#include "common/bytes.h"
#include "common/name_hash.h"
#include "engine/script/interpreter.h"
#include "engine/script/objects.h"
#include "engine/script/opcodes.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/text/console.h"
#include "engine/text/message_log.h"
#include "engine/text/text_builtins.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

class ScriptTextTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    static bool registered = false;
    if (!registered) {
      vk::RegisterTextBuiltins();
      vk::RegisterScriptBuiltins();  // event_hook
    }
    registered = true;
  }
  void TearDown() override {
    vk::SetRunLimit(false, 0);
    vk::ShutdownScript();
    vk::ResetRunState();
    TextTest::TearDown();
  }
  void U16(uint16_t v) {
    code_.push_back(static_cast<uint8_t>(v));
    code_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) code_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Counted(uint16_t opcode, const std::string& bytes) {
    U16(opcode);
    U16(static_cast<uint16_t>(bytes.size()));
    code_.insert(code_.end(), bytes.begin(), bytes.end());
  }
  void PushInt(int32_t v) {
    U16(vk::op::kPushInt);
    U32(static_cast<uint32_t>(v));
  }
  void Builtin(uint32_t key, uint16_t argc) {
    U16(vk::op::kBuiltinDiscard);
    U32(key);
    U16(argc);
  }
  void PushString(const std::string& text) { Counted(vk::op::kPushString, text + '\0'); }
  void VarRef(uint16_t opcode, uint32_t scope, uint32_t key, int16_t slot) {
    U16(opcode);
    U16(vk::MakeVarFlags(scope, vk::kTypeInt));
    U32(key);
    U16(static_cast<uint16_t>(slot));
  }
  // Stores the top value in the integer global `name` and drops it.
  void SetGlobal(const char* name) {
    VarRef(vk::op::kAssignI + vk::op::kDropForm, vk::kScopeGlobal, vk::NameHash(name), 0);
  }
  void LoadGlobal(const char* name) {
    VarRef(vk::op::kLoad, vk::kScopeGlobal, vk::NameHash(name), 0);
  }
  // Parameter k of the running function (the first is k = 0).
  void LoadParam(int k) { VarRef(vk::op::kLoad, vk::kScopeLocal, 0, static_cast<int16_t>(-2 - k)); }
  static int32_t Global(const char* name) {
    vk::Value* v = vk::FindInTable(vk::GlobalTable(), vk::NameHash(name));
    return v ? static_cast<int32_t>(v->payload) : -1;
  }
  // A function of the object starting at the next instruction.
  void Function(uint32_t key) { functions_.emplace_back(key, static_cast<uint32_t>(code_.size())); }
  int Run() {
    U16(vk::op::kReturn);
    std::vector<uint8_t> image(32 + 8 * functions_.size());
    std::memcpy(image.data(), vk::kObjectMagicPlain, 16);
    vk::WriteU32(&image[24], static_cast<uint32_t>(functions_.size()));
    for (size_t i = 0; i < functions_.size(); ++i) {
      vk::WriteU32(&image[28 + 8 * i], functions_[i].first);
      vk::WriteU32(&image[32 + 8 * i], functions_[i].second);
    }
    vk::WriteU32(&image[28 + 8 * functions_.size()], static_cast<uint32_t>(code_.size()));
    image.insert(image.end(), code_.begin(), code_.end());
    vk::ScriptObject* o = vk::LoadObjectFromMemory("text", image.data(), image.size());
    EXPECT_NE(o, nullptr);
    if (!o) return -1;
    vk::StartThreadAt(vk::MainThread(), vk::ObjectEntry(o));
    vk::SetRunLimit(true, vk::EngineClock() + 60000);
    return vk::RunLoop(nullptr);
  }
  std::vector<uint8_t> code_;
  std::vector<std::pair<uint32_t, uint32_t>> functions_;  // key, offset
};

TEST_F(ScriptTextTest, TextShowControlAndReplayThroughTheInterpreter) {
  Env("NAMEPOPUP 0\n");
  ConsolePage(200, 200, 0, 0, 0, 100, 200);
  Counted(vk::op::kText, Sj("あいうえおかきくけこさしす"));
  U16(vk::op::kShowText);
  PushInt(-1);        // shadow
  PushInt(0x0000FF);  // colour, on top
  Counted(vk::op::kTextControl, "c");
  Counted(vk::op::kTextControl, "p");
  PushInt(-1);
  Builtin(0x59180BBB, 1);  // console_replay(-1)
  EXPECT_EQ(Run(), vk::kExitRestart);
  // Three lines as played, three again from the replay.
  EXPECT_EQ(CountEvents(vk::kEventLineDrawn), 6);
  EXPECT_EQ(CountEvents(vk::kEventPageEnd), 1);  // the replay does not raise it again
  EXPECT_EQ(vk::TheConsole().rec.colour, 0x0000FFu);
  EXPECT_EQ(vk::TheConsole().replaying, 0);
  EXPECT_EQ(vk::LogPageCount(false), 1);
  for (const std::string& r : reports) ADD_FAILURE() << r;
}

// A window clear's handler (here: it places the caret) runs before the next
// text is drawn, whether or not the text names a speaker.
TEST_F(ScriptTextTest, ClearHandlersRunBeforeTheNextTextIsDrawn) {
  for (const char* popup : {"NAMEPOPUP 0\n", "NAMEPOPUP 1\n"}) {
    code_.clear();
    functions_.clear();
    events.clear();
    vk::ShutdownScript();
    vk::ResetRunState();
    Env(popup);
    ConsolePage(300, 200, 0, 0, 0, 300, 200);
    const uint32_t kHandler = 0x1234;
    PushInt(static_cast<int32_t>(kHandler));
    PushString("CONSOLE_CLS");
    Builtin(0x078A756E, 2);  // event_hook
    Counted(vk::op::kTextControl, "w");
    Counted(vk::op::kText, Sj("太郎「あいう」"));
    U16(vk::op::kShowText);
    U16(vk::op::kReturn);
    Function(kHandler);
    PushInt(50);             // y
    PushInt(40);             // x, on top
    Builtin(0xF1F8A206, 2);  // caret_set
    PushInt(0);
    EXPECT_EQ(Run(), vk::kExitRestart) << popup;
    std::vector<std::vector<int32_t>> lines;
    for (const SeenEvent& e : events)
      if (e.key == vk::kEventLineDrawn) lines.push_back({e.values[1], e.values[2]});
    EXPECT_EQ(lines, (std::vector<std::vector<int32_t>>{{40, 50}})) << popup;
    for (const std::string& r : reports) ADD_FAILURE() << r;
  }
}

// A control record that raises an event queues the handler on the running
// thread: the handler gets the record's values as its parameters and runs
// before the instructions after the record, which must not write over them;
// whether the script then ends or goes on to call a built-in.
TEST_F(ScriptTextTest, HandlerQueuedByAControlRecordRunsFirstWithItsValues) {
  for (bool builtin_next : {false, true}) {
    SCOPED_TRACE(builtin_next ? "a built-in call follows" : "the script ends");
    code_.clear();
    functions_.clear();
    events.clear();
    vk::ShutdownScript();
    vk::ResetRunState();
    Env("NAMEPOPUP 0\n");
    ConsolePage(200, 200, 0, 0, 0, 100, 200);
    const uint32_t kHandler = 0x4321;
    PushInt(static_cast<int32_t>(kHandler));
    PushString("INLINE_GRAPHIC#26DeT5");  // the name hash is the inline graphic event's key
    Builtin(0x078A756E, 2);               // event_hook
    for (int32_t v = 60; v >= 10; v -= 10) PushInt(v);  // the first value, 10, on top
    Counted(vk::op::kTextControl, "g");
    // Values pushed and worked on right after the record.
    PushInt(7);
    PushInt(8);
    U16(vk::op::kAddI);
    SetGlobal("after");
    if (builtin_next) Builtin(0x6E6C641A, 0);  // is_error_report
    PushInt(1);
    PushInt(2);
    U16(vk::op::kMulI);
    SetGlobal("after2");
    U16(vk::op::kReturn);

    Function(kHandler);
    U16(vk::op::kParams);
    U16(6);
    for (int k = 0; k < 6; ++k) code_.push_back(static_cast<uint8_t>(vk::kTypeInt));
    const char* params[] = {"p0", "p1", "p2", "p3", "p4", "p5"};
    for (int k = 0; k < 6; ++k) {
      LoadParam(k);
      SetGlobal(params[k]);
    }
    LoadGlobal("after");
    SetGlobal("seen_after");
    PushInt(1);
    LoadGlobal("runs");
    U16(vk::op::kAddI);
    SetGlobal("runs");
    PushInt(0);

    EXPECT_EQ(Run(), vk::kExitRestart);
    EXPECT_EQ(CountEvents(vk::kEventInlineGraphic), 1);
    EXPECT_EQ(Global("runs"), 1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Global(params[k]), 10 * (k + 1)) << params[k];
    EXPECT_EQ(Global("seen_after"), 0);  // not yet assigned when the handler ran
    EXPECT_EQ(Global("after"), 15);
    EXPECT_EQ(Global("after2"), 2);
    for (const std::string& r : reports) ADD_FAILURE() << r;
    reports.clear();
  }
}

}  // namespace
}  // namespace vktest
