// Code page 932 at the edge of the Win32 backend. Every text of the core is
// converted explicitly (never through the A functions), so the result does
// not depend on the system's ANSI code page.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/common/transcript_line.h"
#include "platform/win32/win32_internal.h"

namespace plat {
namespace win32 {

// Converts text between code page 932, UTF-16 and UTF-8, mostly by one API call that measures and
// a second that fills. The strict functions return false on text that does not convert exactly,
// while the lossy ones put a substitute character in and carry on. The two public converters at
// the end share Convert, which goes through UTF-16 because Windows converts only to or from it.
// Lengths are passed explicitly, so the measured sizes leave out the terminator.
bool Widen(const char* cp932, std::wstring* out) {
  out->clear();
  if (!cp932 || !*cp932) return true;
  int length = static_cast<int>(strlen(cp932));
  int needed = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, cp932, length, nullptr, 0);
  if (needed <= 0) return false;
  out->resize(static_cast<size_t>(needed));
  return MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, cp932, length, out->data(), needed) ==
         needed;
}

// Fails if any character has no code page 932 form. WC_NO_BEST_FIT_CHARS matters here: without it
// Windows may put in a look-alike character, and the text would change without the lossy flag
// being set.
bool Narrow(const wchar_t* wide, size_t length, std::string* out) {
  out->clear();
  if (length == 0) return true;
  BOOL lossy = FALSE;
  int wlength = static_cast<int>(length);
  int needed = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wlength, nullptr, 0,
                                   nullptr, &lossy);
  if (needed <= 0 || lossy) return false;
  out->resize(static_cast<size_t>(needed));
  int written = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wlength, out->data(),
                                    needed, nullptr, &lossy);
  return written == needed && !lossy;
}

bool Narrow(const std::wstring& wide, std::string* out) {
  return Narrow(wide.data(), wide.size(), out);
}

// With flags 0 invalid bytes do not make the call fail, so a damaged text can still be shown. Null
// gives an empty string.
std::wstring WidenLossy(const char* cp932) {
  std::wstring out;
  if (!cp932 || !*cp932) return out;
  int length = static_cast<int>(strlen(cp932));
  int needed = MultiByteToWideChar(kCodePage, 0, cp932, length, nullptr, 0);
  if (needed <= 0) return out;
  out.resize(static_cast<size_t>(needed));
  MultiByteToWideChar(kCodePage, 0, cp932, length, out.data(), needed);
  return out;
}

// Each character that code page 932 lacks becomes "?", so the result may not convert back to the
// same text.
std::string NarrowLossy(const wchar_t* wide, size_t length) {
  std::string out;
  if (length == 0) return out;
  int wlength = static_cast<int>(length);
  int needed =
      WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wlength, nullptr, 0, "?", nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<size_t>(needed));
  WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wlength, out.data(), needed, "?",
                      nullptr);
  return out;
}

// A null path fails, but an empty one succeeds and leaves *out empty, as Widen does.
bool WidePath(const char* cp932_path, std::wstring* out) {
  if (!cp932_path || !Widen(cp932_path, out)) return false;
  // After the conversion a 0x5C trail byte is part of its character, so only
  // real separators are touched here.
  for (wchar_t& c : *out) {
    if (c == L'/') c = L'\\';
  }
  return true;
}

std::wstring WidenUtf8(const char* utf8) {
  std::wstring out;
  if (!utf8 || !*utf8) return out;
  int length = static_cast<int>(strlen(utf8));
  int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0);
  if (needed <= 0) return out;
  out.resize(static_cast<size_t>(needed));
  MultiByteToWideChar(CP_UTF8, 0, utf8, length, out.data(), needed);
  return out;
}

namespace {

void AppendUtf8(const wchar_t* wide, int length, std::string* out) {
  int needed = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  // The old end is kept because resize moves it; the new bytes go after the text already there.
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(needed));
  WideCharToMultiByte(CP_UTF8, 0, wide, length, out->data() + at, needed, nullptr, nullptr);
}

}  // namespace

// Takes the bytes of one character. Two UTF-16 units are the room there is: input that needs more
// makes the call fail, and *utf8 is then left untouched.
bool CharToUtf8(const char* cp932, size_t length, std::string* utf8) {
  wchar_t wide[2];
  int converted = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, cp932,
                                      static_cast<int>(length), wide, 2);
  if (converted <= 0) return false;
  utf8->clear();
  AppendUtf8(wide, converted, utf8);
  return true;
}

std::string ToUtf8Lenient(const std::string& cp932) {
  return common::LenientUtf8(cp932, CharToUtf8);
}

// Copies the whole text or nothing, since a cut could split a double-byte character. "abc" needs
// an out_size of 4; with 3 the buffer becomes an empty string and the result is false.
bool CopyOut(const std::string& text, char* out, size_t out_size) {
  if (!out || out_size == 0) return false;
  if (text.size() + 1 > out_size) {
    out[0] = '\0';
    return false;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace win32

namespace {

// Returns the bytes written without the terminator, 0 for an empty text, or -1 on failure. The
// buffer is emptied first, so a failed call leaves a valid empty string; text and out must
// therefore not be the same buffer.
int Convert(UINT from, UINT to, const char* text, char* out, size_t out_size) {
  if (out && out_size > 0) out[0] = '\0';
  if (!text || !out || out_size == 0) return -1;
  if (!*text) return 0;
  int length = static_cast<int>(strlen(text));
  int wide_length = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (wide_length <= 0) return -1;
  std::vector<wchar_t> wide(static_cast<size_t>(wide_length));
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, length, wide.data(), wide_length);
  BOOL lossy = FALSE;
  // The lossy flag may only be asked for with real code pages, not UTF-8.
  BOOL* lossy_flag = to == CP_UTF8 ? nullptr : &lossy;
  // (Text converted from code page 932 has no lone surrogates, so UTF-8
  // needs no checking flag; older systems refuse one.)
  DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int needed =
      WideCharToMultiByte(to, flags, wide.data(), wide_length, nullptr, 0, nullptr, lossy_flag);
  // The extra 1 is for the terminator: 3 bytes of output need an out_size of at least 4. Checking
  // before the second call means that no partial text reaches out.
  if (needed <= 0 || lossy || static_cast<size_t>(needed) + 1 > out_size) return -1;
  WideCharToMultiByte(to, flags, wide.data(), wide_length, out, needed, nullptr, lossy_flag);
  // The API adds no terminator when given an explicit length, so it is written here.
  out[needed] = '\0';
  return needed;
}

}  // namespace

int cp932_to_utf8(const char* text, char* out, size_t out_size) {
  return Convert(win32::kCodePage, CP_UTF8, text, out, out_size);
}

int utf8_to_cp932(const char* text, char* out, size_t out_size) {
  return Convert(CP_UTF8, win32::kCodePage, text, out, out_size);
}

}  // namespace plat
