// Shared pieces of the Win32 backend: code-page-932 conversion at the edge,
// the control surface state (answers, transcript) and the reset hooks that
// init() calls. Not part of the platform interface.
#pragma once

// platform.h comes first: it declares MB_OK, IDOK and friends as constants,
// which <windows.h> then defines as macros of the same values. The other
// order would turn the declarations into numbers.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Headers that need <windows.h> before them; included here so that include
// sorting in the .cpp files cannot put them first.
#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::common {
struct BoxAnswer;  // platform/common/box_answers.h
}

namespace plat::win32 {

constexpr UINT kCodePage = 932;

// --- encoding (encoding.cpp) ---
// Strict: false when the text is not valid code page 932.
bool Widen(const char* cp932, std::wstring* out);
// Strict: false when a character has no code page 932 form.
bool Narrow(const wchar_t* wide, size_t length, std::string* out);
bool Narrow(const std::wstring& wide, std::string* out);
// For texts that are shown (boxes, titles): bytes that do not convert
// become the system's default character.
std::wstring WidenLossy(const char* cp932);
// For titles, command lines and the like: characters without a code page
// 932 form become '?'.
std::string NarrowLossy(const wchar_t* wide, size_t length);
// A path for the W file functions: converted, '/' turned into '\'.
bool WidePath(const char* cp932_path, std::wstring* out);
// UTF-8 (control-surface file names) to UTF-16.
std::wstring WidenUtf8(const char* utf8);
// One code page 932 character (1 or 2 bytes) in UTF-8; false when it does
// not convert.
bool CharToUtf8(const char* cp932, size_t length, std::string* utf8);
// For the transcript: bytes that do not convert become "\xNN".
std::string ToUtf8Lenient(const std::string& cp932);
// Copies text into out (size out_size, terminated); false when it does not fit.
bool CopyOut(const std::string& text, char* out, size_t out_size);

// --- transcript (transcript.cpp) ---
void TranscriptOpen(const char* utf8_path);
void TranscriptClose();

// --- registry (registry.cpp) ---
// Deletes a key with everything below it, one key at a time (for systems
// without RegDeleteTreeW).
LONG RegDeleteTreeByHand(HKEY root, const wchar_t* key);

// --- clock (clock.cpp) ---
uint32_t ClockStartMs();  // time_ms() at init

// --- presentation (present.cpp) ---
// Forgets what the presentation keeps for a window.
void PresentWindowDestroyed(HWND window);

// --- input script (input.cpp) ---
void InputWindowCreated(HWND window);
void InputWindowDestroyed(HWND window);
// Posts the events whose time has come; peek() calls it first.
void DeliverDueInput();

// --- boxes (boxes.cpp) ---
// The --answer list's entry for the next file dialog (file_dialog.cpp):
// IDOK, IDCANCEL, or common::kIdFile with its path / common::kIdFail.
// False without an --answer list: a person answers the dialog.
bool PlannedDialogAnswer(common::BoxAnswer* answer);

// --- per-module resets called by init() ---
void ClockReset(bool virtual_clock);
void BoxesReset(const char* answers);
void InputReset(const char* utf8_path);

}  // namespace plat::win32
