// Line fitting and the show step: kinsoku, indentation after quotes, name
// pop-ups, page full and caret positions. Expected positions come from the
// measured advances, never from font pixels.
#include "engine/text/console.h"
#include "engine/text/message_log.h"
#include "engine/text/text_render.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

class LayoutTest : public TextTest {
 protected:
  // The LINE_DRAWN events so far: x, y, width of each.
  std::vector<std::vector<int32_t>> Lines() const {
    std::vector<std::vector<int32_t>> out;
    for (const SeenEvent& e : events)
      if (e.key == vk::kEventLineDrawn) out.push_back({e.values[1], e.values[2], e.values[3]});
    return out;
  }
};

TEST_F(LayoutTest, KinsokuKeepsLineStartAndEndCharactersApart) {
  Env("NAMEPOPUP 0\nSPACEINDENT 0\n");
  const int32_t a = 20;  // full-width advance at size 20 / width 10
  struct Case {
    const char* text;
    int32_t first_line_chars;
  } cases[] = {
      {"あいうえお。かき", 4},  // "。" may not begin a line: "お" goes down with it
      {"あいうえ「かきく", 4},  // "「" may not end a line
      {"あいうえおかきく", 5},  // nothing to move
      {"あいう「「かきく", 5},  // "「" after "「": nothing changes
  };
  for (const Case& c : cases) {
    events.clear();
    ConsolePage(200, 100, 0, 0, 0, 5 * a, 100);
    ASSERT_EQ(Adv("あ"), a);
    Show(Sj(c.text));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << c.text;
    EXPECT_EQ(lines[0][2], c.first_line_chars * a) << c.text;
    EXPECT_EQ(lines[1][1], 25) << c.text;
  }
}

TEST_F(LayoutTest, KinsokuTypeOneKeepsTheLastColumnFree) {
  Env("NAMEPOPUP 0\nKINSOKU_TYPE 1\n");
  ConsolePage(200, 100, 0, 0, 0, 100, 100);
  Show(Sj("あいうえおかきく"));
  EXPECT_EQ(Lines()[0][2], 80);
  events.clear();
  ConsolePage(200, 100, 0, 0, 0, 100, 100);
  Show(Sj("あいうえ。かき"));  // a character that may not begin a line takes the column
  EXPECT_EQ(Lines()[0][2], 100);
}

TEST_F(LayoutTest, NameIsRaisedAndContinuationLinesAreIndented) {
  ConsolePage(300, 200, 0, 10, 10, 100, 180);
  const int32_t quote = Adv("「");
  Show(Sj("太郎「あいうえおかきくけこ」"));
  ASSERT_EQ(CountEvents(vk::kEventSpeakerName), 1);
  for (const SeenEvent& e : events) {
    if (e.key == vk::kEventSpeakerName) {
      EXPECT_EQ(e.text, Sj("太郎"));
    }
  }
  const auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0][0], 10);              // drawn from its "「"
  EXPECT_EQ(lines[1][0], 10 + 1 + quote);  // INDENTOFFSET + the width of "「"
  // After "」" the indent is gone again.
  EXPECT_EQ(vk::TheConsole().rec.indent, 0);
  EXPECT_FALSE(vk::TheConsole().in_quote);
}

TEST_F(LayoutTest, WithoutNamePopUpsASpokenLineIsDrawnWhole) {
  Env("NAMEPOPUP 0\n");
  const std::string spoken = Sj("太郎「あいう」");
  ConsolePage(300, 200, 0, 10, 10, 280, 180);
  vk::ExecuteRecord("w", 1, false);
  Show(spoken);
  EXPECT_EQ(CountEvents(vk::kEventSpeakerName), 0);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][0], 10);  // from the name on, not from its "「"
  EXPECT_EQ(lines[0][2], vk::MeasureString(vk::TheConsole().rec, spoken.data(), spoken.size()));
  EXPECT_EQ(vk::TheConsole().message, spoken);
  EXPECT_FALSE(vk::TheConsole().in_quote);
}

TEST_F(LayoutTest, CaretAndMessageText) {
  ConsolePage(200, 100, 0, 10, 20, 180, 80);
  vk::ExecuteRecord("w", 1, false);
  Show("A|B");
  EXPECT_EQ(vk::TheConsole().message, "A B");
  EXPECT_EQ(vk::TheConsole().rec.x, 10 + 3 * Adv("A"));
  EXPECT_EQ(vk::TheConsole().rec.y, 20);
  Show(Sj("あ"));
  EXPECT_EQ(vk::TheConsole().rec.x, 10 + 3 * Adv("A") + Adv("あ"));
}

TEST_F(LayoutTest, PageFullClearsBeforeTheNextLine) {
  Env("NAMEPOPUP 0\n");
  ConsolePage(200, 100, 0, 0, 0, 100, 50);
  Show(Sj("あいうえおかきくけこさしすせそ"));
  std::vector<uint32_t> order;
  for (const SeenEvent& e : events)
    if (e.key == vk::kEventLineDrawn || e.key == vk::kEventConsoleCls) order.push_back(e.key);
  const std::vector<uint32_t> expected = {vk::kEventLineDrawn, vk::kEventLineDrawn,
                                          vk::kEventConsoleCls, vk::kEventLineDrawn};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(Lines()[2][1], 0);  // drawn at the top-left after the handlers
}

TEST_F(LayoutTest, FittingAlwaysMovesOn) {
  struct Case {
    const char* name;
    int32_t area_w, area_h;
  } cases[] = {
      {"no width", 0, 100},
      {"narrower than a character", 5, 100},
      {"lower than the font", 200, 10},
      {"nothing at all", 0, 0},
  };
  for (const Case& c : cases) {
    events.clear();
    ConsolePage(200, 100, 0, 0, 0, c.area_w, c.area_h);
    const int turns = Show(Sj("「「「「あ。。。"));
    EXPECT_LT(turns, 100) << c.name;
    int32_t drawn = 0;
    for (const auto& line : Lines()) drawn += line[2] > 0;
    EXPECT_GE(drawn, 1) << c.name;
    EXPECT_TRUE(vk::TheConsole().pending.empty()) << c.name;
  }
}

TEST_F(LayoutTest, TextWithoutAPageIsReportedAndDropped) {
  vk::TheConsole().on = 1;  // console never set: page 0
  const int turns = Show(Sj("あいう"));
  EXPECT_LT(turns, 3);
  EXPECT_FALSE(reports.empty());
  EXPECT_TRUE(vk::TheConsole().pending.empty());
}

TEST_F(LayoutTest, LongPendingTextGrows) {
  Env("NAMEPOPUP 0\n");
  ConsolePage(640, 480, 0, 0, 0, 640, 480);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += Sj("あ");  // 6000 bytes, one instruction's worth
  vk::ConsoleAppendText(text.data(), text.size());
  vk::ConsoleAppendText(text.data(), text.size());
  EXPECT_EQ(vk::TheConsole().pending.size(), 12000u);
  int turns = 0;
  while (!vk::ConsoleShow() && turns < 10000) ++turns;
  EXPECT_TRUE(vk::TheConsole().pending.empty());
}

TEST_F(LayoutTest, ConsoleSwitchesOnBeforeItsFirstText) {
  ConsolePage(200, 100, 0, 0, 0, 200, 100);
  vk::TheConsole().on = 0;
  vk::ConsoleAppendText("A", 1);
  EXPECT_FALSE(vk::ConsoleShow());
  EXPECT_EQ(CountEvents(vk::kEventConsoleOn), 1);
  EXPECT_EQ(CountEvents(vk::kEventLineDrawn), 0);
  while (!vk::ConsoleShow()) {
  }
  EXPECT_EQ(CountEvents(vk::kEventLineDrawn), 1);
}

}  // namespace
}  // namespace vktest
