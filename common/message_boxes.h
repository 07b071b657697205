// The message-box family every user-facing message goes through. Each box
// expands the caller's printf-style format with its arguments first (texts
// from scripts or files must be passed as arguments of "%s", never as the
// format), brings the owner window to the front and shows a system box whose
// caption is the owner's current title.
#pragma once

#include <cstdarg>

namespace plat {
struct Window;
}

namespace vk {

#if defined(__GNUC__)
#define VK_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define VK_PRINTF_FORMAT(f, a)
#endif

// Retry/Cancel with the error icon; text copied to the clipboard. Cancel runs
// the cancel hook and ends the program with exit code -1; Retry returns.
void ErrorRetryBox(const char* format, ...) VK_PRINTF_FORMAT(1, 2);
// OK with the error icon; text copied to the clipboard.
void ErrorBox(const char* format, ...) VK_PRINTF_FORMAT(1, 2);
// OK with the warning icon; text copied to the clipboard.
void WarningBox(const char* format, ...) VK_PRINTF_FORMAT(1, 2);
// OK without icon; returns the box result.
int InfoBox(const char* format, ...) VK_PRINTF_FORMAT(1, 2);
// Yes/No with the question icon; returns 1 for Yes, else 0.
int QuestionBox(const char* format, ...) VK_PRINTF_FORMAT(1, 2);

// The main window: owner of every box, its title the caption. Until it is
// set (or after it is set to nullptr) the default caption is used.
void SetBoxOwner(plat::Window* owner);
plat::Window* BoxOwner();
// Caption for boxes shown before the main window exists (at most 259 bytes
// are kept).
void SetDefaultBoxCaption(const char* caption);

// Hooks: run before an error box (leave full-screen mode) and after an error
// box's Cancel (write the clean-exit marker, release the script state).
void SetBeforeErrorHook(void (*hook)());
void SetCancelHook(void (*hook)());
// Run around every box so that the shell can count open modal windows.
void SetModalHooks(void (*enter)(), void (*leave)());

// Expands `format` into a new buffer from CheckedAlloc (free it with
// CheckedFree). Never cut, whatever the length.
char* FormatText(const char* format, va_list args);
char* FormatTextF(const char* format, ...) VK_PRINTF_FORMAT(1, 2);

}  // namespace vk
