// Control records: parameter reading (short records, bad digits), their
// effects, their log entries and the control instruction's record building.
#include <climits>
#include <cstring>
#include <random>

#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/text/console.h"
#include "engine/text/console_events.h"
#include "engine/text/message_log.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

// Adds no state of its own. TextTest::SetUp resets the console, the log and the hooks, but the
// file-level counters below are not covered by that.
class RecordsTest : public TextTest {};

// The log is filled from its end, and an entry closes with its own total size in two bytes, low
// byte first. "\N" therefore takes 5 bytes: two characters, a zero and the two size bytes. A size
// under 3 cannot hold an entry, so it reads as an empty log. The text is returned up to its first
// zero byte.
std::string NewestEntry() {
  const uint8_t* log = vk::MessageLog();
  const int32_t size = log[vk::kLogSize - 2] | (log[vk::kLogSize - 1] << 8);
  if (size < 3) return "";
  return std::string(reinterpret_cast<const char*>(log + vk::kLogSize - size));
}

// A parameter takes ten characters, "0x" and eight digits, so parameter k starts at offset 1 + 10
// * k. One that does not fit whole reads as 0, as does an index past the end or below zero. Digits
// are taken in pairs: "zz112233" loses just its first byte and gives 0x00112233. One literal is
// split in two because "\x80" would otherwise swallow the digits after it.
TEST_F(RecordsTest, ParametersAreReadOnlyWhereTheRecordHasThem) {
  struct Case {
    const char* record;
    int k;
    int32_t value;
  } cases[] = {
      {"c0x00ff00000xffffffff", 0, 0x00FF0000},
      {"c0x00ff00000xffffffff", 1, -1},
      {"c0x00FF0000", 0, 0x00FF0000},  // both cases of digits
      {"c0x00ff", 0, 0},               // cut short
      {"c0x00ff00000xfff", 1, 0},
      {"c0xzz112233", 0, 0x00112233},  // a byte outside the table counts 0
      {"c0x\xff\x80"
       "112233",
       0, 0x00112233},
      {"c", 0, 0},
      {"c0x00000001", 5, 0},
      {"c0x00000001", -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vk::RecordParam(c.record, std::strlen(c.record), c.k), c.value)
        << c.record << " k=" << c.k;
}

TEST_F(RecordsTest, ColourRecordSetsBlueWithoutEffect) {
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  vk::ExecuteRecord("c0x00ff00000xffffffff", 21, false);
  // Bits 16 to 23 hold blue, so 0x00FF0000 is pure blue. The second parameter is read as signed,
  // which turns 0xffffffff into -1.
  EXPECT_EQ(vk::TheConsole().rec.colour, 0x00FF0000u);
  EXPECT_EQ(vk::TheConsole().rec.shadow, -1);
  EXPECT_EQ(NewestEntry(), "\\c0x00ff00000xffffffff");
}

TEST_F(RecordsTest, FontRecordBoundsTheFaceAndDerivesDefaults) {
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  std::string record = "f0x000000180xffffffff0xffffffff0xffffffff";
  record += Sj("ＭＳ 明朝");
  // Whatever follows the four parameters is the face name, so this padding lands in the face and
  // must be cut to fit the field.
  record += std::string(100, 'x');  // far longer than the face field
  vk::ExecuteRecord(record.data(), record.size(), false);
  // A reference to the live settings, so the checks after the second record see that record's
  // effect as well.
  const vk::TextSettings& r = vk::TheConsole().rec;
  // 0x18 is 24. The other three parameters are -1, which asks for defaults: the width comes out as
  // half the size, 12, and the pitch as five quarters of it, 30.
  EXPECT_EQ(r.size, 24);
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(r.pitch, 30);
  EXPECT_EQ(r.style, 0);
  EXPECT_EQ(r.thicken, 1);
  // Strictly less than the array size, which leaves room for the terminating zero.
  EXPECT_LT(std::strlen(r.face), sizeof r.face);
  // An empty face keeps the face; a short record reads zeros.
  vk::ExecuteRecord("f0x00000010", 11, false);
  EXPECT_EQ(r.size, 16);
  EXPECT_EQ(r.thicken, 1);
}

TEST_F(RecordsTest, CaretRecordsAndRestorePoint) {
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  vk::ExecuteRecord("l0x000000200x00000030", 21, false);
  // "l" places the caret and also sets the point that "r" returns to: 0x20 is 32 and 0x30 is 48.
  EXPECT_EQ(vk::TheConsole().rec.x, 32);
  EXPECT_EQ(vk::TheConsole().rec.y, 48);
  vk::ExecuteRecord("o0x000000050xffffffff", 21, false);
  // "o" adds signed offsets, 32 + 5 and 48 - 1, and leaves the restore point alone. That is why
  // "r" then gives 32 and 48 again.
  EXPECT_EQ(vk::TheConsole().rec.x, 37);
  EXPECT_EQ(vk::TheConsole().rec.y, 47);
  vk::ExecuteRecord("r", 1, false);
  EXPECT_EQ(vk::TheConsole().rec.x, 32);
  EXPECT_EQ(vk::TheConsole().rec.y, 48);
}

TEST_F(RecordsTest, SkipTopNewlineIgnoresOneNewlineAtTheTopLeft) {
  ConsolePage(64, 64, 0, 4, 4, 60, 60);
  // The flag is good for one newline. The first "n" uses it up and leaves the caret at y = 4, so
  // the second "n" moves although the caret still stands at the top left: 4 plus the pitch of 25
  // is 29.
  vk::TheConsole().skip_top_newline = true;
  vk::ExecuteRecord("n", 1, false);
  vk::FlushConsoleEvents();
  EXPECT_EQ(vk::TheConsole().rec.y, 4);
  EXPECT_EQ(CountEvents(vk::kEventNewline), 0);
  vk::ExecuteRecord("n", 1, false);
  vk::FlushConsoleEvents();
  EXPECT_EQ(vk::TheConsole().rec.y, 29);
  EXPECT_EQ(CountEvents(vk::kEventNewline), 1);
}

// The hook receives nothing that leads back to the test, so its results go into globals. They
// outlive a test, hence the reset of the counter before use.
uint32_t g_sleep_until = 0;
int g_sleeps = 0;
void RecordSleep(vk::ScriptThread*, uint32_t until) {
  g_sleep_until = until;
  ++g_sleeps;
}

TEST_F(RecordsTest, TimedWaitUnlessSkipWasSet) {
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  vk::ConsoleHooks hooks{};
  hooks.sleepUntil = RecordSleep;
  vk::SetConsoleHooks(hooks);
  g_sleeps = 0;
  vk::ExecuteRecord("t0x000001f4", 11, false);
  EXPECT_EQ(g_sleeps, 1);
  // 0x1f4 is 500. The hook is given an absolute time, not a duration, and the exact comparison
  // relies on the virtual clock chosen in SetUp.
  EXPECT_EQ(g_sleep_until, vk::EngineClock() + 500);
  // From here timed waits are passed over without calling the hook, so the count stays at 1 until
  // "w" clears the skip.
  vk::ExecuteRecord("z", 1, false);
  vk::ExecuteRecord("t0x000001f4", 11, false);
  EXPECT_EQ(g_sleeps, 1);
  vk::ExecuteRecord("w", 1, false);  // a window clear ends the skip
  vk::ExecuteRecord("t0x000001f4", 11, false);
  EXPECT_EQ(g_sleeps, 2);
}

TEST_F(RecordsTest, InlineGraphicDropsUnsetValues) {
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  vk::ExecuteRecord("g0x000000010x000000020x000000030x000000040xffffff9d0x00000006", 61, false);
  vk::FlushConsoleEvents();
  ASSERT_EQ(CountEvents(vk::kEventInlineGraphic), 1);
  // 0xffffff9d is -99, the mark for an unset value. It is left out rather than passed on, so the
  // values after it move up one place: six parameters give five values.
  EXPECT_EQ(events.back().values, (std::vector<int32_t>{1, 2, 3, 4, 6}));
}

TEST_F(RecordsTest, ControlInstructionBuildsRecordsFromTheStack) {
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  vk::ScriptThread* t = vk::MainThread();
  ASSERT_NE(t, nullptr);
  // The first parameter of a record is taken from the top of the stack, so values are pushed in
  // reverse order.
  vk::PushOnThread(t, vk::MakeInt(-1));          // shadow
  vk::PushOnThread(t, vk::MakeInt(0x00FF0000));  // colour, on top
  const uint8_t c = 'c';
  vk::ConsoleControl(t, &c, 1);
  EXPECT_EQ(NewestEntry(), "\\c0x00ff00000xffffffff");
  EXPECT_EQ(vk::TheConsole().rec.colour, 0x00FF0000u);
  // "n" inside a quote is written as "N".
  vk::TheConsole().in_quote = true;
  // Both letters come from the same instruction; the quote state alone decides which one is
  // written to the log.
  const uint8_t n = 'n';
  vk::ConsoleControl(t, &n, 1);
  EXPECT_EQ(NewestEntry(), "\\N");
  // "d" appends a value to the pending text.
  vk::PushOnThread(t, vk::MakeInt(-42));
  // The value is written as signed decimal text, unlike the hexadecimal parameters of the records
  // above.
  const uint8_t d = 'd';
  vk::ConsoleControl(t, &d, 1);
  EXPECT_EQ(vk::TheConsole().pending, "-42");
  // Missing values read as 0 and never underflow the frame.
  vk::ConsoleControl(t, &c, 1);
  // The earlier calls have used up the pushed values, so both parameters of this "c" are missing.
  EXPECT_EQ(NewestEntry(), "\\c0x000000000x00000000");
}

TEST_F(RecordsTest, VoiceRecordPlaysOnItsChannelOnce) {
  // Static, because a lambda without captures can still reach them from inside the hook.
  static int channel = -1;
  static std::string name;
  static bool male = false;
  vk::ConsoleHooks hooks{};
  hooks.playVoice = [](int ch, const char* n, bool, bool m) {
    channel = ch;
    name = n;
    male = m;
  };
  vk::SetConsoleHooks(hooks);
  ConsolePage(64, 32, 0, 0, 0, 64, 32);
  // Applies to the next voice only: the first "v" reports male and clears it, so the second
  // reports false.
  vk::TheConsole().voice_male_next = true;
  vk::ExecuteRecord("v3voice_001", 11, false);
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(name, "voice_001");
  EXPECT_TRUE(male);
  // The hook must be handed an empty string here, not a null pointer, since it assigns the name to
  // a std::string.
  vk::ExecuteRecord("v", 1, false);  // short: channel 0, no name
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(name, "");
  EXPECT_FALSE(male);
}

}  // namespace
}  // namespace vktest

namespace vktest {
namespace {

TEST_F(RecordsTest, RandomRecordsAndTextNeverBreakTheConsole) {
  // The fixed seed lets a failing round be repeated with the same build.
  std::mt19937 random(11);
  const char letters[] = "cflorgstnNpvwzqd\\";
  // Extreme fonts first: sizes and widths at both ends of the range.
  const char* fonts[] = {
      "f0x7fffffff0x7fffffff0x7fffffff0x7fffffff", "f0x800000000x800000000x800000000x80000000",
      "f0x000000000x000000000x000000000x00000001", "f0x00000fff0x000000010xffffffff0xffffffff"};
  for (const char* font : fonts) {
    ConsolePage(120, 80, 0, 0, 0, 120, 80);
    vk::ExecuteRecord(font, std::strlen(font), false);
    EXPECT_LT(Show(Sj("あいうえおAB")), 1000) << font;
  }
  for (int round = 0; round < 300; ++round) {
    // Each round creates another page. None is released before TearDown, so all of them exist
    // together by the end.
    ConsolePage(120, 80, 0, random() % 40, random() % 40, random() % 100, random() % 80);
    if (round % 10 == 0) {  // areas and carets at the ends of the integer range
      // Sums such as caret plus pitch or area origin plus width leave the 32-bit range with these
      // values, which random small numbers would not reach.
      const int32_t ends[] = {INT32_MIN, INT32_MAX, -1, 0, 1 << 30};
      vk::TextSettings& r = vk::TheConsole().rec;
      r.area_x = ends[random() % 5];
      r.area_y = ends[random() % 5];
      r.area_w = ends[random() % 5];
      r.area_h = ends[random() % 5];
      r.x = ends[random() % 5];
      r.y = ends[random() % 5];
      r.pitch = ends[random() % 5];
    }
    // The record starts with a letter from the list, the -1 keeping out the terminating zero. The
    // bytes after it are arbitrary and may include zeros, so the length has to be passed along.
    std::string record(1, letters[random() % (sizeof letters - 1)]);
    const size_t length = random() % 70;
    for (size_t i = 0; i < length; ++i) record += static_cast<char>(random() % 256);
    vk::ExecuteRecord(record.data(), record.size(), false);
    std::string text;
    const size_t text_length = random() % 40;
    // Bytes from 0x80 up include many lead bytes of double-byte characters, so pairs may be
    // invalid and the text may end in half a character.
    for (size_t i = 0; i < text_length; ++i) text += static_cast<char>(0x80 + random() % 128);
    EXPECT_LT(Show(text), 1000) << round;
    vk::FlushConsoleEvents();
  }
}

}  // namespace
}  // namespace vktest
