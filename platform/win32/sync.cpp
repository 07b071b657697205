// Locks (critical sections), threads and the single-instance mutex.
#include <process.h>

#include <string>

#include "platform/win32/win32_internal.h"

namespace plat {

struct Lock {
  CRITICAL_SECTION section;
};

Lock* lock_create() {
  // Never deleted: threads may still take the lock while the process exits.
  Lock* lock = new Lock;
  InitializeCriticalSection(&lock->section);
  return lock;
}

void lock_enter(Lock* lock) {
  if (lock) EnterCriticalSection(&lock->section);
}

void lock_leave(Lock* lock) {
  if (lock) LeaveCriticalSection(&lock->section);
}

namespace {

struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};

unsigned __stdcall ThreadMain(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.fn(start.arg);
  return 0;
}

}  // namespace

bool thread_start(void (*fn)(void* arg), void* arg) {
  if (!fn) return false;
  auto* start = new ThreadStart{fn, arg};
  // _beginthreadex rather than CreateThread: the thread uses the C runtime.
  uintptr_t handle = _beginthreadex(nullptr, 0, ThreadMain, start, 0, nullptr);
  if (handle == 0) {
    delete start;
    return false;
  }
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  return true;
}

bool instance_mutex_acquire(const char* name) {
  std::wstring wide;
  if (!name || !win32::Widen(name, &wide)) return false;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide.c_str());
  if (!mutex) return false;  // e.g. the name belongs to another kind of object
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  return true;  // the handle stays open, and the mutex owned, until the process ends
}

}  // namespace plat
