// Locks, threads and the single-instance mutex.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/headless/headless_internal.h"

namespace plat {

struct Lock {
  pthread_mutex_t mutex;
};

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
  if (lock) pthread_mutex_lock(&lock->mutex);
}

void lock_leave(Lock* lock) {
  if (lock) pthread_mutex_unlock(&lock->mutex);
}

namespace {

struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};

void* ThreadMain(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.fn(start.arg);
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
  auto* start = new ThreadStart{fn, arg};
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
