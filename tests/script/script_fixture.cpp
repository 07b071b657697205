/*
 * Assembles small compiled objects in memory and runs them through the script engine on a headless
 * platform. The builder calls append to one code buffer, so their order is the instruction order,
 * and Image() turns the result into the bytes the loader takes. Load hands these over, RunLoaded
 * starts the entry on the main thread and drives the run loop, and the G functions then read the
 * results from the global table by hashed name. Error reports reach the running test through
 * gActive, which is set in SetUp and cleared in TearDown.
 */
#include "tests/script/script_fixture.h"

#include <cctype>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "common/scramble_key.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "platform/platform.h"

namespace vk::test {

Obj& Obj::u8(uint8_t v) {
  code.push_back(v);
  return *this;
}
// Low byte first: 0x0ABC is stored as BC 0A.
Obj& Obj::u16(uint16_t v) {
  code.push_back(static_cast<uint8_t>(v));
  code.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}
Obj& Obj::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}
Obj& Obj::pushF(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return op(op::kPushFloat).u32(bits);
}
// The length includes the terminating zero, so "abc" is written as length 4 and four bytes.
Obj& Obj::pushS(const char* text) {
  size_t n = strlen(text) + 1;
  op(op::kPushString).u16(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) code.push_back(static_cast<uint8_t>(text[i]));
  return *this;
}
// Every reference takes 10 bytes: opcode, flags, a 32-bit name hash and a slot. A local is found
// by its slot alone, so its hash is written as 0.
Obj& Obj::var(uint16_t opcode, uint32_t scope, uint32_t type, const char* name, int16_t slot,
              uint32_t inc, uint32_t unary, uint32_t subscripts) {
  op(opcode).u16(MakeVarFlags(scope, type, inc, unary, subscripts));
  u32(scope == kScopeLocal ? 0 : NameHash(name));
  return u16(static_cast<uint16_t>(slot));
}
// The label may be defined later, so a zero holds the place and the operand's position, behind the
// opcode, is remembered for Image().
Obj& Obj::jump(uint16_t opcode, const std::string& target) {
  op(opcode);
  fixups.emplace_back(code.size(), target);
  return u32(0);
}
// Emits no bytes. Using a name again moves the label for all jumps to it, since they are resolved
// only in Image().
Obj& Obj::label(const std::string& name) {
  labels[name] = static_cast<uint32_t>(code.size());
  return *this;
}
Obj& Obj::func(const char* name) {
  functions.emplace_back(NameHash(name), static_cast<uint32_t>(code.size()));
  return *this;
}
Obj& Obj::call(const char* name, int16_t argc, bool discard) {
  op(discard ? op::kCallDiscard : op::kCall).u32(NameHash(name)).u32(0);
  return u16(static_cast<uint16_t>(argc));
}
Obj& Obj::bcall(uint32_t k, uint16_t argc, bool discard) {
  return op(discard ? op::kBuiltinDiscard : op::kBuiltin).u32(k).u16(argc);
}
Obj& Obj::types(uint16_t opcode, std::vector<uint8_t> t) {
  op(opcode).u16(static_cast<uint16_t>(t.size()));
  for (uint8_t b : t) u8(b);
  return *this;
}

// Works on a copy of the code, so the builder stays unchanged and can be extended or built again.
// A jump to an undefined label throws from labels.at().
std::vector<uint8_t> Obj::Image() const {
  std::vector<uint8_t> c = code;
  for (const auto& [pos, name] : fixups) {
    // Offsets count from the end of the 4 byte operand: an operand at 2 and a label at 20 give 20
    // - 6 = 14. Backward jumps come out negative.
    int32_t rel = static_cast<int32_t>(labels.at(name)) - static_cast<int32_t>(pos + 4);
    WriteU32(&c[pos], static_cast<uint32_t>(rel));
  }
  // Must follow the fixups, which write plain bytes. The header and function table are not
  // scrambled.
  if (scrambled) ScrambleBlock(c.data(), c.size(), 0);
  // 28 header bytes, 8 for each function and 4 for the code size, which is written last, just
  // before the code.
  std::vector<uint8_t> out(32 + functions.size() * 8);
  std::memcpy(out.data(), scrambled ? kObjectMagicScrambled : kObjectMagicPlain, 16);
  WriteU32(&out[16], static_cast<uint32_t>(entry));
  WriteU32(&out[20], readMarks);
  WriteU32(&out[24], static_cast<uint32_t>(functions.size()));
  for (size_t i = 0; i < functions.size(); ++i) {
    WriteU32(&out[28 + i * 8], functions[i].first);
    WriteU32(&out[32 + i * 8], functions[i].second);
  }
  WriteU32(&out[28 + functions.size() * 8], static_cast<uint32_t>(c.size()));
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

namespace {
// The observer is a plain function without a context argument, so the running test is reached
// through this pointer.
ScriptTest* gActive = nullptr;
void Observe(const char* text) {
  if (gActive) gActive->reports.emplace_back(text);
}
}  // namespace

void ScriptTest::SetUp() {
  // The platform and the built-ins are set up once per process; the settings below are renewed for
  // each test because tests change them.
  static bool initialised = false;
  if (!initialised) {
    plat::RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    control.answers = "retry*";  // every report goes on
    plat::init(control);
    RegisterScriptBuiltins();
    initialised = true;
  }
  gActive = this;
  SetReportObserver(Observe);
  SetRunMode(RunMode::Development);
  SetDebugLogPath(DebugLogName());
  SetFatalErrorsEndThread(true);
  SetRunLoopHooks(RunLoopHooks{});
  ResetRunState();
  EternalTable().count = 0;
}

// The text lives in a static string, so the pointer is valid until the next call. The suffix is
// added after the replacement so that its dot survives.
const char* ScriptTest::DebugLogName() {
  static std::string name;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  name = "script_test_";
  if (info) name += std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  name += ".log";
  return name.c_str();
}

// gActive is cleared last, so a report made during shutdown still goes to this test.
void ScriptTest::TearDown() {
  ShutdownScript();
  ResetRunState();
  gActive = nullptr;
}

ScriptObject* ScriptTest::Load(const Obj& obj, const char* name) {
  std::vector<uint8_t> image = obj.Image();
  ScriptObject* o = LoadObjectFromMemory(name, image.data(), image.size());
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The caller gets the null, and RunLoaded turns it into -1 without starting a thread.
  EXPECT_NE(o, nullptr) << "object refused";
  return o;
}

int ScriptTest::RunLoaded(ScriptObject* o) {
  if (!o) return -1;
  StartThreadAt(MainThread(), ObjectEntry(o));
  return RunLoop(nullptr);
}

int ScriptTest::Run(const Obj& obj, const char* name) {
  return RunLoaded(Load(obj, name));
}

static Value* Global(const char* name) {
  return FindInTable(GlobalTable(), NameHash(name));
}

bool ScriptTest::HasG(const char* name) {
  return Global(name) != nullptr;
}

int32_t ScriptTest::G(const char* name) {
  Value* v = Global(name);
  EXPECT_NE(v, nullptr) << name;
  // A missing global has already failed the test; INT32_MIN only lets it carry on without reading
  // through null.
  return v ? static_cast<int32_t>(v->payload) : INT32_MIN;
}

float ScriptTest::GF(const char* name) {
  Value* v = Global(name);
  EXPECT_NE(v, nullptr) << name;
  EXPECT_EQ(v ? v->type : -1, kTypeFloat) << name;
  // The payload holds the raw bits of the float, so they are reinterpreted, not converted.
  return v ? FloatBits(v->payload) : -1.0f;
}

std::string ScriptTest::GS(const char* name) {
  Value* v = Global(name);
  EXPECT_NE(v, nullptr) << name;
  EXPECT_EQ(v ? v->type : -1, kTypeString) << name;
  return v ? StringText(v->payload) : "";
}

bool ScriptTest::ReportedContaining(const std::string& part) const {
  for (const std::string& r : reports) {
    if (r.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vk::test
