// The text built-ins as scripts call them through the dispatcher.
#include <cstring>

#include "engine/graphics/compositor.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/text/console.h"
#include "engine/text/message_log.h"
#include "engine/text/text_builtins.h"
#include "engine/text/text_settings.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

// Gives the main script thread a front buffer, which the built-ins under test fall back to when a
// page handle is unknown. Call goes through the dispatcher, so argument order and stack balance
// are tested along with the result.
class BuiltinsTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    RegisterTextBuiltinsOnce();
    front_ = vk::CreatePage(320, 240, 24, false);
    vk::SetFrontBuffer(front_);
  }
  // The thread's text stack and the front buffer pointer are cleared before the base fixture tears
  // down, so neither reaches the next test.
  void TearDown() override {
    vk::ReleaseTextStack(vk::MainThread());
    vk::SetFrontBuffer(nullptr);
    TextTest::TearDown();
  }
  // Calls a built-in with its arguments in script order; returns the result.
  vk::Value Call(uint32_t key, std::vector<vk::Value> args) {
    vk::ScriptThread* t = vk::MainThread();
    // Pushed last to first, which leaves the first argument on top. Counting from size down to 1
    // also keeps the unsigned index from wrapping when there are no arguments.
    for (size_t i = args.size(); i > 0; --i) vk::PushOnThread(t, args[i - 1]);
    vk::DispatchBuiltin(t, key, static_cast<uint16_t>(args.size()), false, 0);
    vk::Value result{};
    vk::PopFromThread(t, &result);
    return result;
  }
  // The integer is read before the value is released. Tests that need a string result use Call and
  // release it themselves.
  int32_t CallInt(uint32_t key, std::vector<vk::Value> args) {
    vk::Value v = Call(key, std::move(args));
    const int32_t n = vk::ValueAsInt(v);
    vk::ReleaseValue(v);
    return n;
  }
  static vk::Value S(const std::string& text) {
    return vk::MakeString(vk::NewStringText(text.c_str()));
  }
  static vk::Value I(int32_t n) { return vk::MakeInt(n); }
  vk::Page* front_ = nullptr;
};

constexpr uint32_t kFontoutFont = 0xE186D19A, kFontoutLocate = 0x57F6310D, kFontout = 0x35A89417,
                   kConsoleFont = 0x06B3C8AC, kConsoleSet = 0x403960F8, kConsoleCls = 0xB5A1E3C9,
                   kConsolePrev = 0x6621F84D, kConsoleNextAll = 0x6E080825,
                   kVoiceLogName = 0x25D92502, kVoiceLogTop = 0x507F22C6, kConsoleText = 0x05EA6E4D,
                   kCaretX = 0x5131E234;

TEST_F(BuiltinsTest, FontoutFontWithOnlyAName) {
  CallInt(kFontoutFont, {S(Sj("ＭＳ 明朝"))});
  const vk::TextSettings* s = vk::CurrentTextSettings(vk::MainThread());
  // With no numbers given, the defaults apply: size 20, a width of half that, and a pitch of 25.
  EXPECT_EQ(s->size, 20);
  EXPECT_EQ(s->width, 10);
  EXPECT_EQ(s->pitch, 25);
  EXPECT_EQ(s->thicken, 1);
  EXPECT_EQ(s->page, front_->handle);
}

TEST_F(BuiltinsTest, FontoutDrawsAdvancesAndReportsMissingPages) {
  vk::Page* page = vk::CreatePage(100, 40, 24, false);
  CallInt(kFontoutLocate, {I(static_cast<int32_t>(page->handle)), I(5), I(6)});
  EXPECT_EQ(CallInt(kFontout, {S("AB")}), 0);
  const vk::TextSettings* s = vk::CurrentTextSettings(vk::MainThread());
  // Each half-width letter advances by the default width of 10, so x moves from 5 to 25.
  EXPECT_EQ(s->x, 5 + 2 * 10);
  // The text starts at (5, 6), so the page's corner must stay untouched.
  EXPECT_EQ(PixelAt(page, 0, 0), 0u);
  // A page that is gone: the locate falls back to the front buffer.
  CallInt(kFontoutLocate, {I(99999), I(0), I(0)});
  EXPECT_EQ(s->page, front_->handle);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().find("fontout_locate: "), std::string::npos);
}

TEST_F(BuiltinsTest, ConsoleSetAndFontLogTheirRecords) {
  CallInt(kConsoleSet, {I(77777), I(10), I(20), I(200), I(100)});
  EXPECT_EQ(vk::TheConsole().rec.page, front_->handle);  // reported, front buffer used
  EXPECT_EQ(CallInt(kCaretX, {}), 0);
  CallInt(kConsoleFont, {S(Sj("ＭＳ ゴシック")), I(24)});
  // Width and pitch follow from the size alone: 24 / 2 = 12 and 24 * 5 / 4 = 30.
  EXPECT_EQ(vk::TheConsole().rec.size, 24);
  EXPECT_EQ(vk::TheConsole().rec.width, 12);
  EXPECT_EQ(vk::TheConsole().rec.pitch, 30);
  const char* content = nullptr;
  int32_t length = 0;
  const int32_t newest = vk::LogPagePrev(-1, false);
  ASSERT_TRUE(vk::LogEntryAt(newest, &content, &length));
  // The entry is read by pointer and length, so just its first two characters, a backslash and an
  // f, are compared.
  EXPECT_EQ(std::string(content, 2), "\\f");
}

TEST_F(BuiltinsTest, ClearLeavesOneResultAndRaisesItsEvent) {
  CallInt(kConsoleSet, {I(static_cast<int32_t>(front_->handle)), I(0), I(0), I(320), I(240)});
  vk::ScriptThread* t = vk::MainThread();
  const uint32_t before = vk::CurrentFrame(t).top;
  EXPECT_EQ(CallInt(kConsoleCls, {I(1), I(2)}), 0);
  // CallInt pushes two arguments and pops one value. The top is back where it was only if the
  // built-in consumed both arguments and left exactly one result.
  EXPECT_EQ(vk::CurrentFrame(t).top, before);
  EXPECT_EQ(CountEvents(vk::kEventConsoleCls), 1);
  vk::ConsoleAppendText("Hi", 2);
  // ConsoleShow works in steps and returns false until the pending text is done.
  while (!vk::ConsoleShow()) {
  }
  vk::Value text = Call(kConsoleText, {});
  EXPECT_STREQ(vk::StringText(text.payload), "Hi");
  vk::ReleaseValue(text);
}

TEST_F(BuiltinsTest, LogAndVoiceQueriesCheckTheirArguments) {
  // A position that is not in the log comes back unchanged, whether too large or negative.
  EXPECT_EQ(CallInt(kConsolePrev, {I(40001)}), 40001);
  EXPECT_EQ(CallInt(kConsoleNextAll, {I(-7)}), -7);
  // Below the range, at its start with no voice logged, and beyond it. The last one, multiplied by
  // 4 in 32 bits, would wrap to 0.
  const int32_t indexes[] = {-1, 0, 20, 1 << 30};
  for (int32_t i : indexes) {
    vk::Value name = Call(kVoiceLogName, {I(i)});
    EXPECT_STREQ(vk::StringText(name.payload), "");
    vk::ReleaseValue(name);
    EXPECT_EQ(CallInt(kVoiceLogTop, {I(i)}), 0);
  }
}

}  // namespace
}  // namespace vktest
