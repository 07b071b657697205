// The system's open and save dialogs (GetOpenFileNameW, GetSaveFileNameW).
// Every text is converted from code page 932 explicitly; a chosen path that
// has no code page 932 form is a failure.
//
// With an --answer list the real dialog is still shown and a hook procedure
// answers it (platform/common/box_answers.h): once the dialog is ready it
// types the answer's path into the name box and presses the button, or
// presses Cancel. A question the dialog then asks (replace the existing
// file?) is answered yes; a dialog still open a while after the press (it
// refused the name) is cancelled. "fail" shows no dialog and fails.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/common/box_answers.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace {

// Characters of the name buffer; a longer choice fails (FNERR_BUFFERTOOSMALL).
constexpr size_t kNameChars = 1024;
constexpr UINT kCheckMs = 250;
constexpr DWORD kGiveUpMs = 5000;
// The dialog's name box: a combo box or, in older layouts, an edit
// (cmb13 and edt1 of the system's dialog templates).
constexpr int kNameBoxIds[] = {0x047C, 0x0480};

// The answer being given to the dialog that the calling thread shows.
struct AutoDialog {
  int id;              // IDOK or IDCANCEL
  std::wstring typed;  // what goes into the name box; empty: the offered name
  HWND dialog;         // the file dialog, once it is ready
  DWORD pressed_at;
  bool pressed, gave_up;
  HHOOK questions;
  UINT_PTR timer;
};
thread_local AutoDialog* t_auto = nullptr;

// Posted, not sent: the dialog takes the press in its own loop.
void PressButton(HWND window, int id) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Boxes the dialog shows over itself: yes where there is Yes, else OK.
LRESULT CALLBACK AnswerQuestions(int code, WPARAM wparam, LPARAM lparam) {
  AutoDialog* a = t_auto;
  HWND window = reinterpret_cast<HWND>(wparam);
  if (a && a->dialog && code == HCBT_ACTIVATE && window != a->dialog &&
      GetWindow(window, GW_OWNER) == a->dialog) {
    PressButton(window, GetDlgItem(window, IDYES) ? IDYES : IDOK);
  }
  return CallNextHookEx(a ? a->questions : nullptr, code, wparam, lparam);
}

// Runs inside the dialog's loop: a dialog that did not close after the
// press refused the name; it is cancelled once.
void CALLBACK GiveUpLate(HWND, UINT, UINT_PTR, DWORD) {
  AutoDialog* a = t_auto;
  if (!a || !a->pressed || a->gave_up || !IsWindow(a->dialog)) return;
  if (GetTickCount() - a->pressed_at < kGiveUpMs) return;
  a->gave_up = true;
  fprintf(stderr, "file dialog did not take the answer; cancelled\n");
  PressButton(a->dialog, IDCANCEL);
}

UINT_PTR CALLBACK AnswerDialog(HWND child, UINT message, WPARAM, LPARAM lparam) {
  AutoDialog* a = t_auto;
  if (!a || a->pressed || message != WM_NOTIFY) return 0;
  if (reinterpret_cast<const NMHDR*>(lparam)->code != CDN_INITDONE) return 0;
  a->dialog = GetParent(child);
  if (a->id == IDOK && !a->typed.empty()) {
    for (int id : kNameBoxIds) {
      SendMessageW(a->dialog, CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(a->typed.c_str()));
    }
  }
  a->pressed = true;
  a->pressed_at = GetTickCount();
  PressButton(a->dialog, a->id);
  return 0;
}

// "file:PATH" relative to the working folder, as an absolute path.
std::wstring TypedPath(const std::string& utf8) {
  std::wstring path = win32::WidenUtf8(utf8.c_str());
  wchar_t full[kNameChars];
  DWORD n = GetFullPathNameW(path.c_str(), kNameChars, full, nullptr);
  return n > 0 && n < kNameChars ? std::wstring(full, n) : path;
}

bool WidenOptional(const char* cp932, std::wstring* out) {
  out->clear();
  return !cp932 || win32::Widen(cp932, out);
}

// "description\0pattern\0...\0\0"; empty without filters.
bool WideFilter(const FileDialog& dialog, std::wstring* out) {
  out->clear();
  std::wstring part;
  for (int i = 0; i < dialog.filter_count; ++i) {
    for (const char* text : {dialog.filters[i].description, dialog.filters[i].pattern}) {
      if (!win32::Widen(text ? text : "", &part)) return false;
      *out += part;
      out->push_back(L'\0');
    }
  }
  if (!out->empty()) out->push_back(L'\0');
  return true;
}

struct WideTexts {
  std::wstring filter, title, folder, extension, offered;
};

bool WidenTexts(const FileDialog& dialog, WideTexts* w) {
  return WideFilter(dialog, &w->filter) && WidenOptional(dialog.title, &w->title) &&
         WidenOptional(dialog.initial_folder, &w->folder) &&
         WidenOptional(dialog.default_extension, &w->extension) &&
         WidenOptional(dialog.offered_name, &w->offered) && w->offered.size() < kNameChars;
}

const wchar_t* OrNull(const std::wstring& text) {
  return text.empty() ? nullptr : text.c_str();
}

// Shows the dialog; `a` (may be null) answers it.
FileDialogResult Show(const FileDialog& dialog, AutoDialog* a, std::string* chosen) {
  WideTexts w;
  if (!WidenTexts(dialog, &w)) return FileDialogResult::Failed;
  std::vector<wchar_t> name(kNameChars, L'\0');
  std::copy(w.offered.begin(), w.offered.end(), name.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = reinterpret_cast<HWND>(dialog.owner);
  ofn.lpstrFilter = w.filter.empty() ? nullptr : w.filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrInitialDir = OrNull(w.folder);
  ofn.lpstrTitle = OrNull(w.title);
  ofn.lpstrDefExt = OrNull(w.extension);
  ofn.Flags = OFN_EXPLORER | (dialog.hide_read_only ? OFN_HIDEREADONLY : 0) |
              (dialog.overwrite_prompt ? OFN_OVERWRITEPROMPT : 0);
  AutoDialog* outer = t_auto;
  if (a) {
    ofn.Flags |= OFN_ENABLEHOOK;
    ofn.lpfnHook = AnswerDialog;
    a->questions = SetWindowsHookExW(WH_CBT, AnswerQuestions, nullptr, GetCurrentThreadId());
    a->timer = SetTimer(nullptr, 0, kCheckMs, GiveUpLate);
    t_auto = a;
  }
  BOOL ok = dialog.kind == FileDialogKind::Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  DWORD error = ok ? 0 : CommDlgExtendedError();
  if (a) {
    t_auto = outer;
    if (a->timer) KillTimer(nullptr, a->timer);
    if (a->questions) UnhookWindowsHookEx(a->questions);
  }
  if (!ok) return error == 0 ? FileDialogResult::Cancelled : FileDialogResult::Failed;
  if (!win32::Narrow(name.data(), wcsnlen(name.data(), name.size()), chosen)) {
    return FileDialogResult::Failed;
  }
  return FileDialogResult::Chosen;
}

FileDialogResult ShowAnswered(const FileDialog& dialog, const common::BoxAnswer& answer,
                              std::string* chosen) {
  if (answer.id == common::kIdFail) return FileDialogResult::Failed;
  AutoDialog a{};
  a.id = answer.id == common::kIdFile || answer.id == IDOK ? IDOK : IDCANCEL;
  if (answer.id == common::kIdFile) a.typed = TypedPath(answer.path);
  return Show(dialog, &a, chosen);
}

}  // namespace

FileDialogResult file_dialog(const FileDialog& dialog, char* path, size_t path_size) {
  std::string chosen;
  common::BoxAnswer answer{};
  FileDialogResult result = win32::PlannedDialogAnswer(&answer)
                                ? ShowAnswered(dialog, answer, &chosen)
                                : Show(dialog, nullptr, &chosen);
  if (result == FileDialogResult::Chosen && !win32::CopyOut(chosen, path, path_size)) {
    result = FileDialogResult::Failed;  // the caller's buffer is too small
  }
  if (result != FileDialogResult::Chosen && path_size > 0) path[0] = '\0';
  transcript("filedialog",
             common::FileDialogTranscriptText(dialog, result, chosen.c_str()).c_str());
  return result;
}

}  // namespace plat
