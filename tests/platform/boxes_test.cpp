#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_control.h"
#include "tests/platform/temp_env.h"

namespace {

using namespace plat;

class Boxes : public TempEnv {
 protected:
  void Start(const char* answers, const char* transcript_path = nullptr) {
    RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    control.answers = answers;
    control.transcript_path = transcript_path;
    init(control);
  }
};

TEST_F(Boxes, AnswersComeFromTheListThenTheSafeEnd) {
  struct Step {
    uint32_t flags;
    int expected;
  };
  struct Case {
    const char* answers;
    std::vector<Step> steps;
  } cases[] = {
      {"yes,no,ok", {{MB_YESNO, IDYES}, {MB_YESNO, IDNO}, {MB_OK, IDOK}, {MB_YESNO, IDNO}}},
      {"retry*", {{MB_RETRYCANCEL, IDRETRY}, {MB_RETRYCANCEL, IDRETRY}, {MB_RETRYCANCEL, IDRETRY}}},
      {"ok,retry*", {{MB_OKCANCEL, IDOK}, {MB_RETRYCANCEL, IDRETRY}, {MB_RETRYCANCEL, IDRETRY}}},
      // Used up: cancel where there is Cancel, no for Yes/No, ok otherwise.
      {"",
       {{MB_OKCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_OK | MB_ICONERROR, IDOK}}},
      // An answer that is not a button of the box takes the safe end.
      {"yes,CANCEL", {{MB_OK, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDNO}}},
      {"bogus,no", {{MB_YESNO, IDNO}, {MB_YESNO, IDNO}}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Start(c.answers);
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(message_box(nullptr, "text", "caption", c.steps[i].flags), c.steps[i].expected)
          << c.answers << " box " << i;
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(Boxes, TranscriptHasOneLinePerEvent) {
  std::string path = root_ + "/transcript.txt";
  Start("yes", path.c_str());
  // "確認" / "表示\r\n終了" in code page 932.
  EXPECT_EQ(message_box(nullptr, "\x95\x5C\x8E\xA6\r\n\x8F\x49\x97\xB9\nend", "\x8A\x6D\x94\x46",
                        MB_YESNO),
            IDYES);
  Window* w = nullptr;
  WindowParams params{"Game", -9999, -9999, 640, 480, nullptr, nullptr, nullptr};
  w = window_create(params);
  window_set_title(w, "Game");  // unchanged: no line
  window_set_title(w, "Game - \x95\x5C");
  char title[8];
  window_get_title(w, title, sizeof title);
  EXPECT_STREQ(title, "Game - ");  // never half a double-byte character
  clipboard_set_text("copied\r\ntext");
  EXPECT_EQ(headless::ClipboardText(), "copied\r\ntext");
  transcript("shell", "http://example.invalid/");
  std::thread other([] { message_box(nullptr, "from a thread", "c", MB_OKCANCEL); });
  other.join();
  window_destroy(w);
  const std::string expected =
      "box \xE7\xA2\xBA\xE8\xAA\x8D | \xE8\xA1\xA8\xE7\xA4\xBA\\n\xE7\xB5\x82\xE4\xBA\x86\\nend "
      "-> yes\n"
      "title Game - \xE8\xA1\xA8\n"
      "clipboard copied\\ntext\n"
      "shell http://example.invalid/\n"
      "box c | from a thread -> cancel\n";
  EXPECT_EQ(ReadHostFile(path), expected);  // each line is flushed as it is written
  std::vector<std::string> lines = headless::TranscriptLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "box c | from a thread -> cancel");
}

// A character without a Unicode form and a lead byte cut off at the end
// are written byte by byte as "\xNN"; the text around them is kept.
TEST_F(Boxes, TranscriptEscapesWhatDoesNotConvert) {
  Start("ok*");
  headless::TranscriptClear();
  transcript("t", "a\x85\x40\x95\x5C\x81");  // "\x95\x5C" is a whole character
  transcript("t", "\x81");
  EXPECT_EQ(headless::TranscriptLines(),
            (std::vector<std::string>{"t a\\x85\\x40\xE8\xA1\xA8\\x81", "t \\x81"}));
}

}  // namespace
