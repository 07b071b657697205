// Shared pieces of the headless backend: encoding helpers, host path
// resolution, the transcript writer and the per-module reset hooks that
// init() calls. Not part of the platform interface.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace plat::common {
struct BoxAnswer;  // platform/common/box_answers.h
}

namespace plat::headless {

// --- encoding (encoding.cpp) ---
// Strict conversions: false when a byte sequence does not convert.
bool ToUtf8(const char* cp932, size_t length, std::string* out);
bool ToUtf8(const std::string& cp932, std::string* out);
bool ToCp932(const std::string& utf8, std::string* out);
// For logs and the transcript: bytes that do not convert become "\xNN".
std::string ToUtf8Lenient(const std::string& cp932);
// ASCII-only, lead-byte-aware case-insensitive equality of two CP932 texts.
bool EqualNoCaseCp932(const std::string& a, const std::string& b);
// Lowers ASCII letters, leaves double-byte characters whole.
std::string LowerCp932Copy(const std::string& text);

// --- host paths (paths.cpp) ---
// Turns a Windows-style CP932 path into a UTF-8 host path. Each component is
// matched exactly first, then ASCII-case-insensitively against the folder's
// entries; components that do not exist are kept as given (for creation).
bool HostPath(const char* path, std::string* out);
// Host path back to the form the core sees ("X:\\..." inside the drive
// map, else the host form), code page 932.
bool CoreFormOfHostPath(const std::string& host, std::string* out);
// Drive letter ('a'..'z') of a host path inside the drive map, or 0.
char DriveOfHostPath(const std::string& host);
// The last component of a CP932 path, split character-wise.
std::string LastComponent(const char* path);
std::string SettingsFile();  // UTF-8 host path
std::string SettingsDir();
std::string DriveRoot();
bool MakeDirs(const std::string& host_dir);
// Byte-wise escape to [A-Za-z0-9_.-] with %XX (lock file names).
std::string PercentEscape(const std::string& bytes);

// --- transcript (transcript.cpp) ---
void TranscriptOpen(const char* utf8_path);
// Writes one line (UTF-8, no newline inside) and flushes it.
void TranscriptWrite(const std::string& line);
void TranscriptFlush();
bool TranscriptActive();

// --- locks and the token scheduler (sync.cpp, scheduler.cpp) ---
}  // namespace plat::headless

namespace plat {
struct Lock {
  pthread_mutex_t mutex;  // recursive
  // The scheduled thread that holds the lock and how often, else nullptr.
  std::atomic<void*> owner{nullptr};
  int depth = 0;
};
}  // namespace plat

namespace plat::headless {
// Turn-taking under the virtual clock. Each returns false (or nullptr) when
// the calling thread is not scheduled; the caller then acts as without it.
void SchedulerReset(bool enabled);
bool SchedulerSleep(uint32_t ms);
void* SchedulerNewThread();
void SchedulerThreadBegin(void* participant);
void SchedulerThreadEnd();
void* SchedulerSelf();
// Waits for a lock held by the scheduled thread `owner`, letting others run.
bool SchedulerWaitForLock(Lock* lock, void* owner);
void SchedulerLockReleased(Lock* lock);

// --- per-module resets called by init() ---
void ClockReset(bool virtual_clock);
uint32_t ClockStartMs();  // time_ms() at init
void BoxesReset(const char* answers);
void MessagesReset(const char* input_path);
// Window timers, delivered by peek when the queue is empty (window_features).
void TimerStart(Window* window, uint32_t id, uint32_t period_ms);
void TimerStop(Window* window, uint32_t id);
void TimersDrop(Window* window);  // the window is gone

// --- boxes (boxes.cpp) ---
// The --answer list's entry for the next file dialog (file_dialog.cpp):
// IDOK, IDCANCEL, or common::kIdFile with its path / common::kIdFail.
common::BoxAnswer TakeDialogAnswer();

// --- window features (window_features.cpp) ---
// Flips the virtual Caps Lock toggle (the input script's "capslock").
void CapsLockFlip();
// Keeps a dropped file (UTF-8) for dropped_file_take; returns the drop's
// handle, 0 when the window does not accept files or the name cannot be
// expressed in code page 932.
uintptr_t DropRegister(const std::string& utf8_path);

// --- windows (window.cpp) ---
Window* FirstWindow();
bool WindowAlive(Window* window);
WindowProc WindowProcOf(Window* window);

}  // namespace plat::headless
