// Locks, threads and the single-instance mutex.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/headless/headless_internal.h"

namespace plat {

Lock* lock_create() {
  // Never freed: threads may still take the lock while the process exits.
  Lock* lock = new Lock;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return lock;
}

void lock_enter(Lock* lock) {
  if (!lock) return;
  void* self = headless::SchedulerSelf();
  // Under the virtual clock a taken lock passes the turn to another thread
  // until its holder lets go, instead of blocking everyone.
  while (pthread_mutex_trylock(&lock->mutex) != 0) {
    if (headless::SchedulerWaitForLock(lock, lock->owner.load())) continue;
    pthread_mutex_lock(&lock->mutex);
    break;
  }
  if (self) {
    lock->owner = self;
    ++lock->depth;
  }
}

void lock_leave(Lock* lock) {
  if (!lock) return;
  void* self = headless::SchedulerSelf();
  bool released = false;
  if (self && lock->owner.load() == self && --lock->depth == 0) {
    lock->owner = nullptr;
    released = true;
  }
  pthread_mutex_unlock(&lock->mutex);
  if (released) headless::SchedulerLockReleased(lock);
}

namespace {

struct ThreadStart {
  void (*fn)(void*);
  void* arg;
  void* participant;  // its place in the virtual clock's turns, or nullptr
};

void* ThreadMain(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  headless::SchedulerThreadBegin(start.participant);
  start.fn(start.arg);
  headless::SchedulerThreadEnd();
  return nullptr;
}

// Lock file names stay short and portable whatever the mutex is called.
std::string LockFileName(const char* name) {
  std::string escaped = headless::PercentEscape(name);
  if (escaped.size() > 180) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : std::string(name)) hash = (hash ^ c) * 16777619u;
    char suffix[16];
    snprintf(suffix, sizeof suffix, "~%08X", hash);
    escaped = escaped.substr(0, 180) + suffix;
  }
  return "mutex-" + escaped + ".lock";
}

}  // namespace

bool thread_start(void (*fn)(void* arg), void* arg) {
  if (!fn) return false;
  auto* start = new ThreadStart{fn, arg, headless::SchedulerNewThread()};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return false;
  }
  return true;
}

bool instance_mutex_acquire(const char* name) {
  if (!name) return false;
  std::string dir = headless::SettingsDir();
  if (!headless::MakeDirs(dir)) return false;
  std::string path = dir + "/" + LockFileName(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the lock held, until the process ends
}

}  // namespace plat
