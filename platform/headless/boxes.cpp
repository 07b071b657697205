// Message boxes answered from the --answer list, and the clipboard.
//
// The list is "ok,cancel,yes,no,retry" words in order; "X*" repeats X for
// ever. When the list is used up, or its next word is not a button of the
// box, the box takes its safe end: cancel if it has Cancel, no for Yes/No,
// ok otherwise.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

constexpr int kIdAbort = 3;
constexpr int kIdIgnore = 5;
constexpr uint32_t kAbortRetryIgnore = 0x2;
constexpr uint32_t kYesNoCancel = 0x3;

struct Answer {
  int id;
  bool repeats;
};

// Module state is never destroyed: exit handlers may still use it after
// static destruction has begun.
std::mutex g_mutex;
std::vector<Answer>& g_answers = *new std::vector<Answer>;
size_t g_next = 0;
std::string& g_clipboard = *new std::string;

int AnswerId(const std::string& word) {
  if (word == "ok") return IDOK;
  if (word == "cancel") return IDCANCEL;
  if (word == "yes") return IDYES;
  if (word == "no") return IDNO;
  if (word == "retry") return IDRETRY;
  return 0;
}

const char* AnswerWord(int id) {
  switch (id) {
    case IDOK:
      return "ok";
    case IDCANCEL:
      return "cancel";
    case IDYES:
      return "yes";
    case IDNO:
      return "no";
    case IDRETRY:
      return "retry";
    case kIdAbort:
      return "abort";
    case kIdIgnore:
      return "ignore";
    default:
      return "?";
  }
}

std::vector<int> Buttons(uint32_t flags) {
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case kAbortRetryIgnore:
      return {kIdAbort, IDRETRY, kIdIgnore};
    case kYesNoCancel:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int SafeEnd(const std::vector<int>& buttons) {
  for (int b : buttons)
    if (b == IDCANCEL) return IDCANCEL;
  for (int b : buttons)
    if (b == IDNO) return IDNO;
  return buttons.front();
}

int NextAnswer(const std::vector<int>& buttons) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_next >= g_answers.size()) return SafeEnd(buttons);
  Answer a = g_answers[g_next];
  if (!a.repeats) ++g_next;
  for (int b : buttons)
    if (b == a.id) return a.id;
  fprintf(stderr, "answer %s does not fit a box without that button; taking %s\n", AnswerWord(a.id),
          AnswerWord(SafeEnd(buttons)));
  return SafeEnd(buttons);
}

}  // namespace

namespace headless {

void BoxesReset(const char* answers) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_answers.clear();
  g_next = 0;
  std::string list = answers ? answers : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string word = list.substr(start, comma - start);
    start = comma + 1;
    if (word.empty()) continue;
    bool repeats = word.back() == '*';
    if (repeats) word.pop_back();
    int id = AnswerId(LowerCp932Copy(word));
    if (!id) {
      fprintf(stderr, "--answer: unknown answer \"%s\" skipped (ok, cancel, yes, no, retry)\n",
              word.c_str());
      continue;
    }
    g_answers.push_back({id, repeats});
  }
}

void SetAnswers(const char* answers) {
  BoxesReset(answers);
}

std::string ClipboardText() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_clipboard;
}

}  // namespace headless

int message_box(Window*, const char* text, const char* caption, uint32_t flags) {
  int answer = NextAnswer(Buttons(flags));
  std::string line = "box " + headless::OneLine(caption) + " | " + headless::OneLine(text) +
                     " -> " + AnswerWord(answer);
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
