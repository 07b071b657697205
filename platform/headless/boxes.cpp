// Message boxes answered from the --answer list, and the clipboard.
//
// The list semantics (words, "X*", the safe end when the list is used up or
// its next word is not a button of the box) are those of
// platform/common/box_answers.h, shared with the Windows backend. Any thread
// may show a box; it never waits for another thread.
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/common/box_answers.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

// Module state is never destroyed: exit handlers may still show boxes after
// static destruction has begun.
std::mutex& g_mutex = *new std::mutex;
common::BoxAnswerList& g_answers = *new common::BoxAnswerList;
std::string& g_clipboard = *new std::string;

int NextAnswer(uint32_t flags) {
  int unfit = 0;
  int answer;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    answer = common::TakeBoxAnswer(&g_answers, flags, &unfit);
  }
  common::ReportUnfitAnswer(unfit, answer);
  return answer;
}

}  // namespace

namespace headless {

void BoxesReset(const char* answers) {
  std::lock_guard<std::mutex> hold(g_mutex);
  common::SetBoxAnswers(answers, &g_answers);
}

void SetAnswers(const char* answers) {
  BoxesReset(answers);
}

common::BoxAnswer TakeDialogAnswer() {
  int unfit = 0;
  common::BoxAnswer answer;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    answer = common::TakeDialogAnswer(&g_answers, &unfit);
  }
  common::ReportUnfitDialogAnswer(unfit);
  return answer;
}

std::string ClipboardText() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_clipboard;
}

}  // namespace headless

int message_box(Window*, const char* text, const char* caption, uint32_t flags) {
  int answer = NextAnswer(flags);
  std::string line = common::TranscriptLine(
      "box", common::BoxTranscriptText(caption, text, answer).c_str(), headless::ToUtf8);
  headless::TranscriptWrite(line);
  // Without a transcript the box would go unseen; show it on stderr.
  if (!headless::TranscriptActive()) fprintf(stderr, "%s\n", line.c_str());
  return answer;
}

bool clipboard_set_text(const char* text) {
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_clipboard = text ? text : "";
  }
  transcript("clipboard", text);
  return true;
}

}  // namespace plat
