// The general built-ins.
#include "engine/script/builtins_general.h"

#include <cmath>
#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/decimal_text.h"
#include "common/env_file.h"
#include "common/line_reader.h"
#include "common/message_boxes.h"
#include "common/name_hash.h"
#include "common/registry_store.h"
#include "common/resource_lookup.h"
#include "engine/script/builtin.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "engine/script/values.h"
#include "engine/shell/pump.h"

namespace vk {
namespace {

// 乱数の種に０が指定されました。
constexpr char kMsgRandZero[] =
    "\x97\x90\x90\x94\x82\xCC\x8E\xED\x82\xC9\x82O\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82"
    "\xB5\x82\xBD\x81"
    "B";
// 配列数は1以上を指定してください。
constexpr char kMsgArraySizeBelowOne[] =
    "\x94z\x97\xF1\x90\x94\x82\xCD"
    "1\x88\xC8\x8F\xE3\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81"
    "B";
// %s : 配列の要素数が多すぎます
constexpr char kMsgArrayTooLarge[] =
    "%s : \x94z\x97\xF1\x82\xCC\x97v\x91"
    "f\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
// %s : ファイルハンドル[%d]が不正です
constexpr char kMsgBadFileHandle[] =
    "%s : \x83t\x83@\x83"
    "C\x83\x8B\x83n\x83\x93\x83h\x83\x8B[%d]\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
// %s : 開いているファイルが多すぎます
constexpr char kMsgTooManyFiles[] =
    "%s : \x8AJ\x82\xA2\x82\xC4\x82\xA2\x82\xE9\x83t\x83@\x83"
    "C\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7";

// ＶＡＳＫＯＲ　スクリプトエンジン
constexpr char kDefaultTitle[] =
    "\x82u\x82\x60\x82r\x82j\x82n\x82q\x81@\x83X\x83N\x83\x8A\x83v\x83g\x83G\x83\x93\x83W\x83\x93";

// Multiplying by this turns degrees into radians. Pi is cut to ten decimals, so 180 degrees
// becomes 3.1415926535 and its sine comes out near 9e-11; a fuller pi would change results that
// scripts can see.
constexpr double kDegreeFactor = 0.017453292519444445;  // 3.1415926535 / 180

// State of the generator, shared by SeedRandom, RandomDraw and RandomState. It starts at 1, so
// without a seed the same sequence comes out on each run, beginning with 41.
uint32_t g_random_state = 1;
// Services supplied from outside through SetGeneralHooks. The pointers are null until then, so a
// handler must test a hook before it calls it.
GeneralHooks g_hooks = {};
// Path of the last dropped file: SetDroppedFile writes it, drag_accept_files empties it when
// switched on, and get_drag_filename$ reads it.
char g_dropped_file[260] = "";

// A handler whose service is not built yet says so and returns 0.
void ReportNotAvailable(BuiltinCall& call) {
  // Pushes no value; the calling handler still has to push its own result. The "?" keeps a null
  // name away from the text format.
  ReportScriptError(kMsgNotAvailable, call.key, call.name ? call.name : "?");
}

// ------------------------------------------------------------------ dialogs

enum class DialogIcon { None, Warning, Question, Error };

// The window's current title; the configured title while there is none.
void BoxCaption(plat::Window* owner, char* out, size_t size) {
  // Emptied first, so having no owner and having an owner with an empty title both lead to the
  // configured title below.
  out[0] = 0;
  if (owner) plat::window_get_title(owner, out, size);
  if (out[0] == 0) EnvString("TITLEBAR", out, size, kDefaultTitle);
}

// Formats the call's arguments into one text, shows it in a modal box and turns the answer into 1
// (ok, yes, retry) or 0. The text buffer belongs to this function and has to be freed on both ways
// out.
int ShowDialog(BuiltinCall& call, uint32_t buttons, DialogIcon icon) {
  TextBuffer text = {};
  FormatValues(call, call.argc, &text);
  // The buffer may hold no storage, in which case an empty text is shown instead of passing null
  // on.
  const char* body = text.data ? text.data : "";
  // Error texts go to the debug log in every run mode, before it is decided whether a box appears.
  if (icon == DialogIcon::Error) {
    DebugLog(body);
    // In release mode an error box is not shown and the script carries on as if the user had
    // agreed: 1 for a box with a choice, 0 for a plain ok box, the same value the shown box would
    // give.
    if (GetRunMode() == RunMode::Release) {
      FreeTextBuffer(&text);
      return buttons == plat::MB_OK ? 0 : 1;
    }
  }
  if (g_hooks.present) g_hooks.present();
  // Error boxes are never shown over the full-screen picture.
  if (icon == DialogIcon::Error && g_hooks.leaveFullScreen) g_hooks.leaveFullScreen();
  // The button set and the icon are separate bits of one flags word, so the icon is simply added
  // by OR; DialogIcon::None adds nothing.
  uint32_t flags = buttons;
  if (icon == DialogIcon::Warning) flags |= plat::MB_ICONWARNING;
  if (icon == DialogIcon::Question) flags |= plat::MB_ICONQUESTION;
  if (icon == DialogIcon::Error) flags |= plat::MB_ICONERROR;
  plat::Window* owner = BoxOwner();
  char caption[260];
  BoxCaption(owner, caption, sizeof caption);
  // ModalEnter and ModalLeave bracket the blocking call and must stay paired, so no return may be
  // placed between them.
  ModalEnter();
  int answer = plat::message_box(owner, body, caption, flags);
  ModalLeave();
  // Freed only now because body can point into this buffer while the box is open.
  FreeTextBuffer(&text);
  // A box with a single button carries no decision, so it reports 0 even though the answer is ok.
  if (buttons == plat::MB_OK) return 0;
  return (answer == plat::IDOK || answer == plat::IDYES || answer == plat::IDRETRY) ? 1 : 0;
}

// Buttons and icon are template arguments, so each combination becomes a plain function of the
// common handler signature that the table can point to without further data.
template <uint32_t Buttons, DialogIcon Icon>
bool BuiltinDialog(BuiltinCall& call) {
  PushInt(call, ShowDialog(call, Buttons, Icon));
  return true;
}

// ------------------------------------------------------------------ numbers

bool BuiltinRand(BuiltinCall& call) {
  // Zero is caught before the remainder, which would otherwise divide by zero. A draw of 41 with n
  // = 6 gives 5. Draws end at 32767, so a larger n never yields anything above that.
  int32_t n = ArgInt(call, 1);
  if (n == 0) {
    ReportScriptError("%s", kMsgRandZero);
    PushInt(call, 0);
    return true;
  }
  // The draw is never negative, so the remainder is too (also for n < 0).
  PushInt(call, RandomDraw() % n);
  return true;
}

// Gives a fraction from 0 up to but not including 1. The draw 32767 would give exactly 1.0, so it
// is thrown away and drawn again; the largest result is 32766 / 32767. One call can therefore
// advance the generator by more than one step.
bool BuiltinRandFloat(BuiltinCall& call) {
  int32_t draw;
  do {
    draw = RandomDraw();
  } while (draw == 32767);
  PushFloat(call, static_cast<float>(draw) / 32767.0f);
  return true;
}

// The clock is handed out as a signed number, so large readings appear negative to the script.
// timer_progress copes with this because it subtracts in unsigned arithmetic.
bool BuiltinTimer(BuiltinCall& call) {
  PushInt(call, static_cast<int32_t>(EngineClock()));
  return true;
}

// Scales a value by the share of a duration that has passed since start. With start 1000, duration
// 500, value 200 and the clock at 1250, 250 have elapsed and the result is 200 * 250 / 500 = 100.
bool BuiltinTimerProgress(BuiltinCall& call) {
  int32_t start = ArgInt(call, 1);
  int32_t duration = ArgInt(call, 2);
  int32_t value = ArgInt(call, 3);
  // An empty or negative duration counts as already finished. This also keeps zero out of the
  // division below.
  if (duration <= 0) {
    PushInt(call, value);
    return true;
  }
  // The unsigned subtraction stays right when the clock wraps between start and now. The
  // difference is then read as signed and widened to 64 bits, so that negating even the smallest
  // 32-bit value cannot overflow.
  int64_t e = static_cast<int32_t>(EngineClock() - static_cast<uint32_t>(start));
  if (e < 0) e = -e;
  // Capping the elapsed time at the duration makes the result stop at exactly value instead of
  // running past it.
  if (e > duration) e = duration;
  // The product needs 64 bits, while the quotient is never larger in size than value. Division
  // cuts toward zero: value 10 at 1 of 3 gives 3, and -10 gives -3.
  PushInt(call, static_cast<int32_t>(static_cast<uint32_t>(int64_t{value} * e / duration)));
  return true;
}

bool BuiltinMax(BuiltinCall& call) {
  int32_t a = ArgInt(call, 1), b = ArgInt(call, 2);
  PushInt(call, a > b ? a : b);
  return true;
}

bool BuiltinMin(BuiltinCall& call) {
  int32_t a = ArgInt(call, 1), b = ArgInt(call, 2);
  PushInt(call, a < b ? a : b);
  return true;
}

bool BuiltinAbs(BuiltinCall& call) {
  int32_t a = ArgInt(call, 1);
  // Negation in 32-bit wrap: the smallest integer stays itself.
  PushInt(call, a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a);
  return true;
}

// The script passes degrees. The function is evaluated in double and only the result is narrowed
// to float.
template <double (*Fn)(double)>
bool BuiltinTrig(BuiltinCall& call) {
  PushFloat(call, static_cast<float>(Fn(static_cast<double>(ArgFloat(call, 1)) * kDegreeFactor)));
  return true;
}

// The standard sine is overloaded, so these small wrappers provide one exact double-to-double
// signature that can serve as the template argument of BuiltinTrig.
double Sin(double x) {
  return std::sin(x);
}
double Cos(double x) {
  return std::cos(x);
}
double Tan(double x) {
  return std::tan(x);
}

// ------------------------------------------------------------------ arrays

void PushArray(BuiltinCall& call, int32_t arrayType, uint32_t handle) {
  Value v{0, arrayType, 3, handle};
  PushValue(call, v);
}

// Result of a failed dim_create and the only result of dim_release, so the script receives a value
// of the expected array type in both cases.
void PushDefaultArray(BuiltinCall& call, int32_t arrayType) {
  PushValue(call, DefaultValue(arrayType));
}

// Creates an array of up to three dimensions; arguments after the third are ignored. The element
// type goes to NewArray as the distance of ArrayType from kTypeIntArray, so the order of the array
// type constants matters.
template <int32_t ArrayType>
bool BuiltinDimCreate(BuiltinCall& call) {
  int given = call.argc > 3 ? 3 : call.argc;
  int32_t sizes[3] = {1, 1, 1};
  // Sizes are aligned to the right and missing leading dimensions stay 1: one argument 5 gives {1,
  // 1, 5}, and the arguments 2, 5 give {1, 2, 5}.
  for (int k = 0; k < given; ++k) sizes[3 - given + k] = ArgInt(call, k + 1);
  // A call without sizes needs its own test, because the defaults {1, 1, 1} would pass the range
  // checks.
  if (given == 0 || sizes[0] < 1 || sizes[1] < 1 || sizes[2] < 1) {
    ReportScriptError("%s", kMsgArraySizeBelowOne);
    PushDefaultArray(call, ArrayType);
    return true;
  }
  uint64_t count = uint64_t(sizes[0]) * uint64_t(sizes[1]) * uint64_t(sizes[2]);
  uint32_t handle = 0;
  if (count <= kMaxArrayElements)
    handle = NewArray(ArrayType - kTypeIntArray, uint32_t(sizes[0]), uint32_t(sizes[1]),
                      uint32_t(sizes[2]));
  // The handle is 0 both when the count is over the limit and when NewArray returns 0, so one
  // message covers the two cases.
  if (handle == 0) {
    ReportScriptError(kMsgArrayTooLarge, call.name ? call.name : "dim_create");
    PushDefaultArray(call, ArrayType);
    return true;
  }
  PushArray(call, ArrayType, handle);
  return true;
}

// Does no release work of its own: the arguments are not read, and the result is the default value
// of the array type.
template <int32_t ArrayType>
bool BuiltinDimRelease(BuiltinCall& call) {
  PushDefaultArray(call, ArrayType);
  return true;
}

// ------------------------------------------------------------------ text

// Pointer to character `n` of `text`, or to its end when it has fewer.
const char* CharAt(const char* text, size_t n) {
  // Testing for the terminator as well as the count keeps the walk inside the text when n is
  // larger than its length.
  while (n > 0 && *text) {
    text += CharLength(text);
    --n;
  }
  return text;
}

// Returns the next character as a number and moves p past it. At the end it returns 0 and leaves p
// in place. A two-byte character becomes lead byte times 256 plus second byte, for example 0x82
// 0x60 gives 0x8260. Only single-byte A to Z are folded; two-byte characters compare as they are.
uint32_t NextCode(const char*& p, bool ignoreCase) {
  uint8_t b = static_cast<uint8_t>(*p);
  if (b == 0) return 0;
  if (CharLength(p) == 2) {
    uint32_t code = (uint32_t{b} << 8) | static_cast<uint8_t>(p[1]);
    p += 2;
    return code;
  }
  ++p;
  if (ignoreCase && b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
  return b;
}

// The length is in characters, not bytes, which matches the positions used by strstr, strmid$,
// strleft$ and strright$.
bool BuiltinStrlen(BuiltinCall& call) {
  PushInt(call, static_cast<int32_t>(CharCount(ArgString(call, 1))));
  return true;
}

// The second argument is passed first, so the sign tells how argument 2 stands to argument 1: for
// "a" and "b" the result is 1.
bool BuiltinStrcmp(BuiltinCall& call) {
  PushInt(call, CompareChars(ArgString(call, 2), ArgString(call, 1), false));
  return true;
}

// Same argument order as strcmp, with single-byte Latin letters compared without regard to case.
bool BuiltinStricmp(BuiltinCall& call) {
  PushInt(call, CompareChars(ArgString(call, 2), ArgString(call, 1), true));
  return true;
}

// Returns the character position of the first match, counted from 0, or -1. Moving by whole
// characters keeps a match from starting on the second byte of a two-byte character.
bool BuiltinStrstr(BuiltinCall& call) {
  const char* s = ArgString(call, 1);
  const char* t = ArgString(call, 2);
  size_t tlen = std::strlen(t);
  int32_t pos = 0;
  for (const char* p = s;; p += CharLength(p), ++pos) {
    // The comparison comes before the end test, so an empty search text matches at 0 even in an
    // empty string.
    if (std::strncmp(p, t, tlen) == 0) {
      PushInt(call, pos);
      return true;
    }
    if (*p == 0) break;
  }
  PushInt(call, -1);
  return true;
}

// Takes count characters from the zero-based position start: "abcdef", 2, 3 gives "cde". A count
// that runs past the end yields what is left; a start outside the text yields an empty text.
bool BuiltinStrmid(BuiltinCall& call) {
  const char* s = ArgString(call, 1);
  int32_t start = ArgInt(call, 2);
  int32_t count = ArgInt(call, 3);
  if (start < 0 || count <= 0 || static_cast<size_t>(start) >= CharCount(s)) {
    PushText(call, "");
    return true;
  }
  // Both ends are found by walking characters, then the byte distance between them is copied out,
  // so a two-byte character is never split.
  const char* from = CharAt(s, static_cast<size_t>(start));
  const char* to = CharAt(from, static_cast<size_t>(count));
  PushTextN(call, from, static_cast<size_t>(to - from));
  return true;
}

bool BuiltinStrleft(BuiltinCall& call) {
  const char* s = ArgString(call, 1);
  int32_t n = ArgInt(call, 2);
  // With n of 0 or less both pointers are equal and the text is empty; with n beyond the length
  // CharAt stops at the end and the whole text results.
  const char* to = n > 0 ? CharAt(s, static_cast<size_t>(n)) : s;
  PushTextN(call, s, static_cast<size_t>(to - s));
  return true;
}

// Skips the first len - n characters: for "abcde" and 2 it skips 3 and gives "de". The two tests
// before the subtraction keep it from going below zero.
bool BuiltinStrright(BuiltinCall& call) {
  const char* s = ArgString(call, 1);
  int32_t n = ArgInt(call, 2);
  size_t len = CharCount(s);
  if (n <= 0) {
    PushText(call, "");
  } else if (static_cast<size_t>(n) >= len) {
    PushText(call, s);
  } else {
    PushText(call, CharAt(s, len - static_cast<size_t>(n)));
  }
  return true;
}

// Converts a private copy in place, since the argument text is read-only. The length measured
// beforehand is used for the push, so Convert has to keep the number of bytes unchanged.
template <void (*Convert)(char*)>
bool BuiltinCaseCopy(BuiltinCall& call) {
  const char* s = ArgString(call, 1);
  size_t len = std::strlen(s);
  char* copy = static_cast<char*>(CheckedAlloc(len + 1));
  std::memcpy(copy, s, len + 1);
  Convert(copy);
  PushTextN(call, copy, len);
  CheckedFree(copy);
  return true;
}

bool BuiltinItoa(BuiltinCall& call) {
  // The longest value, "-2147483648", takes 11 characters and a terminator, so 16 bytes are
  // enough.
  char text[16];
  IntToText(ArgInt(call, 1), text, sizeof text);
  PushText(call, text);
  return true;
}

bool BuiltinAtoi(BuiltinCall& call) {
  PushInt(call, TextToInt(ArgString(call, 1)));
  return true;
}

// Counts commas and adds one, so an empty text has one field. Quotes have no effect here, just as
// in csv_get$, which keeps the count and the field numbers in step.
bool BuiltinCsvCount(BuiltinCall& call) {
  int32_t commas = 0;
  for (const char* p = ArgString(call, 1); *p; p += CharLength(p))
    if (*p == ',') ++commas;
  PushInt(call, commas + 1);
  return true;
}

// Trims bytes up to the blank at both ends of [*from, *to).
void TrimBlanks(const char** from, const char** to) {
  while (*from < *to && static_cast<uint8_t>(**from) <= 0x20) ++*from;
  while (*to > *from && static_cast<uint8_t>((*to)[-1]) <= 0x20) --*to;
}

// Removes one surrounding pair of quotes and leaves inner ones. The length test stops a lone quote
// from being taken as both the opening and the closing one.
void StripQuotes(const char** from, const char** to) {
  if (*to - *from >= 2 && **from == '"' && (*to)[-1] == '"') {
    ++*from;
    --*to;
  }
}

// Field numbers start at 0: from "a,b,c" number 1 gives "b", while number 3 and negative numbers
// give an empty text.
bool BuiltinCsvGet(BuiltinCall& call) {
  const char* p = ArgString(call, 1);
  int32_t n = ArgInt(call, 2);
  // Step over n commas; fewer fields than that give an empty text.
  for (int32_t field = 0; field < n; ++field) {
    while (*p && *p != ',') p += CharLength(p);
    // Running out of text turns n negative, which sends a number that is too large down the same
    // path as one that was negative from the start.
    if (*p == 0) n = -1;
    if (n < 0) break;
    ++p;
  }
  if (n < 0) {
    PushText(call, "");
    return true;
  }
  const char* end = p;
  while (*end && *end != ',') end += CharLength(end);
  // Blanks are trimmed before the quotes come off, so blanks outside the quotes vanish and those
  // inside are kept.
  TrimBlanks(&p, &end);
  StripQuotes(&p, &end);
  PushTextN(call, p, static_cast<size_t>(end - p));
  return true;
}

bool BuiltinNameHash(BuiltinCall& call) {
  PushInt(call, static_cast<int32_t>(LowerNameHash(ArgString(call, 1))));
  return true;
}

// ------------------------------------------------------------------ data files

constexpr int kMaxDataFiles = 32;
// Shared by the line buffers, the pending text and the field buffers. Because they are equal, a
// field cut from the pending text always fits its destination.
constexpr size_t kPendingSize = 512;

// One open data file. A slot is in use exactly while stream is not null; both the search for a
// free slot and the handle check rely on that.
struct DataFile {
  ResStream* stream;
  LineReader* reader;
  char pending[kPendingSize];  // the rest of the current line not yet consumed
  // Tells whether pending still holds unread text. Field and line reads both check it before they
  // fetch a new line.
  bool has_pending;
};

// A script handle is the slot number plus 1, so 0 never names a file. Static storage starts
// zeroed, which makes the slots free at first.
DataFile g_files[kMaxDataFiles];

// Adapter that lets a LineReader pull its bytes from a stream; ctx is the stream handed to
// LineReaderInit.
size_t ReadFromStream(void* ctx, void* buffer, size_t size) {
  return ResRead(static_cast<ResStream*>(ctx), buffer, size);
}

// Checks the range before touching the table, then that the slot is open. A bad handle is reported
// here, so callers need no message of their own, but they still have to push a result.
DataFile* FileOfHandle(BuiltinCall& call, int32_t handle) {
  if (handle >= 1 && handle <= kMaxDataFiles && g_files[handle - 1].stream)
    return &g_files[handle - 1];
  ReportScriptError(kMsgBadFileHandle, call.name ? call.name : "file", handle);
  return nullptr;
}

// The next line with its comment removed and its ends trimmed; empty lines
// are skipped. False at the end of the file.
bool NextDataLine(DataFile* f, char* out, size_t size) {
  char line[kPendingSize];
  while (ReadLine(f->reader, line, sizeof line) >= 0) {
    // Ends the line at the first ";" or "//": "10, 20 ; note" becomes "10, 20" once trimmed.
    char* end = line;
    while (*end && *end != ';' && !(end[0] == '/' && end[1] == '/')) end += CharLength(end);
    const char* from = line;
    const char* to = end;
    TrimBlanks(&from, &to);
    // A line that was blank or held only a comment is passed over, so callers never receive an
    // empty line.
    if (from == to) continue;
    size_t n = static_cast<size_t>(to - from);
    if (n >= size) n = size - 1;
    std::memmove(out, from, n);
    out[n] = 0;
    return true;
  }
  return false;
}

// The next comma-separated field, across lines. False at the end.
bool NextField(DataFile* f, char* out, size_t size) {
  // A new line is fetched only when the previous one is used up, which is how consecutive reads
  // run on across line ends.
  if (!f->has_pending) {
    if (!NextDataLine(f, f->pending, sizeof f->pending)) return false;
    f->has_pending = true;
  }
  const char* p = f->pending;
  // Each quote flips this flag, and commas count as separators only while it is off. The line
  // "a,b",3 therefore yields "a,b" with its quotes, then 3; file_read$ removes the quotes later.
  bool quoted = false;
  while (*p && (quoted || *p != ',')) {
    if (*p == '"') quoted = !quoted;
    p += CharLength(p);
  }
  const char* from = f->pending;
  const char* to = p;
  TrimBlanks(&from, &to);
  size_t n = static_cast<size_t>(to - from);
  if (n >= size) n = size - 1;
  std::memmove(out, from, n);
  out[n] = 0;
  // Steps over the separating comma if there is one; at the end of the line p already stands on
  // the terminator.
  const char* rest = *p == ',' ? p + 1 : p;
  while (*rest && static_cast<uint8_t>(*rest) <= 0x20) ++rest;
  // If only blanks follow the comma the line is finished, so "1,2," gives two fields and no empty
  // third. An empty field in the middle, as in "1,,2", is returned as an empty text.
  if (*rest) {
    // Source and target lie in the same buffer and can overlap, so this has to be memmove; the
    // extra byte carries the terminator along.
    std::memmove(f->pending, rest, std::strlen(rest) + 1);
  } else {
    f->pending[0] = 0;
    f->has_pending = false;
  }
  return true;
}

bool BuiltinFileOpen(BuiltinCall& call) {
  int slot = 0;
  while (slot < kMaxDataFiles && g_files[slot].stream) ++slot;
  // A full table is reported and answered with 0, a handle that FileOfHandle rejects.
  if (slot == kMaxDataFiles) {
    ReportScriptError(kMsgTooManyFiles, call.name ? call.name : "file_open");
    PushInt(call, 0);
    return true;
  }
  DataFile& f = g_files[slot];
  f.stream = Ffopen(ArgString(call, 1), "r");
  f.reader = static_cast<LineReader*>(CheckedCalloc(1, sizeof(LineReader)));
  // The reader keeps drawing on this stream, so the stream must be opened first and stay open as
  // long as the reader is used.
  LineReaderInit(f.reader, ReadFromStream, f.stream);
  // The slot may have served another file before; without this reset its leftover text could be
  // read as part of the new one.
  f.pending[0] = 0;
  f.has_pending = false;
  PushInt(call, slot + 1);
  return true;
}

// Clearing stream is what frees the slot for file_open, and clearing reader keeps a later call
// from freeing the same memory again.
void CloseDataFile(DataFile* f) {
  if (f->stream) ResClose(f->stream);
  CheckedFree(f->reader);
  f->stream = nullptr;
  f->reader = nullptr;
  f->has_pending = false;
}

bool BuiltinFileClose(BuiltinCall& call) {
  if (DataFile* f = FileOfHandle(call, ArgInt(call, 1))) CloseDataFile(f);
  PushInt(call, 0);
  return true;
}

// Consumes one field and returns it as a number. The end of the file and a bad handle also give 0,
// so a script cannot tell them from a stored 0.
bool BuiltinFileRead(BuiltinCall& call) {
  char field[kPendingSize];
  DataFile* f = FileOfHandle(call, ArgInt(call, 1));
  PushInt(call, (f && NextField(f, field, sizeof field)) ? TextToInt(field) : 0);
  return true;
}

// Shares its position with file_read, so numbers and texts can be read alternately from one line.
// The end of the file gives an empty text.
bool BuiltinFileReadText(BuiltinCall& call) {
  char field[kPendingSize];
  DataFile* f = FileOfHandle(call, ArgInt(call, 1));
  if (!f || !NextField(f, field, sizeof field)) {
    PushText(call, "");
    return true;
  }
  const char* from = field;
  const char* to = field + std::strlen(field);
  StripQuotes(&from, &to);
  PushTextN(call, from, static_cast<size_t>(to - from));
  return true;
}

// Returns what field reads have left of the current line before fetching another: after file_read
// took 1 from "1,2,3", this gives "2,3". Comments and blank lines are already removed.
bool BuiltinFileReadLine(BuiltinCall& call) {
  DataFile* f = FileOfHandle(call, ArgInt(call, 1));
  char line[kPendingSize];
  if (f && f->has_pending) {
    PushText(call, f->pending);
    f->pending[0] = 0;
    f->has_pending = false;
  } else if (f && NextDataLine(f, line, sizeof line)) {
    PushText(call, line);
  } else {
    PushText(call, "");
  }
  return true;
}

// ------------------------------------------------------------------ registry

bool BuiltinRegWrite(BuiltinCall& call) {
  // The two configured names select where the game's values live; reg_write, reg_write_string and
  // the reading calls must use the same pair to find each other's entries.
  RegSetInt(GameRegGlobal(), GameRegLocal(), ArgString(call, 1), ArgInt(call, 2));
  PushInt(call, 0);
  return true;
}

bool BuiltinRegWriteString(BuiltinCall& call) {
  RegSetString(GameRegGlobal(), GameRegLocal(), ArgString(call, 1), ArgString(call, 2));
  PushInt(call, 0);
  return true;
}

bool BuiltinRegRead(BuiltinCall& call) {
  PushInt(call, RegGetInt(GameRegGlobal(), GameRegLocal(), ArgString(call, 1), ArgInt(call, 2)));
  return true;
}

bool BuiltinRegReadText(BuiltinCall& call) {
  char text[512];
  RegGetString(GameRegGlobal(), GameRegLocal(), ArgString(call, 1), ArgString(call, 2), text,
               sizeof text);
  PushText(call, text);
  return true;
}

// ------------------------------------------------------------------ window and system

bool BuiltinClientWidth(BuiltinCall& call) {
  // Read from the settings on the first call and kept, so a later change of CLIENT_WIDTH has no
  // effect on this built-in.
  static const int32_t width = EnvInt("CLIENT_WIDTH", 640);
  PushInt(call, width);
  return true;
}

bool BuiltinClientHeight(BuiltinCall& call) {
  static const int32_t height = EnvInt("CLIENT_HEIGHT", 480);
  PushInt(call, height);
  return true;
}

// Without the hook the script gets the message and page number 0.
bool BuiltinGetFrontbuffer(BuiltinCall& call) {
  if (!g_hooks.getFrontbuffer) ReportNotAvailable(call);
  PushInt(call, g_hooks.getFrontbuffer ? g_hooks.getFrontbuffer() : 0);
  return true;
}

bool BuiltinSetFrontbuffer(BuiltinCall& call) {
  // Stays 0 when there is no hook. It is pushed on the failing path as well, so the script
  // receives one result whatever happens.
  int32_t previous = 0;
  if (!g_hooks.setFrontbuffer) {
    ReportNotAvailable(call);
  } else if (!g_hooks.setFrontbuffer(ArgInt(call, 1), &previous)) {
    // set_frontbuffer : ページが存在しません
    ReportScriptError(
        "set_frontbuffer : "
        "\x83y\x81[\x83W\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1");
  }
  PushInt(call, previous);
  return true;
}

// Without a display-mode service the game always runs in a window; asking
// for a switch then reports the service as not yet available.
bool BuiltinScreenMode(BuiltinCall& call) {
  // Without arguments the call only asks for the current mode; with one it requests the switch
  // first.
  if (call.argc >= 1) {
    if (g_hooks.setScreenMode) {
      g_hooks.setScreenMode(ArgInt(call, 1) != 0);
    } else {
      ReportNotAvailable(call);
    }
  }
  // Read after the request, so the result is the mode now in force rather than the one asked for.
  // A missing query hook counts as windowed.
  PushInt(call, (g_hooks.isFullScreen && g_hooks.isFullScreen()) ? 1 : 0);
  return true;
}

bool BuiltinSetWallpaper(BuiltinCall& call) {
  int32_t style = ArgInt(call, 2);
  // Styles other than 1 and 2 fall back to 0 before they reach the platform layer.
  if (style != 1 && style != 2) style = 0;
  PushInt(call, plat::desktop_set_wallpaper(ArgString(call, 1), style));
  return true;
}

bool BuiltinDragAcceptFiles(BuiltinCall& call) {
  bool on = ArgInt(call, 1) != 0;
  // Switching on forgets the previous drop, so a script that polls get_drag_filename$ does not
  // take an old path for a new one. Switching off keeps the path.
  if (on) g_dropped_file[0] = 0;
  if (g_hooks.dragAcceptFiles) {
    g_hooks.dragAcceptFiles(on);
  } else {
    ReportNotAvailable(call);
  }
  PushInt(call, 0);
  return true;
}

// Reading does not clear the path: repeated calls return the same text until a new drop or a new
// drag_accept_files. An empty text means nothing has been dropped.
bool BuiltinGetDragFilename(BuiltinCall& call) {
  PushText(call, g_dropped_file);
  return true;
}

bool BuiltinOpenUrl(BuiltinCall& call) {
  const char* address = ArgString(call, 1);
  size_t len = std::strlen(address);
  // Seven bytes of prefix plus the terminator make 8: an address of 11 characters needs 19 bytes.
  // The second copy takes len + 1 bytes and so brings the terminator.
  char* url = static_cast<char*>(CheckedAlloc(len + 8));
  std::memcpy(url, "http://", 7);
  std::memcpy(url + 7, address, len + 1);
  if (g_hooks.leaveFullScreen) g_hooks.leaveFullScreen();
  plat::shell_open("open", url);
  CheckedFree(url);
  PushInt(call, 0);
  return true;
}

// Only the last part of the path is used. folder_release reduces its argument in the same way, so
// the same text names the same folder in both calls.
bool BuiltinFolderAdd(BuiltinCall& call) {
  RegisterSearchFolder(BaseName(ArgString(call, 1)), false);
  PushInt(call, 0);
  return true;
}

bool BuiltinFolderRelease(BuiltinCall& call) {
  DropSearchFolder(BaseName(ArgString(call, 1)));
  PushInt(call, 0);
  return true;
}

bool BuiltinInputDebounce(BuiltinCall& call) {
  // The mask is the second argument; a call with fewer than two uses 1.
  int32_t mask = call.argc < 2 ? 1 : ArgInt(call, 2);
  if (g_hooks.setClickFilter) {
    g_hooks.setClickFilter(mask);
  } else {
    ReportNotAvailable(call);
  }
  PushInt(call, 0);
  return true;
}

// One body for mouse_disable and mouse_enable. The menu is refreshed after the block has changed,
// so it can reflect the new state, and that hook is optional.
template <bool Blocked>
bool BuiltinMouseBlock(BuiltinCall& call) {
  if (g_hooks.blockInput) {
    g_hooks.blockInput(Blocked);
    if (g_hooks.refreshMenu) g_hooks.refreshMenu();
  } else {
    ReportNotAvailable(call);
  }
  PushInt(call, 0);
  return true;
}

bool BuiltinMouseMove(BuiltinCall& call) {
  if (g_hooks.warpCursor) {
    g_hooks.warpCursor(ArgInt(call, 1), ArgInt(call, 2));
  } else {
    ReportNotAvailable(call);
  }
  PushInt(call, 0);
  return true;
}

// Uses a different hook from mouse_move, so the two built-ins can be supplied or missing
// independently.
bool BuiltinMouseSetPos(BuiltinCall& call) {
  if (g_hooks.setMousePos) {
    g_hooks.setMousePos(ArgInt(call, 1), ArgInt(call, 2));
  } else {
    ReportNotAvailable(call);
  }
  PushInt(call, 0);
  return true;
}

using plat::MB_OK;
using plat::MB_OKCANCEL;
using plat::MB_RETRYCANCEL;
using plat::MB_YESNO;
constexpr DialogIcon kNone = DialogIcon::None;
constexpr DialogIcon kWarn = DialogIcon::Warning;
constexpr DialogIcon kAsk = DialogIcon::Question;
constexpr DialogIcon kErr = DialogIcon::Error;

// Binds the fixed keys to their handlers. The key is what counts at run time; the names on the
// right are only for the reader. A handler without a row here is not registered by
// RegisterGeneralBuiltins.
constexpr BuiltinBinding kGeneralBuiltins[] = {
    {0x4D2D4277, BuiltinDialog<MB_OK, kNone>},           // dialog_ok
    {0x0D141855, BuiltinDialog<MB_OKCANCEL, kNone>},     // dialog_okcancel
    {0x693D9729, BuiltinDialog<MB_YESNO, kNone>},        // dialog_yesno
    {0xE218BA5F, BuiltinDialog<MB_RETRYCANCEL, kNone>},  // dialog_retrycancel
    {0xD0F4B51A, BuiltinDialog<MB_OK, kWarn>},           // dialog_warning_ok
    {0xEDFD552C, BuiltinDialog<MB_OKCANCEL, kWarn>},     // dialog_warning_okcancel
    {0x8DC0D2CD, BuiltinDialog<MB_YESNO, kWarn>},        // dialog_warning_yesno
    {0x253982F4, BuiltinDialog<MB_RETRYCANCEL, kWarn>},  // dialog_warning_retrycancel
    {0x67444F84, BuiltinDialog<MB_OK, kAsk>},            // dialog_ask_ok
    {0x1576CCEC, BuiltinDialog<MB_OKCANCEL, kAsk>},      // dialog_ask_okcancel
    {0x5F7FFD3B, BuiltinDialog<MB_YESNO, kAsk>},         // dialog_ask_yesno
    {0x6E7F7FB7, BuiltinDialog<MB_RETRYCANCEL, kAsk>},   // dialog_ask_retrycancel
    {0xDF644F85, BuiltinDialog<MB_OK, kErr>},            // dialog_error_ok
    {0xB5551FDF, BuiltinDialog<MB_OKCANCEL, kErr>},      // dialog_error_okcancel
    {0x65D3B77C, BuiltinDialog<MB_YESNO, kErr>},         // dialog_error_yesno
    {0x4020C370, BuiltinDialog<MB_RETRYCANCEL, kErr>},   // dialog_error_retrycancel
    {0xC6282F19, BuiltinRand},                           // rand
    {0x46B18379, BuiltinRandFloat},                      // rand!
    {0x6584F13E, BuiltinTimer},                          // timer
    {0xEE6B328D, BuiltinTimerProgress},                  // timer_progress
    {0x6CFC884A, BuiltinMax},                            // max
    {0x3D053317, BuiltinMin},                            // min
    {0x959B0A16, BuiltinAbs},                            // abs
    {0xEE2B6D92, BuiltinTrig<Sin>},                      // sin%
    {0x12877048, BuiltinTrig<Cos>},                      // cos%
    {0xBDAA8E96, BuiltinTrig<Tan>},                      // tan%
    {0x96B07AEE, BuiltinDimCreate<kTypeIntArray>},       // dim_create#
    {0x2CD009AF, BuiltinDimCreate<kTypeFloatArray>},     // dim_create!#
    {0x1F57B724, BuiltinDimCreate<kTypeStringArray>},    // dim_create$#
    {0x3A49E325, BuiltinDimRelease<kTypeIntArray>},      // dim_release#
    {0x20CAEB0E, BuiltinDimRelease<kTypeFloatArray>},    // dim_release!#
    {0x134D5585, BuiltinDimRelease<kTypeStringArray>},   // dim_release$#
    {0xB0C8F550, BuiltinStrlen},                         // strlen
    {0x5C823701, BuiltinStrcmp},                         // strcmp
    {0x45815F6D, BuiltinStricmp},                        // stricmp
    {0x69DB4512, BuiltinStrstr},                         // strstr
    {0x8AEF9167, BuiltinStrmid},                         // strmid$
    {0x06906970, BuiltinStrleft},                        // strleft$
    {0x25401A1F, BuiltinStrright},                       // strright$
    {0xAD74D9AC, BuiltinCaseCopy<LowerCp932>},           // strlwr$
    {0x266A3C79, BuiltinCaseCopy<UpperCp932>},           // strupr$
    {0x6F769889, BuiltinItoa},                           // itoa$
    {0x109CA5DB, BuiltinAtoi},                           // atoi
    {0x00D696CC, BuiltinCsvCount},                       // csv_count
    {0x3FE05B39, BuiltinCsvGet},                         // csv_get$
    {0x4694366A, BuiltinNameHash},                       // name_hash
    {0xE4E3B40D, BuiltinFileOpen},                       // file_open
    {0xD6333B3C, BuiltinFileClose},                      // file_close
    {0x2539D212, BuiltinFileRead},                       // file_read
    {0x55232561, BuiltinFileReadText},                   // file_read$
    {0x6008BEBB, BuiltinFileReadLine},                   // file_read_line$
    {0x9A1ACECA, BuiltinRegWrite},                       // reg_write
    {0xEDB64309, BuiltinRegWriteString},                 // reg_write_string
    {0x80177286, BuiltinRegRead},                        // reg_read
    {0xA2E45C9C, BuiltinRegReadText},                    // reg_read$
    {0xE06200C4, BuiltinClientWidth},                    // client_width
    {0x8C283F7F, BuiltinClientHeight},                   // client_height
    {0x3E11F2C5, BuiltinGetFrontbuffer},                 // get_frontbuffer
    {0x2399D761, BuiltinSetFrontbuffer},                 // set_frontbuffer
    {0x62374297, BuiltinScreenMode},                     // screen_mode
    {0x4AFC6E20, BuiltinSetWallpaper},                   // set_wallpaper
    {0x42D7C922, BuiltinDragAcceptFiles},                // drag_accept_files
    {0xC32E286F, BuiltinGetDragFilename},                // get_drag_filename$
    {0xDACA10AF, BuiltinOpenUrl},                        // open_url
    {0x4FAC462C, BuiltinFolderAdd},                      // folder_add
    {0xF4BB403D, BuiltinFolderRelease},                  // folder_release
    {0xB7E3E81C, BuiltinInputDebounce},                  // input_debounce
    {0x60085FA4, BuiltinMouseBlock<true>},               // mouse_disable
    {0x44BC7555, BuiltinMouseBlock<false>},              // mouse_enable
    {0xD4590BD3, BuiltinMouseMove},                      // mouse_move
    {0xB84C9953, BuiltinMouseSetPos},                    // mouse_set_pos
};

}  // namespace

void SeedRandom(uint32_t seed) {
  g_random_state = seed;
}

// Linear congruential step modulo 2^32; bits 16 to 30 form the result, from 0 to 32767. From state
// 1 the new state is 2745024 and the draw 41, followed by 18467. Changing a constant changes the
// sequence for any given seed.
int32_t RandomDraw() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_random_state >> 16) & 0x7FFF);
}

// Passing this value to SeedRandom later resumes the sequence at exactly this point.
uint32_t RandomState() {
  return g_random_state;
}

// Turns calendar fields into seconds since 1 January 1970 without any time zone shift. January and
// February count as the end of the previous year, which puts the leap day last.
uint32_t CalendarSeconds(const plat::CalendarTime& t) {
  // Days from the civil date (proleptic Gregorian calendar).
  int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too, so the year within the 400-year era is always 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t m = t.month;
  // Day of a year that starts on 1 March: that day gives 0, 1 January gives 306 and 29 February
  // gives 365.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the distance to 1 January 1970. For that date era is 4
  // and doe 135080, so 584388 + 135080 - 719468 = 0.
  int64_t days = era * 146097 + doe - 719468;
  int64_t secs = days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  // The cut to 32 bits wraps, so dates before 1970 come out as large positive numbers.
  return static_cast<uint32_t>(secs);
}

// Looked up on the first call and kept in a static buffer, so the pointer stays valid and later
// changes of the setting are not seen.
const char* GameRegGlobal() {
  static char global[128];
  static bool read = false;
  if (!read) {
    EnvString("REG_GLOBAL", global, sizeof global, "VASKOR_SYSTEM");
    read = true;
  }
  return global;
}

const char* GameRegLocal() {
  static char local[128];
  static bool read = false;
  if (!read) {
    EnvString("REG_LOCAL", local, sizeof local, "VASKOR_RUNTIME");
    read = true;
  }
  return local;
}

// Replaces the whole set: a hook left null in the new one is switched off even if it was set
// before.
void SetGeneralHooks(const GeneralHooks& hooks) {
  g_hooks = hooks;
}

// Copies the path, bounded by the buffer size, so the caller's text need not outlive the call.
void SetDroppedFile(const char* path) {
  CopyBounded(g_dropped_file, sizeof g_dropped_file, path);
}
const char* DroppedFile() {
  return g_dropped_file;
}

void RegisterGeneralBuiltins() {
  RegisterBuiltins(kGeneralBuiltins, sizeof kGeneralBuiltins / sizeof kGeneralBuiltins[0]);
}

// Visits unused slots as well; the stream test in CloseDataFile keeps it from closing a stream
// that is not there.
void CloseAllDataFiles() {
  for (DataFile& f : g_files) CloseDataFile(&f);
}

size_t CharCount(const char* text) {
  size_t n = 0;
  for (; *text; text += CharLength(text)) ++n;
  return n;
}

// Compares character codes and returns -1, 0 or 1. The end counts as code 0, so a text sorts
// before any longer text that begins with it: "a" against "ab" gives -1. Two-byte characters sort
// after single-byte ones because their codes are larger.
int CompareChars(const char* a, const char* b, bool ignoreCase) {
  for (;;) {
    uint32_t ca = NextCode(a, ignoreCase);
    uint32_t cb = NextCode(b, ignoreCase);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

}  // namespace vk
