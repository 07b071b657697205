// Test support: a small builder of compiled objects and a fixture that runs
// them on the headless backend with the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/name_hash.h"
#include "engine/script/interpreter.h"
#include "engine/script/opcodes.h"
#include "engine/script/script_error.h"

namespace vk::test {

// Builds an object image instruction by instruction. Jumps name labels;
// the offsets are filled in by Image().
struct Obj {
  std::vector<uint8_t> code;
  std::map<std::string, uint32_t> labels;
  std::vector<std::pair<size_t, std::string>> fixups;  // i32 position, label
  std::vector<std::pair<uint32_t, uint32_t>> functions;
  int32_t entry = 0;
  uint32_t readMarks = 0;
  bool scrambled = false;

  Obj& u8(uint8_t v);
  Obj& u16(uint16_t v);
  Obj& u32(uint32_t v);
  Obj& op(uint16_t opcode) { return u16(opcode); }
  Obj& pushI(int32_t v) { return op(op::kPushInt).u32(static_cast<uint32_t>(v)); }
  Obj& pushF(float v);
  Obj& pushS(const char* text);  // counts the zero, as the compiler does
  // A variable reference instruction; `name` is hashed (or a local slot).
  Obj& var(uint16_t opcode, uint32_t scope, uint32_t type, const char* name, int16_t slot = 0,
           uint32_t inc = 0, uint32_t unary = 0, uint32_t subscripts = 0);
  Obj& setG(const char* name) { return var(op::kAssignI + op::kDropForm, kScopeGlobal, 0, name); }
  Obj& setGF(const char* name) { return var(op::kAssignF + op::kDropForm, kScopeGlobal, 1, name); }
  Obj& setGS(const char* name) { return var(op::kAssignS + op::kDropForm, kScopeGlobal, 2, name); }
  Obj& loadG(const char* name) { return var(op::kLoad, kScopeGlobal, 0, name); }
  Obj& local(uint16_t opcode, uint32_t type, int16_t slot) {
    return var(opcode, kScopeLocal, type, "", slot);
  }
  Obj& jump(uint16_t opcode, const std::string& label);
  Obj& label(const std::string& name);
  Obj& func(const char* name);  // a function starting here
  Obj& call(const char* name, int16_t argc, bool discard = false);
  Obj& bcall(uint32_t key, uint16_t argc, bool discard = false);
  Obj& ret() { return op(op::kReturn); }
  Obj& line(uint16_t n) { return op(op::kLine).u16(n); }
  Obj& types(uint16_t opcode, std::vector<uint8_t> t);
  uint32_t at(const std::string& label) const { return labels.at(label); }
  std::vector<uint8_t> Image() const;
};

// Keys of built-ins used by the tests.
namespace key {
inline constexpr uint32_t kCall = 0xCD00D280, kCallSub = 0x9627DDC3, kCallSubStr = 0xEDEFB0B0,
                          kLoadLibrary = 0x10DB0A43, kExec = 0x718EF651, kExecFunc = 0x1E24E1B6,
                          kGetVariable = 0x6E83677A, kPeekVariable = 0xF9A3B675,
                          kSetVariable = 0xCD290AEF, kDebugout = 0xF3679C34,
                          kThreadBegin = 0xF2F9DAA8, kThreadBeginChild = 0xAE497F1A,
                          kThreadEnd = 0x4EF903F3, kThreadIsExist = 0x9FB53FBE,
                          kThreadSetRestart = 0x461EA516, kWait = 0xCF35F0E3,
                          kTimerSync = 0xFF75CD29, kDrawWait = 0x4662E95D, kWaitInput = 0x008ACBC0,
                          kExit = 0x3704C919, kDoEvent = 0x76EE6C90, kDoEventSingle = 0x29F1AC40,
                          kEventHook = 0x078A756E, kIsSkip = 0xA62AA5EB, kSetSkipMode = 0x4B306C5C,
                          kSetNormalMode = 0x818A4B92, kSkipLock = 0x81CE0485,
                          kGetSkipFlags = 0x3C84073C, kSetSkipFlags = 0xBC42CA9A,
                          kSpriteCreate = 0xEF4581DC;
}  // namespace key

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The debug log of the running test: one file per test, since ctest runs
  // the tests of this binary as parallel processes in one folder.
  static const char* DebugLogName();

  // Loads the image as object `name` and returns it (fails the test when
  // refused).
  ScriptObject* Load(const Obj& obj, const char* name = "test");
  // Runs the object's entry on the main thread until the run loop ends.
  int Run(const Obj& obj, const char* name = "test");
  int RunLoaded(ScriptObject* o);
  int32_t G(const char* name);  // integer payload of a global (fails when absent)
  float GF(const char* name);
  std::string GS(const char* name);
  bool HasG(const char* name);

 public:
  // Reports seen since SetUp (the full trail texts).
  std::vector<std::string> reports;
  bool ReportedContaining(const std::string& part) const;
};

}  // namespace vk::test
