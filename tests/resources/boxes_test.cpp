// The message-box family: clipboard copies, captions, hooks, formatting of
// texts that hold '%', and the fatal ends (Cancel, out of memory).
#include <cstdint>
#include <string>

#include "common/checked_alloc.h"
#include "common/message_boxes.h"
#include "common/registry_store.h"
#include "common/resource_lookup.h"
#include "platform/platform.h"
#include "tests/resources/res_fixture.h"

namespace {

using restest::ResFixture;

int g_beforeError = 0, g_modalDepth = 0, g_modalMax = 0;
void CountBeforeError() {
  ++g_beforeError;
}
void EnterModal() {
  g_modalMax = ++g_modalDepth > g_modalMax ? g_modalDepth : g_modalMax;
}
void LeaveModal() {
  --g_modalDepth;
}

class BoxesTest : public ResFixture {
 protected:
  void SetUp() override {
    ResFixture::SetUp();
    g_beforeError = g_modalDepth = g_modalMax = 0;
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(BoxesTest, ErrorAndWarningTextsGoToTheClipboardQuestionsDoNot) {
  Init("ok,ok,yes,no,ok");
  vk::SetBeforeErrorHook(CountBeforeError);
  vk::SetModalHooks(EnterModal, LeaveModal);
  vk::ErrorBox("error %d", 1);
  vk::WarningBox("warning %s", "two");
  EXPECT_EQ(vk::QuestionBox("question three"), 1);
  EXPECT_EQ(vk::QuestionBox("question four"), 0);
  EXPECT_EQ(vk::InfoBox("info five"), plat::IDOK);
  std::string t = Transcript();
  EXPECT_EQ(Count(t, "clipboard error 1"), 1) << t;
  EXPECT_EQ(Count(t, "clipboard warning two"), 1) << t;
  EXPECT_EQ(Count(t, "clipboard question"), 0) << t;
  EXPECT_EQ(Count(t, "clipboard info"), 0) << t;
  EXPECT_EQ(Count(t, "box "), 5) << t;
  EXPECT_EQ(g_beforeError, 1);  // error boxes only
  EXPECT_EQ(g_modalMax, 1);
  EXPECT_EQ(g_modalDepth, 0);
}

TEST_F(BoxesTest, CaptionIsTheDefaultUntilSetAndTextsAreNeverReparsed) {
  Init("ok*");
  vk::InfoBox("first");
  vk::SetDefaultBoxCaption("My Game");
  // A script text holding '%' is an argument, never a format.
  vk::InfoBox("%s", "100%n %s %d");
  std::string longText(3000, 'L');
  vk::InfoBox("%s|end", longText.c_str());
  std::string t = Transcript();
  EXPECT_NE(t.find("ＶＡＳＫＯＲ　スクリプトエンジン | first"), std::string::npos) << t;
  EXPECT_NE(t.find("My Game | 100%n %s %d"), std::string::npos) << t;
  EXPECT_NE(t.find(longText + "|end"), std::string::npos);  // not cut at 1024 bytes
}

TEST_F(BoxesTest, RetryReturnsAndCancelRunsTheHookThenEndsWithMinusOne) {
  Init("retry");
  vk::ErrorRetryBox("try %s", "again");
  EXPECT_NE(Transcript().find("clipboard try again"), std::string::npos);
  EXPECT_EXIT(
      {
        Init("cancel");
        vk::SetCancelHook([] { plat::transcript("hook", "cancel hook ran"); });
        vk::ErrorRetryBox("fatal");
      },
      restest::ExitedWithMinusOne, "");
  EXPECT_NE(Transcript().find("hook cancel hook ran"), std::string::npos) << Transcript();
}

// The shell's cancel hook writes the clean-exit marker.
void WriteCleanExitMarker() {
  vk::RegSetStringFlushed("VaskorBoxTest", "Local", "AbnormalTerminateFlg", "0");
}

TEST_F(BoxesTest, CancelInFfopenLeavesTheCleanExitMarkerAndEndsWithMinusOne) {
  vk::RegSetStringFlushed("VaskorBoxTest", "Local", "AbnormalTerminateFlg", "1");
  EXPECT_EXIT(
      {
        Init("cancel");
        vk::SetCancelHook(WriteCleanExitMarker);
        vk::Ffopen("missing.png", "rb");
      },
      restest::ExitedWithMinusOne, "");
  EXPECT_NE(Transcript().find("Ffopen : ファイル[missing.png]の読み込みで失敗しました"),
            std::string::npos)
      << Transcript();
  EXPECT_EQ(vk::RegGetInt("VaskorBoxTest", "Local", "AbnormalTerminateFlg", 7), 0);
  plat::reg_delete_tree(plat::Hive::CurrentUser, "Software\\VaskorBoxTest");
}

// Makes the missing file appear while the box is open, as a player would.
std::string g_appearingPath;
void CreateFileWhileBoxIsOpen() {
  plat::File* f = plat::file_open(g_appearingPath.c_str(), "wb");
  plat::file_write(f, "late", 4);
  plat::file_close(f);
}

TEST_F(BoxesTest, FfopenRetriesUntilTheFileOpens) {
  vk::SetOpenPlainNames(true);
  g_appearingPath = Path("late.png");
  vk::SetModalHooks(CreateFileWhileBoxIsOpen, nullptr);
  Init("retry");
  vk::ResStream* s = vk::Ffopen("late.png", "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vk::ResLength(s), 4);
  vk::ResClose(s);
  EXPECT_EQ(Count(Transcript(), "box "), 1);
}

TEST_F(BoxesTest, FailedAllocationShowsTheOutOfMemoryBoxAndEnds) {
  EXPECT_EXIT(
      {
        Init("ok");
        vk::CheckedCalloc(SIZE_MAX / 2, 4);  // the product overflows
      },
      restest::ExitedWithMinusOne, "");
  std::string t = Transcript();
  EXPECT_NE(t.find("box malloc | メモリ容量が不足しています。処理を中断します。"),
            std::string::npos)
      << t;
}

}  // namespace
