// The message log: page walks in both modes, paging through more than the
// buffer holds, positions and contents that cannot be trusted, the hold,
// trimming, and replay with control records and voice log entries.
#include <cstring>
#include <random>

#include "engine/text/console.h"
#include "engine/text/message_log.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

class LogTest : public TextTest {
 protected:
  void Text(const std::string& t) { vk::LogAppend(t.data(), t.size(), false, false); }
  void Rec(const std::string& r) {
    const std::string e = "\\" + r;
    vk::LogAppend(e.data(), e.size(), true, false);
  }
  // Entry start positions, oldest first.
  std::vector<int32_t> Entries() {
    std::vector<int32_t> starts;
    int32_t p = vk::kLogSize;
    const uint8_t* log = vk::MessageLog();
    while (p >= 3) {
      const int32_t size = log[p - 2] | (log[p - 1] << 8);
      if (size < 3 || size > p) break;
      p -= size;
      starts.insert(starts.begin(), p);
    }
    return starts;
  }
  int Replay(int32_t pos, bool voice_skip) {
    int turns = 0;
    while (!vk::ReplayStep(pos, voice_skip) && turns < 10000) ++turns;
    return turns;
  }
};

TEST_F(LogTest, FineAndCoarsePagesBeforeTheEnd) {
  Text("one");
  Rec("p");
  Rec("n");
  Text("two");
  Rec("w");
  const auto e = Entries();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(vk::LogPagePrev(-1, true), e[2]);   // the "\n" after "\p"
  EXPECT_EQ(vk::LogPagePrev(-1, false), e[0]);  // the first entry of the log
  EXPECT_EQ(vk::LogPageNext(e[0], true), e[2]);
}

TEST_F(LogTest, PageCountsAndNavigation) {
  Rec("w");
  Text("one");
  Rec("p");
  Rec("n");
  Text("two");
  Rec("p");
  Rec("w");
  Rec("l0x000000000x00000000");
  Text("three");
  Rec("p");
  const auto e = Entries();
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(vk::LogPageCount(false), 2);
  EXPECT_EQ(vk::LogPageCount(true), 3);  // coarse first, then fine
  EXPECT_EQ(vk::LogPageBack(1, false), e[6]);
  EXPECT_EQ(vk::LogPageBack(2, true), e[3]);
  EXPECT_EQ(vk::LogPageNext(e[0], false), e[6]);
  EXPECT_EQ(vk::LogPageNext(e[0], true), e[3]);
  EXPECT_EQ(vk::LogPageNext(e[3], true), e[6]);
}

TEST_F(LogTest, PagingBackAndForthThroughMoreThanTheLogHolds) {
  // 300 pages of about 200 bytes: the oldest fall off the front.
  for (int page = 0; page < 300; ++page) {
    Rec("w");
    Text("page " + std::to_string(page) + " " + std::string(180, 'a' + page % 26));
    Rec("p");
  }
  const int32_t count = vk::LogPageCount(false);
  EXPECT_GT(count, 150);
  EXPECT_LT(count, 220);
  std::vector<int32_t> back;
  int32_t pos = -1;
  for (int i = 0; i < 400; ++i) {
    const int32_t prev = vk::LogPagePrev(pos, false);
    if (prev == pos) break;
    const char* content = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(vk::LogEntryAt(prev, &content, &length)) << prev;
    back.push_back(prev);
    pos = prev;
  }
  EXPECT_EQ(static_cast<int32_t>(back.size()), count);
  EXPECT_EQ(vk::LogPageBack(1, false), back[0]);
  EXPECT_EQ(vk::LogPageBack(3, false), back[2]);
  // Forward again from the oldest page start visits the same starts.
  pos = back.back();
  for (size_t i = back.size() - 1; i > 0; --i) {
    const int32_t next = vk::LogPageNext(pos, false);
    EXPECT_EQ(next, back[i - 1]);
    pos = next;
  }
  EXPECT_EQ(vk::LogPageNext(back[0], false), back[0]);  // the last page has no next
}

TEST_F(LogTest, PositionsOutsideTheLogAreAnsweredUnchanged) {
  Rec("w");
  Text("abc");
  const int32_t positions[] = {-2, -100000, 40001, 1 << 30};
  for (int32_t p : positions) {
    EXPECT_EQ(vk::LogPagePrev(p, true), p);
    EXPECT_EQ(vk::LogPageNext(p, false), p);
  }
  // Inside the log but not at an entry start.
  EXPECT_EQ(vk::LogPageNext(39999, true), 39999);
}

TEST_F(LogTest, DamagedLogsNeverWalkOutside) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    uint8_t* log = vk::MessageLog();
    for (int32_t i = 0; i < vk::kLogSize; ++i) log[i] = static_cast<uint8_t>(random() % 8);
    if (round % 2) std::memcpy(log + vk::kLogSize - 5, "\\w\0\x05\0", 5);
    int32_t pos = -1;
    for (int i = 0; i < 50; ++i) {
      pos = vk::LogPagePrev(pos, round % 3 == 0);
      ASSERT_GE(pos, -1);
      ASSERT_LE(pos, vk::kLogSize);
      const int32_t next = vk::LogPageNext(pos, true);
      ASSERT_GE(next, -1);
      ASSERT_LE(next, vk::kLogSize);
    }
    vk::LogPageCount(true);
    vk::LogTrim();
    EXPECT_LE(Replay(round * 97, false), 10000);
  }
}

TEST_F(LogTest, HugeEntriesPushTheRestOutOrAreCut) {
  Rec("w");
  Text("before");
  Text(std::string(38000, 'x'));
  EXPECT_EQ(Entries().size(), 3u);
  // A text longer than the log is cut at a character boundary.
  std::string long_text = "ab";
  for (int i = 0; i < 21000; ++i) long_text += Sj("あ");
  Text(long_text);
  const auto e = Entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], 1);  // 39997 content bytes would split the last character
  const char* content = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(vk::LogEntryAt(e[0], &content, &length));
  EXPECT_EQ(length, 39996);
  // A record that long is not logged at all.
  const std::string record(50000, 'l');
  vk::LogAppend(record.data(), record.size(), true, false);
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(LogTest, HoldKeepsTheLogWhileTextIsDrawn) {
  ConsolePage(200, 100, 0, 0, 0, 200, 100);
  vk::LogHold() = 1;
  Show("held");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(CountEvents(vk::kEventLineDrawn), 1);
  vk::LogHold() = 0;
  Show("kept");
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(LogTest, TrimDropsEverythingAfterTheLastPageEnd) {
  Text("one");
  Rec("p");
  Text("two");
  Rec("n");
  vk::LogTrim();
  const auto e = Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(vk::MessageLog()[0], 0);
}

int g_played = 0;
void CountVoice(int, const char*, bool, bool) {
  ++g_played;
}

TEST_F(LogTest, ReplayRedrawsAPageWithItsRecordsAndNotesVoices) {
  Env("NAMEPOPUP 0\n");
  vk::Page* page = ConsolePage(300, 200, 0x000000, 10, 10, 280, 180);
  vk::ConsoleHooks hooks{};
  hooks.playVoice = CountVoice;
  vk::SetConsoleHooks(hooks);
  // The page as it was played.
  vk::ExecuteRecord("w", 1, false);
  vk::ExecuteRecord("c0x0000ff000xffffffff", 21, false);
  Show(Sj("最初の行"));
  vk::ExecuteRecord("n", 1, false);
  vk::ExecuteRecord("v1voice_a", 9, false);
  Show(Sj("「声のある行」"));
  vk::ExecuteRecord("p", 1, false);
  const int32_t caret_x = vk::TheConsole().rec.x, caret_y = vk::TheConsole().rec.y;
  ASSERT_EQ(g_played, 1);
  EXPECT_EQ(vk::VoiceLogCount(), 0);  // normal play notes no voices
  const std::vector<uint8_t> played(vk::PageRow(page, 0),
                                    vk::PageRow(page, 0) + page->stride * page->height);
  const auto before = Entries();
  // Wipe the page and replay the last page.
  std::memset(page->pixels, 0, static_cast<size_t>(page->stride) * page->height);
  vk::TheConsole().rec.x = vk::TheConsole().rec.y = 0;
  g_played = 0;
  Replay(-1, false);
  EXPECT_EQ(std::vector<uint8_t>(page->pixels, page->pixels + page->stride * page->height), played);
  EXPECT_EQ(vk::TheConsole().rec.x, caret_x);
  EXPECT_EQ(vk::TheConsole().rec.y, caret_y);
  EXPECT_EQ(vk::TheConsole().replaying, 0);
  EXPECT_EQ(g_played, 1);
  EXPECT_EQ(Entries(), before);  // replay logs nothing
  ASSERT_EQ(vk::VoiceLogCount(), 1);
  EXPECT_STREQ(vk::VoiceLogAt(0)->name, "voice_a");
  EXPECT_EQ(vk::VoiceLogAt(0)->top, 35);
  EXPECT_EQ(vk::VoiceLogAt(0)->height, 25);
  EXPECT_EQ(vk::VoiceLogAt(1), nullptr);
  EXPECT_EQ(vk::VoiceLogAt(-1), nullptr);
  // With voice skip the voice is noted but not played.
  g_played = 0;
  Replay(-1, true);
  EXPECT_EQ(g_played, 0);
  EXPECT_EQ(vk::VoiceLogCount(), 1);
}

}  // namespace
}  // namespace vktest
