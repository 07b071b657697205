// Script error reports with the call trail, and the debug log.
#include "engine/script/script_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/message_boxes.h"
#include "common/registry_store.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "platform/platform.h"

namespace vk {
namespace {

// Only Release silences reports and the log; Undecided behaves like Development in this code.
RunMode gRunMode = RunMode::Undecided;
DeveloperSwitches gSwitches{};
char gLogPath[512] = "debugout.log";
void (*gEditor)(const char*, int) = nullptr;
void (*gObserver)(const char*) = nullptr;
bool gReporting = false;  // a report is being shown (no nested reports)

void Append(TextBuffer* b, const char* text, size_t n) {
  // The extra byte is for the terminator, which each append rewrites. Capacity doubles from 256:
  // 250 bytes plus 10 need 261, so the buffer grows to 512. Even an empty append allocates, which
  // FormatValues() relies on.
  if (b->size + n + 1 > b->capacity) {
    size_t capacity = b->capacity ? b->capacity : 256;
    while (capacity < b->size + n + 1) capacity *= 2;
    b->data = static_cast<char*>(CheckedRealloc(b->data, capacity));
    b->capacity = capacity;
  }
  std::memcpy(b->data + b->size, text, n);
  b->size += n;
  b->data[b->size] = 0;
}

void AppendText(TextBuffer* b, const char* text) {
  Append(b, text, strlen(text));
}

// Name of the object a code address lies in; a frame outside every object
// is named "(null)".
const char* LevelName(CodeAddr addr) {
  ScriptObject* o = FindObjectAt(addr);
  return o ? o->name : "(null)";
}

void AppendLevel(TextBuffer* b, CodeAddr addr, int line) {
  // Large enough for any 32-bit line number: at most 11 characters, two parentheses and the
  // terminator.
  char number[16];
  AppendText(b, LevelName(addr));
  std::snprintf(number, sizeof number, "(%d)", line);
  AppendText(b, number);
}

void OpenEditorFor(ScriptThread* t, ScriptObject* obj, int line) {
  if (!gSwitches.autoOpenErrorLine || !gEditor) return;
  gEditor(obj->name, line);
  // When the failing object has no read marks, the callers are searched from the inside out. If
  // one of their frames has marks, the editor also opens the line of the thread's outermost frame.
  if (obj->readMarks > 0) return;
  for (int i = t->frameIndex - 1; i >= 0; --i) {
    if (t->frames[i].read_marks > 0) {
      gEditor(LevelName(t->frames[0].ip), t->frames[0].line);
      return;
    }
  }
}

char gRegGlobal[128] = "";
char gRegLocal[128] = "";

void StoreSwitch(const char* name, bool on) {
  // Until LoadDeveloperSwitches() has set a nonempty global name, a changed switch lives in memory
  // only.
  if (gRegGlobal[0]) RegSetInt(gRegGlobal, gRegLocal, name, on ? 1 : 0);
}

}  // namespace

void LoadDeveloperSwitches(const char* global, const char* local) {
  CopyBounded(gRegGlobal, sizeof gRegGlobal, global ? global : "");
  CopyBounded(gRegLocal, sizeof gRegLocal, local ? local : "");
  // The value names must match those in the setters letter for letter, spelling included, or
  // stored settings would no longer be found.
  gSwitches.reportNoVoice = RegGetInt(gRegGlobal, gRegLocal, "ReprotNoVoice", 1) != 0;
  gSwitches.reportNoPic = RegGetInt(gRegGlobal, gRegLocal, "ReprotNoPic", 1) != 0;
  gSwitches.autoOpenErrorLine = RegGetInt(gRegGlobal, gRegLocal, "AutoOpenErrorLine", 1) != 0;
  // The run mode is read at this moment, so SetRunMode() has to come first for release mode to
  // force this switch off.
  gSwitches.fastVoicePlay =
      gRunMode != RunMode::Release && RegGetInt(gRegGlobal, gRegLocal, "FastVoicePlay", 0) != 0;
}

void SetReportNoVoice(bool on) {
  gSwitches.reportNoVoice = on;
  StoreSwitch("ReprotNoVoice", on);
}
void SetReportNoPic(bool on) {
  gSwitches.reportNoPic = on;
  StoreSwitch("ReprotNoPic", on);
}
void SetAutoOpenErrorLine(bool on) {
  gSwitches.autoOpenErrorLine = on;
  StoreSwitch("AutoOpenErrorLine", on);
}
void SetFastVoicePlay(bool on) {
  if (gRunMode == RunMode::Release) return;
  gSwitches.fastVoicePlay = on;
  StoreSwitch("FastVoicePlay", on);
}

void SetRunMode(RunMode mode) {
  gRunMode = mode;
}
RunMode GetRunMode() {
  return gRunMode;
}
// Gives out the live switches; a change made through this reference is not stored, unlike one made
// by a setter.
DeveloperSwitches& Switches() {
  return gSwitches;
}
void SetReportObserver(void (*observer)(const char*)) {
  gObserver = observer;
}
void SetEditorHook(void (*open)(const char*, int)) {
  gEditor = open;
}
void SetDebugLogPath(const char* path) {
  CopyBounded(gLogPath, sizeof gLogPath, path);
}

// Builds "<trail> : <message>" for the running instruction.
static void BuildTrail(const char* message, TextBuffer* out) {
  // Without a running thread, or with an instruction outside every object, the text is the bare
  // message.
  ScriptThread* t = CurrentThread();
  ScriptObject* obj = t ? FindObjectAt(CurrentFrame(t).ip) : nullptr;
  if (!obj) {
    AppendText(out, message);
    return;
  }
  int d = t->frameIndex;
  // Shows at most the three nearest callers before the current frame. At depth 5 the loop covers
  // frames 2, 3 and 4, giving "a(1).b(2).c(3).d(4) : " and the message on a new line; at depth 1
  // it gives "a(1).b(2) : " and the message on the same line.
  int firstLevel = d >= 3 ? d - 3 : 0;
  for (int i = firstLevel; i < d; ++i) {
    AppendLevel(out, t->frames[i].ip, t->frames[i].line);
    AppendText(out, ".");
  }
  AppendLevel(out, CurrentFrame(t).ip, CurrentFrame(t).line);
  AppendText(out, d >= 3 ? " : \n" : " : ");
  AppendText(out, message);
}

void BuildErrorTrail(const char* message, char* out, size_t size) {
  TextBuffer b{};
  BuildTrail(message, &b);
  CopyBounded(out, size, b.data ? b.data : "");
  FreeTextBuffer(&b);
}

void ReportScriptError(const char* format, ...) {
  // The flag drops a report raised while another is being prepared, for instance from the editor
  // hook or the observer, which would otherwise recurse.
  if (gRunMode == RunMode::Release || gReporting) return;
  gReporting = true;
  va_list args;
  va_start(args, format);
  char* message = FormatText(format, args);
  va_end(args);
  ScriptThread* t = CurrentThread();
  ScriptObject* obj = t ? FindObjectAt(CurrentFrame(t).ip) : nullptr;
  if (obj) OpenEditorFor(t, obj, CurrentFrame(t).line);
  TextBuffer trail{};
  BuildTrail(message, &trail);
  // The trail holds its own copy of the message by now.
  CheckedFree(message);
  DebugLog(trail.data);
  if (gObserver) gObserver(trail.data);
  // The box shows at most 4 KB, cut at a character boundary.
  char* shown = static_cast<char*>(CheckedAlloc(4096));
  CopyBounded(shown, 4096, trail.data);
  FreeTextBuffer(&trail);
  // The guard ends before the box opens, so it does not cover errors raised while the box is up.
  gReporting = false;
  ErrorRetryBox("%s", shown);  // Cancel ends the program
  CheckedFree(shown);
}

void DebugLog(const char* text) {
  if (gRunMode == RunMode::Release) return;
  // Opened and closed for each entry, so earlier entries are already written if the program ends,
  // as it can from the error box. If the file can't be opened, the entry is dropped.
  plat::File* f = plat::file_open(gLogPath, "ab");
  if (!f) return;
  plat::CalendarTime now = plat::calendar_now();
  char stamp[32];
  // The remainders keep each field at two digits, so the stamp is 12 characters with its
  // underscore and trailing space.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d ", now.year % 100, now.month % 100,
                now.day % 100, now.hour % 100, now.minute % 100);
  plat::file_write(f, stamp, strlen(stamp));
  plat::file_write(f, text, strlen(text));
  plat::file_write(f, "\n", 1);
  plat::file_close(f);
}

void FormatValues(BuiltinCall& call, int count, TextBuffer* out) {
  // Fits the longest float in "%f " form: sign, 39 digits, point, 6 decimals and the space make 48
  // characters.
  char number[64];
  for (int k = 1; k <= count; ++k) {
    const Value* v = Arg(call, k);
    // A count beyond the arguments present ends the output early. Each printed value is followed
    // by a space, so 3 and "ab" give "3 ab ".
    if (!v) break;
    switch (v->type) {
      case kTypeInt:
        std::snprintf(number, sizeof number, "%d ", static_cast<int32_t>(v->payload));
        AppendText(out, number);
        break;
      case kTypeFloat:
        std::snprintf(number, sizeof number, "%f ", static_cast<double>(FloatBits(v->payload)));
        AppendText(out, number);
        break;
      case kTypeString:
        AppendText(out, StringText(v->payload));
        AppendText(out, " ");
        break;
      case kTypeIntArray:
        AppendText(out, "[INT_ARRAY] ");
        break;
      case kTypeFloatArray:
        AppendText(out, "[FIXED_ARRAY] ");
        break;
      case kTypeStringArray:
        AppendText(out, "[STRING_ARRAY] ");
        break;
      default:
        break;
    }
  }
  // Makes data a valid empty string when nothing was printed, so the caller can use it without a
  // null check.
  if (!out->data) AppendText(out, "");
}

void FreeTextBuffer(TextBuffer* buffer) {
  // The struct is reset afterwards, so the buffer can be filled again and holds no dangling
  // pointer.
  CheckedFree(buffer->data);
  *buffer = TextBuffer{};
}

}  // namespace vk
