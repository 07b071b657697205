// Real message boxes answered by the --answer list, the transcript and the
// clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/win32_test_support.h"

namespace {

// "一行目", "二行目", "確認", "表示" in code page 932 and in UTF-8.
#define LINE1_CP932 "\x88\xEA\x8D\x73\x96\xDA"
#define LINE2_CP932 "\x93\xF1\x8D\x73\x96\xDA"
#define LINE1_UTF8 "\xE4\xB8\x80\xE8\xA1\x8C\xE7\x9B\xAE"
#define LINE2_UTF8 "\xE4\xBA\x8C\xE8\xA1\x8C\xE7\x9B\xAE"
#define CONFIRM_CP932 "\x8A\x6D\x94\x46"
#define CONFIRM_UTF8 "\xE7\xA2\xBA\xE8\xAA\x8D"
#define DISPLAY_CP932 "\x95\x5C\x8E\xA6"
#define DISPLAY_UTF8 "\xE8\xA1\xA8\xE7\xA4\xBA"

// Counts the message-box windows that were really shown on this thread.
thread_local int t_shown = 0;
LRESULT CALLBACK CountBoxes(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    wchar_t name[16];
    if (GetClassNameW(reinterpret_cast<HWND>(wparam), name, 16) && !wcscmp(name, L"#32770")) {
      ++t_shown;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool IsBox(HWND window) {
  wchar_t name[16];
  return GetClassNameW(window, name, 16) && !wcscmp(name, L"#32770");
}

// Keeps boxes from being activated, to see them pressed all the same: the
// blocker is installed while the box is created, so it runs before the
// backend's own hook and swallows the activation.
thread_local HHOOK t_blocker = nullptr;
thread_local int t_blocked = 0;
LRESULT CALLBACK BlockActivation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && IsBox(reinterpret_cast<HWND>(wparam))) {
    ++t_blocked;
    return 1;  // activation refused; later hooks never see it
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
LRESULT CALLBACK InstallBlocker(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND && !t_blocker && IsBox(reinterpret_cast<HWND>(wparam))) {
    t_blocker = SetWindowsHookExW(WH_CBT, BlockActivation, nullptr, GetCurrentThreadId());
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  if (IsBox(window)) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// Closes a box that is still up after a few seconds, so that a box the
// backend failed to answer fails its test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(DWORD thread) : thread_(thread), worker_([this] { Watch(); }) {}
  ~Watchdog() {
    SetEvent(stop_);
    worker_.join();
    CloseHandle(stop_);
  }
  bool rescued() const { return rescued_; }

 private:
  void Watch() {
    HWND seen = nullptr;
    while (WaitForSingleObject(stop_, 2000) == WAIT_TIMEOUT) {
      HWND box = nullptr;
      EnumThreadWindows(thread_, FindBox, reinterpret_cast<LPARAM>(&box));
      if (box && box == seen) {
        rescued_ = true;
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
      seen = box;
    }
  }
  DWORD thread_;
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile bool rescued_ = false;
  std::thread worker_;
};

class Boxes : public ::testing::Test {
 protected:
  void SetUp() override {
    watchdog_ = std::make_unique<Watchdog>(GetCurrentThreadId());
    dir_ = vktest::ScratchFolder("boxes");
    transcript_ = vktest::Wide(dir_.c_str()) + L"\\transcript.txt";
    counter_ = SetWindowsHookExW(WH_CBT, CountBoxes, nullptr, GetCurrentThreadId());
    t_shown = 0;
  }
  void TearDown() override {
    EXPECT_FALSE(watchdog_->rescued()) << "a box stayed unanswered";
    watchdog_.reset();
    UnhookWindowsHookEx(counter_);
    plat::init(plat::RunControl{});  // closes the transcript
    vktest::RemoveTree(dir_);
  }
  void Init(const char* answers) {
    transcript_utf8_ = vktest::Utf8(transcript_);
    plat::RunControl control;
    control.answers = answers;
    control.transcript_path = transcript_utf8_.c_str();
    plat::init(control);
  }
  std::vector<std::string> Transcript() const { return vktest::ReadLines(transcript_); }

  std::string dir_;
  std::wstring transcript_;
  std::string transcript_utf8_;
  HHOOK counter_ = nullptr;
  std::unique_ptr<Watchdog> watchdog_;
};

TEST_F(Boxes, AnswersInOrderThenRepeatsTheStarredOne) {
  Init("yes,NO,retry*");
  EXPECT_EQ(plat::message_box(nullptr, "q1", "c", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(plat::message_box(nullptr, "q2", "c", MB_YESNO), IDNO);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plat::message_box(nullptr, "r", "c", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
  }
  EXPECT_EQ(t_shown, 5);  // every box was a real, visible box
  EXPECT_EQ(Transcript(), (std::vector<std::string>{
                              "box c | q1 -> yes",
                              "box c | q2 -> no",
                              "box c | r -> retry",
                              "box c | r -> retry",
                              "box c | r -> retry",
                          }));
}

// When the list is used up, or its next answer is not a button of the box,
// the box takes cancel if it has one, else no, else its first button.
TEST_F(Boxes, SafeEndWhenTheListIsUsedUpOrDoesNotFit) {
  struct Case {
    uint32_t flags;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},
      {0x3 /* yes, no, cancel */, IDCANCEL},
      {0x2 /* abort, retry, ignore */, 3 /* abort */},
  };
  Init("");
  for (const Case& c : cases) {
    EXPECT_EQ(plat::message_box(nullptr, "t", "c", c.flags | MB_ICONWARNING), c.expected)
        << "flags " << c.flags;
  }
  Init("yes,ok");
  EXPECT_EQ(plat::message_box(nullptr, "t", "c", MB_OK), IDOK);        // yes does not fit
  EXPECT_EQ(plat::message_box(nullptr, "t", "c", MB_OKCANCEL), IDOK);  // the next one
  EXPECT_EQ(plat::message_box(nullptr, "t", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(t_shown, 9);
  std::vector<std::string> lines = Transcript();
  ASSERT_EQ(lines.size(), 3u);  // the transcript starts again with each init
  EXPECT_EQ(lines[2], "box c | t -> cancel");
}

TEST_F(Boxes, TranscriptIsUtf8WithNewlinesWritten) {
  Init("ok*");
  plat::message_box(nullptr, LINE1_CP932 "\r\n" LINE2_CP932 "\nend", CONFIRM_CP932, MB_OK);
  plat::transcript("spawn", "x\ry");
  EXPECT_EQ(Transcript(), (std::vector<std::string>{
                              "box " CONFIRM_UTF8 " | " LINE1_UTF8 "\\n" LINE2_UTF8 "\\nend -> ok",
                              "spawn x\\ny",
                          }));
}

// A character without a Unicode form and a lead byte cut off at the end
// are written byte by byte as "\xNN"; the text around them is kept.
TEST_F(Boxes, TranscriptEscapesWhatDoesNotConvert) {
  Init("ok*");
  plat::transcript("t", "a\x85\x40" LINE1_CP932 "\x81");
  plat::transcript("t", "\x81");
  EXPECT_EQ(Transcript(),
            (std::vector<std::string>{"t a\\x85\\x40" LINE1_UTF8 "\\x81", "t \\x81"}));
}

TEST_F(Boxes, OwnedBoxesAndBoxesOfOtherThreadsAreAnswered) {
  Init("cancel,yes");
  plat::WindowParams params{"owner", -9999, -9999, 160, 120, nullptr, nullptr, nullptr};
  plat::Window* owner = plat::window_create(params);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(plat::message_box(owner, "owned", "c", MB_OKCANCEL), IDCANCEL);
  plat::window_destroy(owner);

  int result = 0;
  std::thread other([&] { result = plat::message_box(nullptr, "thread", "c", MB_YESNO); });
  other.join();
  EXPECT_EQ(result, IDYES);
  EXPECT_EQ(Transcript(),
            (std::vector<std::string>{"box c | owned -> cancel", "box c | thread -> yes"}));
}

TEST_F(Boxes, BoxesThatAreNeverActivatedAreStillAnswered) {
  Init("no");
  HHOOK installer = SetWindowsHookExW(WH_CBT, InstallBlocker, nullptr, GetCurrentThreadId());
  int result = plat::message_box(nullptr, "late", "c", MB_YESNO);
  UnhookWindowsHookEx(installer);
  if (t_blocker) UnhookWindowsHookEx(t_blocker);
  t_blocker = nullptr;
  EXPECT_EQ(result, IDNO);
  EXPECT_GE(t_blocked, 1);
  EXPECT_EQ(Transcript(), std::vector<std::string>{"box c | late -> no"});
}

TEST_F(Boxes, ClipboardHoldsBothFormsAndIsTranscribed) {
  Init(nullptr);
  ASSERT_TRUE(plat::clipboard_set_text(DISPLAY_CP932 " error 42"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(wide)), L"\u8868\u793A error 42");
  GlobalUnlock(wide);
  HANDLE narrow = GetClipboardData(CF_TEXT);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)), DISPLAY_CP932 " error 42");
  GlobalUnlock(narrow);
  CloseClipboard();
  EXPECT_EQ(Transcript(), std::vector<std::string>{"clipboard " DISPLAY_UTF8 " error 42"});
}

TEST_F(Boxes, TitleChangesAreTranscribed) {
  Init(nullptr);
  plat::WindowParams params{DISPLAY_CP932, -9999, -9999, 160, 120, nullptr, nullptr, nullptr};
  plat::Window* window = plat::window_create(params);
  ASSERT_NE(window, nullptr);
  plat::window_set_title(window, DISPLAY_CP932);  // unchanged: not written
  plat::window_set_title(window, CONFIRM_CP932 " 2");
  char title[64];
  plat::window_get_title(window, title, sizeof title);
  EXPECT_STREQ(title, CONFIRM_CP932 " 2");
  // A cut never ends on the first half of a double-byte character.
  char small[4];
  plat::window_get_title(window, small, sizeof small);
  EXPECT_STREQ(small, "\x8A\x6D");
  plat::window_destroy(window);
  EXPECT_EQ(Transcript(), std::vector<std::string>{"title " CONFIRM_UTF8 " 2"});
}

}  // namespace
