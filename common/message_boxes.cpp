/*
 * Formats printf-style messages and shows them in message boxes of five kinds. The public
 * functions go through ShowFormatted, which owns the text, to ShowBox, which runs the hooks, sets
 * the clipboard and caption and returns the button chosen. Owner, default caption and hooks sit in
 * one global state without a lock, so the setters have to run before the boxes that should use
 * them.
 */
#include "common/message_boxes.h"

#include <cstdio>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "platform/platform.h"

namespace vk {
namespace {

// The window title's default (the engine's name), used until the main
// window exists.
constexpr char kEngineTitle[] =
    "\x82\x75\x82\x60\x82\x72\x82\x6A\x82\x6E\x82\x71\x81\x40\x83\x58\x83\x4E\x83\x8A\x83\x76\x83"
    "\x67\x83\x47\x83\x93\x83\x57\x83\x93";
constexpr size_t kCaptionSize = 260;

struct BoxState {
  plat::Window* owner = nullptr;
  char defaultCaption[kCaptionSize] = {};
  // Separate from the text, so that a caption deliberately set to empty is not replaced by
  // kEngineTitle.
  bool defaultSet = false;
  void (*beforeError)() = nullptr;
  void (*cancel)() = nullptr;
  void (*modalEnter)() = nullptr;
  void (*modalLeave)() = nullptr;
};
BoxState g_box;

enum class BoxKind { ErrorRetry, Error, Warning, Info, Question };

uint32_t FlagsOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::ErrorRetry:
      return plat::MB_RETRYCANCEL | plat::MB_ICONERROR;
    case BoxKind::Error:
      return plat::MB_OK | plat::MB_ICONERROR;
    case BoxKind::Warning:
      return plat::MB_OK | plat::MB_ICONWARNING;
    case BoxKind::Info:
      return plat::MB_OK;
    case BoxKind::Question:
      return plat::MB_YESNO | plat::MB_ICONQUESTION;
  }
  return plat::MB_OK;
}

bool IsErrorKind(BoxKind kind) {
  return kind == BoxKind::ErrorRetry || kind == BoxKind::Error;
}

void CurrentCaption(char* out, size_t size) {
  // With an owner its title is used even when empty; this line keeps the caption terminated should
  // the title call write nothing.
  out[0] = 0;
  if (g_box.owner) plat::window_get_title(g_box.owner, out, size);
  if (!g_box.owner) CopyBounded(out, size, g_box.defaultSet ? g_box.defaultCaption : kEngineTitle);
}

// Shows one box with an expanded text and returns the button chosen.
int ShowBox(BoxKind kind, const char* text) {
  // Runs ahead of all other steps, and only for the two error kinds; the modal hooks enclose just
  // the box itself.
  if (IsErrorKind(kind) && g_box.beforeError) g_box.beforeError();
  // Errors and warnings replace the clipboard's content with their text, while infos and questions
  // leave it alone.
  if (kind != BoxKind::Info && kind != BoxKind::Question) plat::clipboard_set_text(text);
  char caption[kCaptionSize];
  CurrentCaption(caption, sizeof caption);
  if (g_box.owner) plat::window_to_front(g_box.owner);
  if (g_box.modalEnter) g_box.modalEnter();
  int result = plat::message_box(g_box.owner, text, caption, FlagsOf(kind));
  if (g_box.modalLeave) g_box.modalLeave();
  return result;
}

int ShowFormatted(BoxKind kind, const char* format, va_list args) {
  char* text = FormatText(format, args);
  int result = ShowBox(kind, text);
  CheckedFree(text);
  return result;
}

}  // namespace

// Returns a block that the caller releases with CheckedFree.
char* FormatText(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so the copy for a second pass must be taken before it.
  va_copy(again, args);
  char probe[1024];
  int length = std::vsnprintf(probe, sizeof probe, format, args);
  // A formatting failure yields an empty text rather than a negative size.
  if (length < 0) length = 0, probe[0] = 0;
  char* text = static_cast<char*>(CheckedAlloc(static_cast<size_t>(length) + 1));
  // The length excludes the terminator: 1023 fits the probe whole, while 1024 was cut short and is
  // formatted again into 1025 bytes.
  if (static_cast<size_t>(length) < sizeof probe) {
    for (int i = 0; i <= length; ++i) text[i] = probe[i];
  } else {
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  }
  va_end(again);
  return text;
}

char* FormatTextF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = FormatText(format, args);
  va_end(args);
  return text;
}

// Returns only when retry is chosen, so a caller can simply repeat the failed step after it.
void ErrorRetryBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ShowFormatted(BoxKind::ErrorRetry, format, args);
  va_end(args);
  if (result == plat::IDRETRY) return;
  // The last chance to run code of the program's own before the exit below.
  if (g_box.cancel) g_box.cancel();
  plat::exit_process(-1);
}

void ErrorBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ShowFormatted(BoxKind::Error, format, args);
  va_end(args);
}

void WarningBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ShowFormatted(BoxKind::Warning, format, args);
  va_end(args);
}

int InfoBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ShowFormatted(BoxKind::Info, format, args);
  va_end(args);
  return result;
}

int QuestionBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ShowFormatted(BoxKind::Question, format, args);
  va_end(args);
  // Reduces the button to 1 for yes and 0 for the rest, unlike InfoBox, which passes the raw
  // result on.
  return result == plat::IDYES ? 1 : 0;
}

// The pointer is kept for later boxes; nullptr brings back the default caption.
void SetBoxOwner(plat::Window* owner) {
  g_box.owner = owner;
}
plat::Window* BoxOwner() {
  return g_box.owner;
}

void SetDefaultBoxCaption(const char* caption) {
  // The caption is copied, so the caller's text need not live on; a null one counts as empty.
  CopyBounded(g_box.defaultCaption, sizeof g_box.defaultCaption, caption ? caption : "");
  g_box.defaultSet = true;
}

void SetBeforeErrorHook(void (*hook)()) {
  g_box.beforeError = hook;
}
void SetCancelHook(void (*hook)()) {
  g_box.cancel = hook;
}
void SetModalHooks(void (*enter)(), void (*leave)()) {
  g_box.modalEnter = enter;
  g_box.modalLeave = leave;
}

}  // namespace vk
