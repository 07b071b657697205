// The control surface's answers for message boxes and the transcript line
// of a box, the same on every backend (header only; the backend keeps the
// list under its own lock).
//
// The list is "ok,cancel,yes,no,retry" words in order; "X*" repeats X for
// ever. When the list is used up, or its next word is not a button of the
// box, the box takes its safe end: cancel if it has Cancel, no for Yes/No,
// ok otherwise. File dialogs take their answers from the same list:
// "file:PATH" (the path as written, UTF-8), "ok", "cancel" and "fail"
// (see TakeDialogAnswer).
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/common/transcript_line.h"
#include "platform/platform.h"

namespace plat::common {

inline constexpr int kIdAbort = 3;
inline constexpr int kIdIgnore = 5;
// Answers that only file dialogs take.
inline constexpr int kIdFile = 100;
inline constexpr int kIdFail = 101;
inline constexpr char kFilePrefix[] = "file:";
inline constexpr uint32_t kAbortRetryIgnore = 0x2;
inline constexpr uint32_t kYesNoCancel = 0x3;
inline constexpr uint32_t kButtonsMask = 0xF;

struct BoxAnswer {
  int id;
  bool repeats;
  std::string path;  // kIdFile: the path after "file:" (UTF-8)
};

struct BoxAnswerList {
  std::vector<BoxAnswer> answers;
  size_t next = 0;
};

// Button id of an answer word (ASCII letters in any case), 0 when unknown.
inline int BoxAnswerId(std::string word) {
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (word == "ok") return IDOK;
  if (word == "cancel") return IDCANCEL;
  if (word == "yes") return IDYES;
  if (word == "no") return IDNO;
  if (word == "retry") return IDRETRY;
  if (word == "fail") return kIdFail;
  return 0;
}

inline const char* BoxAnswerWord(int id) {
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
    case kIdFile:
      return "file";
    case kIdFail:
      return "fail";
    default:
      return "?";
  }
}

// "file:" (in any case) followed by a path.
inline bool IsFileAnswer(const std::string& word) {
  if (word.size() <= sizeof kFilePrefix - 1) return false;
  std::string head = word.substr(0, sizeof kFilePrefix - 1);
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return head == kFilePrefix;
}

// Parses an answer list; returns the words it did not know (skipped).
inline std::vector<std::string> ParseBoxAnswers(const char* text, BoxAnswerList* list) {
  std::vector<std::string> unknown;
  list->answers.clear();
  list->next = 0;
  std::string all = text ? text : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    std::string word = all.substr(start, comma - start);
    start = comma + 1;
    if (word.empty()) continue;
    bool repeats = word.back() == '*';
    if (repeats) word.pop_back();
    if (IsFileAnswer(word)) {
      list->answers.push_back({kIdFile, repeats, word.substr(sizeof kFilePrefix - 1)});
      continue;
    }
    int id = BoxAnswerId(word);
    if (id) {
      list->answers.push_back({id, repeats, {}});
    } else {
      unknown.push_back(word);
    }
  }
  return unknown;
}

// Parses the --answer list; the words it does not know are said on stderr
// and skipped.
inline void SetBoxAnswers(const char* text, BoxAnswerList* list) {
  for (const std::string& word : ParseBoxAnswers(text, list)) {
    fprintf(stderr,
            "--answer: unknown answer \"%s\" skipped (ok, cancel, yes, no, retry, fail, "
            "file:PATH)\n",
            word.c_str());
  }
}

// The buttons of a box with these MessageBox flags.
inline std::vector<int> BoxButtons(uint32_t flags) {
  switch (flags & kButtonsMask) {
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

inline bool BoxHasButton(uint32_t flags, int id) {
  for (int b : BoxButtons(flags)) {
    if (b == id) return true;
  }
  return false;
}

inline int BoxSafeEnd(uint32_t flags) {
  if (BoxHasButton(flags, IDCANCEL)) return IDCANCEL;
  if (BoxHasButton(flags, IDNO)) return IDNO;
  return BoxButtons(flags).front();
}

// Takes the answer for the next box. `unfit` receives the listed answer
// when it was not a button of the box (0 otherwise); the safe end is taken
// then.
inline int TakeBoxAnswer(BoxAnswerList* list, uint32_t flags, int* unfit) {
  *unfit = 0;
  if (list->next >= list->answers.size()) return BoxSafeEnd(flags);
  BoxAnswer a = list->answers[list->next];
  if (!a.repeats) ++list->next;
  if (BoxHasButton(flags, a.id)) return a.id;
  *unfit = a.id;
  return BoxSafeEnd(flags);
}

// Says on stderr that the listed answer `unfit` (from TakeBoxAnswer) was not
// a button of the box, which took `answer` instead; nothing when it fitted.
inline void ReportUnfitAnswer(int unfit, int answer) {
  if (!unfit) return;
  fprintf(stderr, "answer %s does not fit a box without that button; taking %s\n",
          BoxAnswerWord(unfit), BoxAnswerWord(answer));
}

// The answer for the next file dialog: kIdFile with its path, IDOK (the
// offered name), IDCANCEL or kIdFail. A box's word (yes, no, retry) does not
// fit a dialog; like a used-up list it cancels, and `unfit` receives it.
inline BoxAnswer TakeDialogAnswer(BoxAnswerList* list, int* unfit) {
  *unfit = 0;
  if (list->next >= list->answers.size()) return {IDCANCEL, false, {}};
  BoxAnswer a = list->answers[list->next];
  if (!a.repeats) ++list->next;
  if (a.id == kIdFile || a.id == IDOK || a.id == IDCANCEL || a.id == kIdFail) return a;
  *unfit = a.id;
  return {IDCANCEL, false, {}};
}

inline void ReportUnfitDialogAnswer(int unfit) {
  if (!unfit) return;
  fprintf(stderr, "answer %s does not fit a file dialog; taking cancel\n", BoxAnswerWord(unfit));
}

// The transcript text of a file dialog (code page 932):
// "save | <title> | <folder> | <offered name> -> <path>" (or "cancel",
// "failed").
inline std::string FileDialogTranscriptText(const FileDialog& dialog, FileDialogResult result,
                                            const char* path) {
  std::string text = dialog.kind == FileDialogKind::Save ? "save" : "open";
  for (const char* part : {dialog.title, dialog.initial_folder, dialog.offered_name}) {
    text += " | " + OneLineCp932(part);
  }
  text += " -> ";
  if (result == FileDialogResult::Chosen) return text + OneLineCp932(path);
  return text + (result == FileDialogResult::Cancelled ? "cancel" : "failed");
}

// The transcript text of a box (code page 932): "<caption> | <text> -> <answer>".
inline std::string BoxTranscriptText(const char* caption, const char* text, int answer) {
  return OneLineCp932(caption) + " | " + OneLineCp932(text) + " -> " + BoxAnswerWord(answer);
}

}  // namespace plat::common
