// Message boxes and the clipboard.
//
// Boxes are real MessageBoxW boxes. With an --answer list the box is still
// shown, and a thread-local CBT hook presses the chosen button as soon as
// the box window is activated (a timer presses it should the activation not
// come); the list semantics are those of
// platform/common/box_answers.h, shared with the headless backend. Every box
// goes to the transcript with the button that closed it.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/common/box_answers.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

std::mutex g_mutex;
bool g_automatic = false;
common::BoxAnswerList g_answers;

// The button to press in the box that the calling thread is about to show.
// Boxes shown from inside a box (by a window handler of the owner) nest:
// each has its own record, the innermost is t_press.
struct AutoPress {
  HHOOK hook;
  UINT_PTR timer;
  int button;
  HWND box;  // the box window, once created
  bool pressed;
  AutoPress* outer;
};
thread_local AutoPress* t_press = nullptr;

// How long a box may wait for its activation before it is pressed anyway
// (activation can be late when other programs hold the foreground).
constexpr UINT kPressFallbackMs = 250;

bool IsDialogWindow(HWND window) {
  wchar_t name[16];
  return GetClassNameW(window, name, 16) > 0 && wcscmp(name, L"#32770") == 0;
}

void Press(AutoPress* press) {
  press->pressed = true;
  // Posted, not sent: the box takes the click in its own loop, as with a
  // person's click.
  PostMessageW(press->box, WM_COMMAND, MAKEWPARAM(press->button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(press->box, press->button)));
}

LRESULT CALLBACK WatchBox(int code, WPARAM wparam, LPARAM lparam) {
  AutoPress* press = t_press;
  HWND window = reinterpret_cast<HWND>(wparam);
  if (press && !press->pressed) {
    if (code == HCBT_CREATEWND && !press->box && IsDialogWindow(window)) {
      press->box = window;
    } else if (code == HCBT_ACTIVATE && window == press->box) {
      Press(press);
    }
  }
  return CallNextHookEx(press ? press->hook : nullptr, code, wparam, lparam);
}

// Runs inside the box's own message loop.
void CALLBACK PressLate(HWND, UINT, UINT_PTR, DWORD) {
  AutoPress* press = t_press;
  if (press && !press->pressed && press->box && IsWindow(press->box)) Press(press);
}

// The answer planned for the next box, or 0 without an answer list.
int PlannedAnswer(uint32_t flags) {
  int unfit = 0, answer = 0;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_automatic) return 0;
    answer = common::TakeBoxAnswer(&g_answers, flags, &unfit);
  }
  common::ReportUnfitAnswer(unfit, answer);
  return answer;
}

int ShowAnswered(HWND owner, const std::wstring& text, const std::wstring& caption, uint32_t flags,
                 int planned) {
  AutoPress press{nullptr, 0, planned, nullptr, false, t_press};
  press.hook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
  press.timer = SetTimer(nullptr, 0, kPressFallbackMs, PressLate);
  t_press = &press;
  int result = MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  t_press = press.outer;
  if (press.timer) KillTimer(nullptr, press.timer);
  if (press.hook) UnhookWindowsHookEx(press.hook);
  if (result <= 0) {  // no box: no display, or out of resources
    fprintf(stderr, "message box could not be shown (error %lu); answered %s\n", GetLastError(),
            common::BoxAnswerWord(planned));
    result = planned;
  }
  return result;
}

bool PutClipboard(UINT format, const void* data, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  memcpy(target, data, size);
  GlobalUnlock(memory);
  if (!SetClipboardData(format, memory)) {
    GlobalFree(memory);
    return false;
  }
  return true;  // the clipboard owns the memory now
}

}  // namespace

namespace win32 {

void BoxesReset(const char* answers) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_automatic = answers != nullptr;
  common::SetBoxAnswers(answers, &g_answers);
}

bool PlannedDialogAnswer(common::BoxAnswer* answer) {
  int unfit = 0;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_automatic) return false;
    *answer = common::TakeDialogAnswer(&g_answers, &unfit);
  }
  common::ReportUnfitDialogAnswer(unfit);
  return true;
}

}  // namespace win32

int message_box(Window* owner, const char* text, const char* caption, uint32_t flags) {
  std::wstring wide_text = win32::WidenLossy(text);
  std::wstring wide_caption = win32::WidenLossy(caption);
  HWND owner_window = reinterpret_cast<HWND>(owner);
  int planned = PlannedAnswer(flags);
  int result = 0;
  if (planned) {
    result = ShowAnswered(owner_window, wide_text, wide_caption, flags, planned);
  } else {
    result = MessageBoxW(owner_window, wide_text.c_str(), wide_caption.c_str(), flags);
    if (result <= 0) result = common::BoxSafeEnd(flags);
  }
  transcript("box", common::BoxTranscriptText(caption, text, result).c_str());
  return result;
}

bool clipboard_set_text(const char* text) {
  const char* narrow = text ? text : "";
  transcript("clipboard", narrow);
  std::wstring wide = win32::WidenLossy(narrow);
  bool opened = false;
  // Another program may hold the clipboard for a moment.
  for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
    opened = OpenClipboard(nullptr);
    if (!opened) Sleep(10);
  }
  if (!opened) return false;
  // The byte form is code page 932 whatever the system's code page is.
  const LCID japanese = 0x0411;
  bool ok = EmptyClipboard() &&
            PutClipboard(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)) &&
            PutClipboard(CF_TEXT, narrow, strlen(narrow) + 1) &&
            PutClipboard(CF_LOCALE, &japanese, sizeof japanese);
  CloseClipboard();
  return ok;
}

}  // namespace plat
